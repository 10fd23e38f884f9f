// The status item in a real tray: an X server, a private session bus and a
// status-notifier watcher, as a desktop offers them.

#include "core/ModuleLanguage.h"

#include "support/FakeDesktop.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application on the test's own bus, as a process of its own because Qt
// connects to the session bus once, when it starts.
class TrayApplication {
public:
    explicit TrayApplication(const PrivateBus& bus)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(FENNROW_TRAY_APPLICATION), {});
        // The watcher answers from this process's event loop while we wait.
        if (QTest::qWaitFor([this] { return process_.canReadLine(); }, 20000))
            answer_ = process_.readLine().trimmed();
    }
    ~TrayApplication()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QByteArray answer() const { return answer_; }
    bool runs() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
    QByteArray answer_;
};

} // namespace

TEST(Tray, ShowsOneItemWithItsMenuAndAChoiceInItRebuildsIt)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);
    TrayApplication application(bus);
    ASSERT_EQ(application.answer(), "built");

    // Two builds, one item.
    QStringList items;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (items = watcher.RegisteredStatusNotifierItems()).size() == 1; }, 5000))
        << items.join(' ').toStdString();
    const QString first = items.first();
    const DBusMenuClient menu = DBusMenuClient::forItem(connection, first);
    const DBusMenuEntry layout = menu.layout();
    ASSERT_EQ(layout.children.size(), 34);
    const DBusMenuEntry* sound = findEntry(layout, ModuleLanguage::langCaptureSoundOff());
    ASSERT_NE(sound, nullptr);

    // Choosing an entry over the bus runs its action, which replaces the item
    // and its menu from inside the menu's own event.
    menu.click(sound->id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            items = watcher.RegisteredStatusNotifierItems();
            return items.size() == 1 && items.first() != first;
        },
        5000))
        << items.join(' ').toStdString();
    EXPECT_TRUE(application.runs());

    const DBusMenuEntry rebuilt = DBusMenuClient::forItem(connection, items.first()).layout();
    ASSERT_EQ(rebuilt.children.size(), 34);
    const DBusMenuEntry* rebuiltSound = findEntry(rebuilt, ModuleLanguage::langCaptureSoundOff());
    ASSERT_NE(rebuiltSound, nullptr);
    EXPECT_TRUE(rebuiltSound->isChecked());
}
