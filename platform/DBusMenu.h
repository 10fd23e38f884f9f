#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class NSMenuMBS;
class NSMenuItemMBS;

namespace platform {

// A status menu exported as com.canonical.dbusmenu, for tray hosts that draw
// the menu themselves. It holds the menu it shows until another replaces it,
// so a host can read it at any moment, also while the application builds the
// next one. Every change is a new layout revision with fresh entry ids: a
// click meant for an entry of an older layout reaches nothing.
class DBusMenu : public QDBusVirtualObject {
    Q_OBJECT

public:
    explicit DBusMenu(QObject* parent = nullptr);
    ~DBusMenu() override;

    // Serves the menu at `path` on the bus.
    bool exportOn(const QDBusConnection& bus, const QString& path);

    // An entry's picture as the menu process draws it, where it differs from
    // the "icon-data" that hosts draw: a vendor property, given only to a
    // reader that names it.
    static constexpr char plainIconData[] = "x-fennrow-plain-icon-data";

    // Shows this menu, its template pictures in `ink`, from now on (also
    // when only its entries changed) and tells the hosts.
    void show(std::shared_ptr<NSMenuMBS> menu, const QColor& ink);
    std::shared_ptr<NSMenuMBS> menu() const { return menu_; }
    QColor ink() const { return ink_; }

    unsigned revision() const { return revision_; }

    // Called (through the event loop) when a host chooses an entry.
    std::function<void(const std::shared_ptr<NSMenuItemMBS>&)> onChosen;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Node {
        int id = 0;
        // Held, so the exported layout stays whole until the next one
        // replaces it, even when the application has let go of the entry.
        std::shared_ptr<NSMenuItemMBS> item; // none for the root
        std::vector<int> children;         // ids
    };
    void addNodes(Node& parent, const NSMenuMBS& menu);
    const Node* node(int id) const;
    QVariantMap properties(const Node& node, const QStringList& names) const;
    QVariant layout(const Node& node, int depth, const QStringList& names) const;
    bool choose(int id, const QString& event);
    void announce();

    std::shared_ptr<NSMenuMBS> menu_;
    QColor ink_;
    std::vector<Node> nodes_;
    QHash<int, std::size_t> index_;
    int nextId_ = 1;
    unsigned revision_ = 1;
    QDBusConnection bus_{QString()};
    QString path_;
};

} // namespace platform
