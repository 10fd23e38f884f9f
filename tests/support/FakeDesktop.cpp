/*
 * This sets up a private D-Bus session bus and fake desktop services on it. A program launched
 * with applicationEnvironment then talks only to these. PrivateBus runs its own dbus-daemon and
 * opens one named connection to it. The watcher, notification server, file manager and settings
 * portal register objects and names on that connection and record what they are asked.
 * LauncherListener, DBusMenuClient and StatusNotifierItemClient act as the desktop's side: they
 * read launcher counts, the tray item's menu and the tray icon. The services need the bus to be up
 * before they are built, and PrivateBus's destructor drops the connection before it kills the
 * daemon.
 */
#include "support/FakeDesktop.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QFile>

// The system environment is kept, but home, config and session bus point at the test's own. xcb
// forces the X11 backend, and LANGUAGE fixes English text. The FENNROW_SCREENCAPTURE variable is
// removed so the child does not inherit it from the test.
QProcessEnvironment applicationEnvironment(const QString& home, const QString& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.remove(QStringLiteral("FENNROW_SCREENCAPTURE"));
    return env;
}

// If the config file cannot be written or the daemon does not start, address_ stays empty.
PrivateBus::PrivateBus()
{
    // A bus of its own: nothing else on it, nothing started on demand.
    // (Plain strings: moc does not read raw string literals holding quotes.)
    const QString config = dir_.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The daemon listens on a socket inside the temporary folder. The policy lets any connection
    // own any name, so the fakes can claim the desktop's well-known names.
    file.write(QStringLiteral("<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:path=%1/bus</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    file.close();
    // --nofork keeps the daemon as this QProcess's own child, so kill reaches it.
    // --print-address=1 writes its address to stdout.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return;
    // This waits up to five seconds per read until a whole line has arrived.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    // trimmed removes readLine's trailing newline, leaving only the address.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // The named connection is closed first, so Qt holds no socket to a daemon that is about to be
    // killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    daemon_.kill();
    daemon_.waitForFinished(2000);
}

QDBusConnection PrivateBus::connection() const
{
    // Once a connection named fake-desktop exists, connectToBus returns that same one, so all
    // callers share it.
    return QDBusConnection::connectToBus(address_, QStringLiteral("fake-desktop"));
}

StatusNotifierWatcher::StatusNotifierWatcher(const QDBusConnection& bus) : bus_(bus)
{
    bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                            | QDBusConnection::ExportAllProperties);
    bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // An item leaves with the bus name that registered it.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(onNameOwnerChanged(QString, QString, QString)));
}

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

// When a name loses its owner, newOwner is empty; when a name gains an owner, the call returns
// here. An item matches if the part before its first '/' is the vanished name, or if its recorded
// sender was that name. For example, an item registered as "/StatusNotifierItem" has an empty
// service part, and only its recorded sender can match. Items are marked in gone_ rather than
// removed, so each is reported once.
void StatusNotifierWatcher::onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!newOwner.isEmpty())
        return;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString service = items.at(i).section(QLatin1Char('/'), 0, 0);
        if ((service == name || owners.at(i) == oldOwner) && !gone_.contains(items.at(i))) {
            gone_ << items.at(i);
            emit StatusNotifierItemUnregistered(items.at(i));
        }
    }
}

// items and owners grow together, one index each, and onNameOwnerChanged depends on that.
// message() gives the sender's unique name, so this slot expects to be called over D-Bus.
// onRegistered runs before the signal is sent.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    items << service;
    owners << message().service();
    if (onRegistered)
        onRegistered(service, message().service());
    emit StatusNotifierItemRegistered(service);
}

QStringList StatusNotifierWatcher::RegisteredStatusNotifierItems() const
{
    // Items that are gone and repeated items are left out, and the order of first registration is
    // kept.
    QStringList live;
    for (const QString& item : items) {
        if (!gone_.contains(item) && !live.contains(item))
            live << item;
    }
    return live;
}

// Hosts are accepted but not tracked.
void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
}

NotificationServer::NotificationServer(const QDBusConnection& bus)
{
    QDBusConnection(bus).registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    QDBusConnection(bus).registerService(QStringLiteral("org.freedesktop.Notifications"));
}

