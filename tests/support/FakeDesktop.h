#pragma once

// The desktop's side of the protocols the application speaks, played by the
// test on a private session bus: the tray host, the file manager, and a
// listener for the launcher badge.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>

// A session bus of the test's own.
// The environment the application is started in as a user's desktop would
// start it: its own home, the X server, the given session bus, English texts
// and the bundle's own capture tool.
QProcessEnvironment applicationEnvironment(const QString& home, const QString& busAddress);

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    QDBusConnection connection() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// The tray: an org.kde.StatusNotifierWatcher with a host registered.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit StatusNotifierWatcher(const QDBusConnection& bus);
    // The watcher leaves the bus, as when the panel ends.
    ~StatusNotifierWatcher() override;

    // The items registered and still on the bus.
    QStringList RegisteredStatusNotifierItems() const;
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    // Every registration in order, as "service" or "service/path", and the
    // unique bus name of the client that made it.
    QStringList items;
    QStringList owners;
    // Runs as each item registers, before the watcher answers it.
    std::function<void(const QString& service, const QString& owner)> onRegistered;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

private slots:
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QStringList gone_; // services that have left the bus
};

// The notification server: records what it is asked to show and lets the
// test click on it.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationServer(const QDBusConnection& bus);

    struct Shown {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;

    // The user clicks the notification's body ("default") or one of its buttons.
    void invoke(uint id, const QString& action);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint nextId_ = 1;
};

// The file manager: records the items it is asked to show. One that hangs
// takes the call and never answers it.
class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(const QDBusConnection& bus);
    // The file manager leaves the bus.
    ~FileManager() override;
    QStringList shown;
    QStringList opened;
    bool hangs = false;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);
    void ShowFolders(const QStringList& uris, const QString& startupId);
    void ShowItemProperties(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection bus_;
};

// Listens for com.canonical.Unity.LauncherEntry updates.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    explicit LauncherListener(const QDBusConnection& bus);
    // The counts announced, -1 where the count was hidden.
    QList<qint64> counts;

private slots:
    void onUpdate(const QString& appUri, const QVariantMap& properties);
};

// One entry of a menu exported over com.canonical.dbusmenu.
struct DBusMenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuEntry> children;

    QString label() const;
    bool isSeparator() const;
    bool isChecked() const;
    bool hasIcon() const;
};

// A client of an application's exported menu, as a tray host is.
class DBusMenuClient {
public:
    DBusMenuClient(const QDBusConnection& bus, QString service, QString path);
    // The menu of a registered status-notifier item.
    static DBusMenuClient forItem(const QDBusConnection& bus, const QString& service);
    // The whole menu, with all its properties or the ones named; an empty
    // root when the call fails.
    DBusMenuEntry layout(const QStringList& properties = {}) const;
    // Chooses the entry, as a click in the host's menu does.
    bool click(int id) const;
    // Opens a submenu first, as a host does before showing it.
    void aboutToShow(int id) const;
    // The layout revision; 0 when the menu cannot be read.
    uint revision() const;

private:
    QDBusConnection bus_;
    QString service_;
    QString path_;
};

// The desktop's settings portal, answering for its appearance setting
// (org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light).
class SettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    SettingsPortal(const QDBusConnection& bus, uint colorScheme);
    ~SettingsPortal() override;
    // The user switches the appearance.
    void setColorScheme(uint colorScheme);

public slots:
    // Answers as older portals do: the value in a variant in a variant.
    QDBusVariant Read(const QString& group, const QString& key);

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    uint colorScheme_;
};

// A registered status-notifier item as a tray host reads and clicks it.
class StatusNotifierItemClient {
public:
    StatusNotifierItemClient(const QDBusConnection& bus, QString service);
    QVariant property(const QString& name) const;
    // The icon in every size the item offers (IconPixmap).
    QList<QImage> icon() const;
    // Activate, SecondaryActivate or ContextMenu at (x, y).
    bool call(const QString& method, int x, int y) const;

private:
    QDBusConnection bus_;
    QString service_;
};

// Finds the first entry whose label (mnemonic marks removed) is `label`.
const DBusMenuEntry* findEntry(const DBusMenuEntry& root, const QString& label);
