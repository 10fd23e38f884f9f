// The status item in a real tray: an X server, a private session bus and a
// status-notifier watcher, as a desktop offers them.

#include "core/ModuleLanguage.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

// A session bus of the test's own with a watcher on it, and the application
// on that bus. The application is a process of its own because Qt connects
// to the session bus once, when it starts.
class TrayDesktop {
public:
    TrayDesktop()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForReadyRead(10000))
            return;
        const QString address = QString::fromUtf8(daemon_.readLine().trimmed());
        bus_ = QDBusConnection::connectToBus(address, QStringLiteral("tray-test"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        watcher_.setProcessEnvironment(environment);
        watcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(FENNROW_SOURCE_DIR "/tests/capture/fixtures/status_notifier_watcher.py")});
        if (!watcher_.waitForReadyRead(10000) || watcher_.readLine().trimmed() != "ready")
            return;
        application_.setProcessEnvironment(environment);
        application_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application_.start(QStringLiteral(FENNROW_TRAY_APPLICATION), {});
        started_ = application_.waitForReadyRead(20000);
        answer_ = application_.readLine().trimmed();
    }
    ~TrayDesktop()
    {
        for (QProcess* p : {&application_, &watcher_, &daemon_}) {
            p->kill();
            p->waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test"));
    }
    bool started() const { return started_; }
    QByteArray answer() const { return answer_; }
    bool applicationRuns() const { return application_.state() == QProcess::Running; }
    QDBusConnection bus() const { return bus_; }

    // The items registered with the watcher.
    QStringList items() const
    {
        QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, bus_);
        return watcher.property("RegisteredStatusNotifierItems").toStringList();
    }

private:
    QProcess daemon_;
    QProcess watcher_;
    QProcess application_;
    QDBusConnection bus_{QString()};
    bool started_ = false;
    QByteArray answer_;
};

// One node of an exported menu: (id, properties, children).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuNode& node)
{
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        MenuNode inner;
        qvariant_cast<QDBusArgument>(child.variant()) >> inner;
        node.children.append(inner);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QString menuPath(const TrayDesktop& tray, const QString& service)
{
    QDBusInterface item(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                        tray.bus());
    return qvariant_cast<QDBusObjectPath>(item.property("Menu")).path();
}

// The menu that the tray item `service` exports.
MenuNode exportedMenu(const TrayDesktop& tray, const QString& service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath(tray, service),
                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = tray.bus().call(call);
    MenuNode root;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        qvariant_cast<QDBusArgument>(reply.arguments().at(1)) >> root;
    return root;
}

int idOf(const MenuNode& menu, const QString& label)
{
    for (const MenuNode& child : menu.children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label)
            return child.id;
    }
    return -1;
}

} // namespace

TEST(Tray, ShowsOneItemWithItsMenuAndAChoiceInItRebuildsIt)
{
    TrayDesktop tray;
    ASSERT_TRUE(tray.started()) << "no private bus, watcher or application";
    ASSERT_EQ(tray.answer(), "built");

    // Two builds, one item.
    QStringList items;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (items = tray.items()).size() == 1; }, 5000)) << items.size();
    const QString first = items.first();
    const MenuNode menu = exportedMenu(tray, first);
    ASSERT_EQ(menu.children.size(), 34);
    const int sound = idOf(menu, ModuleLanguage::langCaptureSoundOff());
    ASSERT_GE(sound, 0);

    // Choosing an entry over the bus runs its action, which replaces the item
    // and its menu from inside the menu's own event.
    QDBusMessage click = QDBusMessage::createMethodCall(first, menuPath(tray, first),
                                                        QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    click << sound << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    tray.bus().call(click);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            items = tray.items();
            return items.size() == 1 && items.first() != first;
        },
        5000))
        << items.join(' ').toStdString();
    EXPECT_TRUE(tray.applicationRuns());

    const MenuNode rebuilt = exportedMenu(tray, items.first());
    ASSERT_EQ(rebuilt.children.size(), 34);
    const int rebuiltSound = idOf(rebuilt, ModuleLanguage::langCaptureSoundOff());
    ASSERT_GE(rebuiltSound, 0);
    for (const MenuNode& child : rebuilt.children) {
        if (child.id == rebuiltSound) {
            EXPECT_EQ(child.properties.value(QStringLiteral("toggle-state")).toInt(), 1);
        }
    }
}