// The returned id is the one recorded in shown. Ids rise by one with each call.
uint NotificationServer::Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap&, int)
{
    shown << Shown{nextId_, summary, body, actions};
    return nextId_++;
}

void NotificationServer::CloseNotification(uint id)
{
    // Reason 3 is the notification specification's code for "closed by a call to
    // CloseNotification".
    emit NotificationClosed(id, 3);
}

QStringList NotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

// QtDBus sends the reference parameters back as extra reply values after the return value. That
// gives the four strings the specification expects: name, vendor, version and spec version.
QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake notification server");
}

// This lets a test act as the user clicking one of a shown notification's actions.
void NotificationServer::invoke(uint id, const QString& action)
{
    emit ActionInvoked(id, action);
}

FileManager::FileManager(const QDBusConnection& bus) : bus_(bus)
{
    bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots);
    bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

FileManager::~FileManager()
{
    bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// The uris are recorded either way. With hangs set, the caller waits until its own timeout
// expires.
void FileManager::ShowItems(const QStringList& uris, const QString&)
{
    shown << uris;
    if (hangs)
        setDelayedReply(true); // and no reply ever comes
}

void FileManager::ShowFolders(const QStringList& uris, const QString&)
{
    opened << uris;
}

void FileManager::ShowItemProperties(const QStringList&, const QString&)
{
}

// An empty service and an empty path match Update signals from any sender and any object.
LauncherListener::LauncherListener(const QDBusConnection& bus)
{
    QDBusConnection(bus).connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap)));
}

// A count is recorded only when it is visible; otherwise -1 is recorded. For example, {count: 3,
// count-visible: false} adds -1, so a hidden badge and a count of zero can be told apart.
void LauncherListener::onUpdate(const QString&, const QVariantMap& properties)
{
    const bool visible = properties.value(QStringLiteral("count-visible")).toBool();
    counts << (visible ? properties.value(QStringLiteral("count")).toLongLong() : -1);
}

// For example, "_File__Name" first becomes "_File\x01Name", then "File\x01Name" once the
// underscore is removed, and finally "File_Name".
QString DBusMenuEntry::label() const
{
    QString text = properties.value(QStringLiteral("label")).toString();
    // A single underscore marks the access key; a double one is a literal underscore.
    text.replace(QLatin1String("__"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('_'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('_'));
    return text;
}

bool DBusMenuEntry::isSeparator() const
{
    return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
}

bool DBusMenuEntry::isChecked() const
{
    // Any value other than 1 counts as unchecked, including a missing one, which reads as 0.
    return properties.value(QStringLiteral("toggle-state")).toInt() == 1;
}

// Either embedded icon bytes or a theme icon name counts as an icon.
bool DBusMenuEntry::hasIcon() const
{
    return !properties.value(QStringLiteral("icon-data")).toByteArray().isEmpty()
        || !properties.value(QStringLiteral("icon-name")).toString().isEmpty();
}

namespace {

// This reads one (id, properties, children) structure, where each child is a variant wrapping
// another such structure, read recursively. Byte-array values arrive as a nested argument with
// signature ay and are turned into QByteArray so hasIcon can test them. All other values are kept
// as they arrive.
DBusMenuEntry readEntry(const QDBusArgument& argument)
{
    DBusMenuEntry entry;
    argument.beginStructure();
    argument >> entry.id;
    QVariantMap raw;
    argument >> raw;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        QVariant value = it.value();
        if (value.canConvert<QDBusArgument>()) {
            const QDBusArgument nested = value.value<QDBusArgument>();
            if (nested.currentType() == QDBusArgument::ArrayType
                && nested.currentSignature() == QLatin1String("ay")) {
                QByteArray bytes;
                nested >> bytes;
                value = bytes;
            }
        }
        entry.properties.insert(it.key(), value);
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

} // namespace

DBusMenuClient::DBusMenuClient(const QDBusConnection& bus, QString service, QString path)
    : bus_(bus), service_(std::move(service)), path_(std::move(path))
{
}

// The item's Menu property gives the path of its menu. If that read fails, the path is empty and
// the client's calls get no normal reply.
DBusMenuClient DBusMenuClient::forItem(const QDBusConnection& bus, const QString& service)
{
    QDBusInterface item(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                        bus);
    return DBusMenuClient(bus, service, qvariant_cast<QDBusObjectPath>(item.property("Menu")).path());
}

// Parent 0 with depth -1 asks for the whole tree, and properties limits which properties are sent.
// The layout is the reply's second argument. On an error or a timeout, an empty entry is returned.
DBusMenuEntry DBusMenuClient::layout(const QStringList& properties) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call << 0 << -1 << properties;
    const QDBusMessage reply = QDBusConnection(bus_).call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    return readEntry(reply.arguments().at(1).value<QDBusArgument>());
}

// This sends a clicked event with a zero data variant and the current time. It returns true only
// when a normal reply, not an error, arrives within five seconds.
bool DBusMenuClient::click(int id) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("Event"));
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
         << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
    return QDBusConnection(bus_).call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// The reply is ignored, so whether the menu needed an update is not reported.
void DBusMenuClient::aboutToShow(int id) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("AboutToShow"));
    call << id;
    QDBusConnection(bus_).call(call, QDBus::Block, 5000);
}

