#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenuBar;
class QMenu;
class QObject;

namespace platform {

// An item of the application menu bar: a menu when it has children. A text
// of exactly "-" makes it a separator line; "&" marks the access key. Items
// named "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear" and
// "EditSelectAll" act on the focused text control, as the platform's
// standard edit commands do. These and the standard menus "FileMenu",
// "EditMenu" and "FileQuit" are shown in the user's language as long as they
// keep the standard English text.
class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    enum class Kind { Standard, Quit };

    explicit MenuItem(Kind kind = Kind::Standard) : kind_(kind) {}
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    Kind kind() const { return kind_; }
    const QString& Name() const { return name_; }
    void setName(const QString& name);
    const QString& Text() const { return text_; }
    void setText(const QString& text);
    // "Cmd+Q": the command key (Ctrl off macOS) and the letter; empty for none.
    const QString& Shortcut() const { return shortcut_; }
    void setShortcut(const QString& shortcut);
    bool AutoEnabled() const { return autoEnabled_; }
    void setAutoEnabled(bool on);
    bool Visible() const { return visible_; }
    void setVisible(bool visible);
    bool isSeparator() const { return text_ == QLatin1String("-"); }

    void Append(const std::shared_ptr<MenuItem>& item);
    void Remove(const MenuItem* item);
    int Count() const { return static_cast<int>(children_.size()); }
    std::shared_ptr<MenuItem> Item(int index) const { return children_.at(static_cast<size_t>(index)); }
    // The first child named `name`, or null.
    std::shared_ptr<MenuItem> Child(const QString& name) const;
    MenuItem* parent() const { return parent_; }

    // Raised when the user chooses the item; returns whether it was handled.
    virtual bool Event_MenuItemSelected() { return false; }
    // What choosing the item does: its event, then, when that leaves it
    // unhandled, the platform's standard command of its kind or name.
    void choose();

    // The key sequence that `shortcut` ("Cmd+Q") stands for here.
    static QKeySequence keySequence(const QString& shortcut);

protected:
    void changed();

private:
    friend class MenuBar;

    Kind kind_;
    QString name_;
    QString text_;
    QString shortcut_;
    bool autoEnabled_ = true;
    bool visible_ = true;
    MenuItem* parent_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> children_;
};

// The application menu bar: its children are the menus. Every window of ours
// shows it in a QMenuBar of its own, rebuilt whenever the tree changes (on
// macOS one parentless QMenuBar: the global menu).
class MenuBar : public MenuItem {
public:
    MenuBar();
    ~MenuBar() override;

    // Mirrors this bar into `widget` from now on. `selected` runs when one of
    // its menus opens.
    void attach(QMenuBar* widget, std::function<void()> selected = {});

    // The bar the application shows: the runtime says which one.
    static void setShownBar(std::function<MenuBar&()> provider);
    static MenuBar* shown();

private:
    friend class MenuItem;
    struct Mirror;
    void rebuild();
    void rebuild(Mirror& mirror);

    std::vector<std::unique_ptr<Mirror>> mirrors_;
};

} // namespace platform
