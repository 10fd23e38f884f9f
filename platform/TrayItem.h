#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>

class NSStatusItemMBS;
class QDBusMessage;
class QDBusServiceWatcher;
class QProcess;
class QSystemTrayIcon;
class QTimer;

namespace platform {

class DBusMenu;
class StatusNotifierObject;

// The one item of the process in the desktop's tray. Status items come and
// go (every menu action builds a new one); the tray item stays: it shows the
// newest status item's picture, tooltip and menu, swapped in place, so the
// host sees one stable item under one bus name at one place in the panel.
//
// It speaks the status-notifier protocol with its menu as dbusmenu, and falls
// back to the X tray (XEmbed) where no status-notifier host runs. It follows
// the host's life: it appears when a host appears, registers again when the
// host restarts, and says on standard error when there is no tray.
class TrayItem : public QObject {
    Q_OBJECT

public:
    enum class Host { None, StatusNotifier, XEmbed };

    static TrayItem& instance();
    // The tray item when one was made, else null (the model asks this while
    // it is torn down too).
    static TrayItem* existing();
    // Ends the tray item and every Qt object that the tray and the status
    // menus leave behind, while the application object still stands: the
    // tray's widgets need the window system, which goes with it. Called once
    // the event loop has ended.
    static void close();

    // `item` is the one shown from now on; true when a tray shows it.
    bool show(NSStatusItemMBS* item);
    // `item` is going; the tray item leaves the desktop unless another status
    // item takes its place before the event loop runs again.
    void release(NSStatusItemMBS* item);
    // What `item` shows changed (picture, tooltip, menu).
    void changed(const NSStatusItemMBS* item);
    // An entry of a menu changed.
    void entriesChanged();

    const NSStatusItemMBS* shown() const { return owner_; }
    // Whether standard error has said so since the tray went (or ever was).
    bool toldNoTray() const { return toldNoTray_; }
    Host host() const { return host_; }
    QString busName() const { return busName_; }
    DBusMenu& menuExport() { return *menu_; }

    // Colours of template pictures: on the panel, and in a menu the host
    // draws in the dark or the light appearance.
    QColor panelInk() const;
    QColor hostMenuInk(bool dark) const;
    // Whether a status menu built now is seen dark: in the host's theme where
    // the host draws it and says its shade, else in the application's.
    bool menuIsDark() const;
    // Whether the desktop said the panel's shade (else the palette guesses).
    bool panelInkKnown() const;

    // Opens the status menu at `at`, in device pixels as tray hosts say
    // (at the pointer where `at` is null).
    void popUpMenu(QPoint at);

private:
    friend class StatusNotifierObject;
    TrayItem();
    ~TrayItem() override;

    void schedule();
    void sync();
    void withdraw();
    void announce();
    void updateHost();
    void tellNoTray();
    void pollXEmbed();
    void activate(QPoint at);
    void contextMenu(QPoint at);
    void secondaryActivate();
    QString toolTip() const;

private slots:
    void onWatcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onSettingChanged(const QDBusMessage& message);

private:
    NSStatusItemMBS* owner_ = nullptr;
    Host host_ = Host::None;
    bool pending_ = false;
    bool entriesDirty_ = false;
    bool toldNoTray_ = false;

    // Status-notifier side.
    QString busName_;
    bool busReady_ = false;
    bool watcherPresent_ = false;
    bool nameOwned_ = false;
    bool announced_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    StatusNotifierObject* object_ = nullptr;
    DBusMenu* menu_ = nullptr;
    int colorScheme_ = 0; // the desktop's: 0 no preference, 1 dark, 2 light

    // What is exported now.
    qint64 pictureKey_ = 0;
    QRgb pictureInk_ = 0;
    bool pictureRim_ = false;
    QString toolTip_;
    QImage picture_;

    // XEmbed side.
    std::uintptr_t xconnection_ = 0; // xcb_connection_t*, kept opaque here
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t colorsAtom_ = 0;
    std::uint32_t xembedOwner_ = 0;
    QColor trayInk_; // the X tray's own foreground colour, when it says one
    QColor backgroundInk_; // else the ink for the shade seen behind the icon
    void sampleBackground();
    QTimer* poll_ = nullptr;
    QPointer<QSystemTrayIcon> xembed_;
    QProcess* popup_ = nullptr; // the menu's own process on a Wayland desktop
};

} // namespace platform
