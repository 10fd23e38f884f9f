// The installed program started as the desktop starts it, from its menu
// entry, under the X server and a session bus of the test's own: it comes up
// in the tray, and its windows carry the application's icon and the window
// class the entry names, so docks and task bars put them under the entry.

#include "Install.h"

#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"
#include "support/TempHome.h"

#include "platform/Preferences.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using namespace packaging;

namespace {

// The first window of that exact title, as xdotool finds it, or empty.
QString findWindow(const QString& title)
{
    const CommandResult found = runCommand(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')},
        {}, 10000);
    return found.output.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// A property as xprop prints it; numbers as a plain list, not drawn as an icon.
QString property(const QString& window, const QString& name)
{
    return runCommand(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("-len"), QStringLiteral("64"), QStringLiteral("-f"),
                       name, QStringLiteral("32c"), QStringLiteral(" = $0+\n"), name},
                      {}, 10000)
        .output.trimmed();
}

} // namespace

TEST(InstalledProgram, StartsFromItsEntryWithItsIconAndWindowClass)
{
    const Install install({});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    const auto entry = readDesktopEntry(install.prefix() + QStringLiteral("/share/applications/")
                                        + QString::fromLatin1(platform::BundleIdentifier) + QStringLiteral(".desktop"));
    const QString program = execProgram(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    TempHome home;
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);

    QProcess app;
    app.setProcessEnvironment(applicationEnvironment(home.path(), bus.address()));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    auto stop = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        if (::testing::Test::HasFailure())
            std::cerr << "application output:\n" << app.readAll().constData() << std::endl;
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 20000)) << "no status item in the tray";
    const DBusMenuClient menu(connection, watcher.owners.last(), QStringLiteral("/MenuBar"));
    DBusMenuEntry root;
    EXPECT_TRUE(QTest::qWaitFor([&] { return findEntry(root = menu.layout(), QStringLiteral("About ")); }, 10000));
    const DBusMenuEntry* about = findEntry(root, QStringLiteral("About "));
    ASSERT_NE(about, nullptr) << "the status menu has no About entry";
    ASSERT_TRUE(menu.click(about->id));
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = findWindow(QStringLiteral("About "))).isEmpty(); }, 10000))
        << "no About window";

    // WM_CLASS(STRING) = "<instance>", "<class>"
    const QString wmClass = runCommand(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")})
                                .output.trimmed();
    EXPECT_TRUE(wmClass.endsWith(QStringLiteral(", \"") + entry.value(QStringLiteral("StartupWMClass")) + QLatin1Char('"')))
        << wmClass.toStdString();
    // _NET_WM_ICON(CARDINAL) = <width>, <height>, <pixels>...
    const QString icon = property(window, QStringLiteral("_NET_WM_ICON"));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral(R"(^_NET_WM_ICON(?:\(CARDINAL\))? = (\d+), (\d+),)")).match(icon);
    ASSERT_TRUE(size.hasMatch()) << icon.toStdString();
    EXPECT_GE(size.captured(1).toInt(), 16);
    EXPECT_EQ(size.captured(1), size.captured(2));

    // The action built the status item anew; quit from the new one's menu.
    const DBusMenuEntry* quit = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            root = DBusMenuClient(connection, watcher.owners.last(), QStringLiteral("/MenuBar")).layout();
            return (quit = findEntry(root, QStringLiteral("Quit application"))) != nullptr;
        },
        10000));
    ASSERT_NE(quit, nullptr);
    DBusMenuClient(connection, watcher.owners.last(), QStringLiteral("/MenuBar")).click(quit->id);
    EXPECT_TRUE(app.waitForFinished(10000)) << "the application did not quit";
}