// The search is depth-first in child order. The returned pointer points into root and stays valid
// only while root lives and is not changed.
const DBusMenuEntry* findEntry(const DBusMenuEntry& root, const QString& label)
{
    for (const DBusMenuEntry& child : root.children) {
        if (child.label() == label)
            return &child;
        if (const DBusMenuEntry* found = findEntry(child, label))
            return found;
    }
    return nullptr;
}

SettingsPortal::SettingsPortal(const QDBusConnection& bus, uint colorScheme) : bus_(bus), colorScheme_(colorScheme)
{
    bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

SettingsPortal::~SettingsPortal()
{
    bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

// The value is stored before the signal is emitted, so a Read made in response returns the new
// value.
void SettingsPortal::setColorScheme(uint colorScheme)
{
    colorScheme_ = colorScheme;
    emit SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                        QDBusVariant(QVariant(colorScheme)));
}

// The answer is a variant nested inside a variant, so callers unwrap it twice. Any other setting
// returns an empty string, not an error.
QDBusVariant SettingsPortal::Read(const QString& group, const QString& key)
{
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(colorScheme_))));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(QString()))));
}

StatusNotifierItemClient::StatusNotifierItemClient(const QDBusConnection& bus, QString service)
    : bus_(bus), service_(std::move(service))
{
}

// This uses Properties.Get on the item's own interface. An error or a timeout gives an invalid
// QVariant.
QVariant StatusNotifierItemClient::property(const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection(bus_).call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// IconPixmap is an array of (width, height, bytes) entries. An entry is skipped unless its byte
// count is width × height × 4; a 2 by 2 icon, for example, needs 16 bytes.
QList<QImage> StatusNotifierItemClient::icon() const
{
    QList<QImage> images;
    const QVariant value = property(QStringLiteral("IconPixmap"));
    if (!value.canConvert<QDBusArgument>())
        return images;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (width <= 0 || height <= 0 || bytes.size() != width * height * 4)
            continue;
        // ARGB32 in network byte order.
        QImage image(width, height, QImage::Format_ARGB32);
        const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, in += 4)
                row[x] = qRgba(in[1], in[2], in[3], in[0]);
        }
        images << image;
    }
    argument.endArray();
    return images;
}

// This calls the item method named by method, passing the x and y position. It returns true only
// on a normal reply.
bool StatusNotifierItemClient::call(const QString& method, int x, int y) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), method);
    call << x << y;
    return QDBusConnection(bus_).call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Depth 0 asks for the root alone, and the first reply argument is the layout's revision. On
// failure it returns 0, so a test can compare revisions taken before and after a change.
uint DBusMenuClient::revision() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call << 0 << 0 << QStringList();
    const QDBusMessage reply = QDBusConnection(bus_).call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return 0;
    return reply.arguments().at(0).toUInt();
}
