// The bundle in the tray of a Wayland bar that draws no menus of its own
// (swaybar): headless sway with XWayland, started by
// tests/tools/wayland/session.sh (ctest label "wayland"), whose configuration
// holds the hidden bar "tray" that this test shows and runs.

#include "support/FakeDesktop.h"
#include "support/TempHome.h"
#include "XDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

namespace {

const QString bundleExecutable = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture");
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

QByteArray swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// The first output as the desktop starts it (other tests change its scale
// and add outputs beside it); returns the size of the whole layout, the
// virtual pointer's frame.
QSize firstOutputAndLayout()
{
    swaymsg({QStringLiteral("output HEADLESS-1 mode 1280x720 position 0 0 scale 1")});
    QRect layout;
    const QJsonArray outputs = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
    for (const QJsonValue output : outputs) {
        const QJsonObject rect = output.toObject().value(QStringLiteral("rect")).toObject();
        if (output.toObject().value(QStringLiteral("active")).toBool())
            layout |= QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                            rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
    }
    return QSize(layout.right() + 1, layout.bottom() + 1);
}

// The compositor's windows (tiled and floating) with their titles.
QStringList swayWindows()
{
    QStringList windows;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        const QString type = node.value(QStringLiteral("type")).toString();
        if ((type == QLatin1String("con") || type == QLatin1String("floating_con"))
            && node.value(QStringLiteral("nodes")).toArray().isEmpty())
            windows << node.value(QStringLiteral("name")).toString();
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
        }
    };
    walk(QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object());
    return windows;
}

void pointer(int width, int height, const QStringList& commands)
{
    QProcess process;
    process.start(QStringLiteral(FENNROW_VIRTUAL_POINTER),
                  QStringList{QString::number(width), QString::number(height)} + commands);
    process.waitForFinished(10000);
}

class WaylandTray : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("FENNROW_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs the desktop of tests/tools/wayland/session.sh";
        layout_ = firstOutputAndLayout();
        swaymsg({QStringLiteral("bar tray mode dock")});
        startBar();
    }

    // swaybar takes its bar's position when it starts.
    void startBar(const QString& position = QStringLiteral("bottom"))
    {
        const auto watched = [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value();
        };
        if (bar_.state() != QProcess::NotRunning) {
            bar_.terminate();
            bar_.waitForFinished(3000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !watched(); }, 5000)) << "swaybar's tray stayed";
        }
        swaymsg({QStringLiteral("bar tray position ") + position});
        bar_.setStandardOutputFile(QProcess::nullDevice()); // its log of every item
        bar_.setStandardErrorFile(QProcess::nullDevice());
        bar_.start(QStringLiteral("swaybar"), {QStringLiteral("-b"), QStringLiteral("tray")});
        ASSERT_TRUE(bar_.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(watched, 10000)) << "swaybar's tray did not come up";
    }

    void TearDown() override
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(3000);
        }
        if (HasFailure())
            std::cerr << "application output:\n" << app_.readAll().constData() << std::endl;
        if (bar_.state() != QProcess::NotRunning) {
            bar_.terminate();
            bar_.waitForFinished(3000);
        }
        swaymsg({QStringLiteral("bar tray mode invisible")});
        swaymsg({QStringLiteral("bar tray position bottom")});
    }

    QStringList registeredItems() const
    {
        QDBusInterface watcher(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService);
        return watcher.property("RegisteredStatusNotifierItems").toStringList();
    }

    QSize layout_;
    TempHome home_;
    QProcess bar_;
    QProcess app_;
};

} // namespace

// A click on the item makes swaybar ask for the menu at the click (it draws
// none); the menu opens there as a popup, not as a window of its own that
// the compositor tiles across the screen, beside the item on the side away
// from the bar and clear of it: a click on a Wayland surface does not reach
// an X menu, so a click on the item again, anywhere on it, is what closes it,
// and chooses nothing; so does a click on the desktop, which reaches no X
// program either. An entry chosen in it reaches the application. So
// for the application on Wayland (the menu in a process of its own on the X
// server) and on the X server itself, with the bar at the bottom and at the
// top.
TEST_F(WaylandTray, TheMenuOpensBesideTheItemAndAClickOnTheItemOrTheDesktopClosesIt)
{
    struct Case {
        const char* platform; // empty: native Wayland
        const char* position;
    };
    std::string barPosition = "bottom";
    for (const Case& c : {Case{"", "bottom"}, Case{"xcb", "bottom"}, Case{"", "top"}, Case{"xcb", "top"}}) {
        const std::string name = std::string(*c.platform ? c.platform : "wayland") + '-' + c.position;
        SCOPED_TRACE(name);
        if (barPosition != c.position) {
            barPosition = c.position;
            ASSERT_NO_FATAL_FAILURE(startBar(QString::fromLatin1(c.position)));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (*c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        app_.setProcessEnvironment(environment);
        app_.setProcessChannelMode(QProcess::MergedChannels);
        app_.start(bundleExecutable, {});
        ASSERT_TRUE(app_.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !registeredItems().isEmpty(); }, 20000)) << "no item in the tray";
        QTest::qWait(500); // drawn into the bar

        // The item stands alone at the right end of the bar, along the
        // bottom or the top of the first output; its icon reaches about
        // 8 px around the click.
        const int width = 1280, height = 720;
        const bool top = std::string(c.position) == "top";
        const QPoint click(width - 10, top ? 10 : height - 10);
        const QRect icon(click - QPoint(8, 8), QSize(17, 17));
        auto clickAt = [&](QPoint at) {
            pointer(layout_.width(), layout_.height(),
                    {QStringLiteral("move"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("wait"),
                     QStringLiteral("100"), QStringLiteral("down"), QStringLiteral("wait"), QStringLiteral("50"),
                     QStringLiteral("up")});
        };
        const QString title = QStringLiteral("Fennrow Screen Capture");
        unsigned long menu = 0;
        QStringList windows;
        auto opened = [&] {
            return QTest::qWaitFor(
                [&] {
                    windows = swayWindows().filter(title);
                    return !windows.isEmpty()
                        || ((menu = xdesktop::findWindow(title)) && xdesktop::geometry(menu).height() > 100);
                },
                10000);
        };
        auto closed = [&] {
            return QTest::qWaitFor(
                [&] {
                    const unsigned long shown = xdesktop::findWindow(title);
                    return !shown || xdesktop::geometry(shown).height() <= 100;
                },
                5000);
        };

        clickAt(click);
        const bool open = opened();
        QDir().mkpath(QStringLiteral(FENNROW_BINARY_DIR "/e2e-artifacts"));
        QProcess::execute(QStringLiteral("grim"), {QStringLiteral(FENNROW_BINARY_DIR "/e2e-artifacts/menu-swaybar-")
                                                   + QString::fromStdString(name) + QStringLiteral(".png")});
        ASSERT_TRUE(open) << "no menu opened";
        ASSERT_TRUE(windows.isEmpty()) << "the menu is a window of the compositor's own";
        const QRect shown = xdesktop::geometry(menu);
        const std::string where = "menu at " + std::to_string(shown.x()) + ',' + std::to_string(shown.y()) + ' '
            + std::to_string(shown.width()) + 'x' + std::to_string(shown.height());
        EXPECT_LT(shown.width(), width / 2) << where;
        EXPECT_LT(shown.height(), height) << where;
        EXPECT_FALSE(shown.intersects(icon)) << where;
        // Beside the item, away from the bar.
        EXPECT_TRUE(top ? shown.top() > icon.bottom() : shown.bottom() < icon.top()) << where;
        EXPECT_LT(top ? shown.top() - icon.bottom() : icon.top() - shown.bottom(), 40) << where;
        EXPECT_GE(shown.right(), icon.left() - 40) << where;

        // Closed by a click elsewhere on the item, which chooses nothing,
        // and opened again.
        clickAt(click - QPoint(4, 4));
        EXPECT_TRUE(closed()) << "the menu stayed";
        QTest::qWait(300);
        EXPECT_EQ(app_.state(), QProcess::Running) << "the click chose Quit";
        EXPECT_TRUE(swayWindows().filter(title).isEmpty()) << "the click opened a window";
        clickAt(click);
        ASSERT_TRUE(opened()) << "no menu opened again";

        // Closed by a click on the desktop, which reaches no X program.
        clickAt(QPoint(width / 4, height / 2));
        EXPECT_TRUE(closed()) << "the menu stayed";
        EXPECT_EQ(app_.state(), QProcess::Running);
        clickAt(click);
        ASSERT_TRUE(opened()) << "no menu opened again";
        EXPECT_TRUE(windows.isEmpty());

        // The last entry quits, from the menu's own keyboard.
        xdesktop::keys({QStringLiteral("Up"), QStringLiteral("Return")});
        ASSERT_TRUE(app_.waitForFinished(10000)) << "the choice did not reach the application";
        EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app_.exitCode(), 0);
        EXPECT_TRUE(closed()) << "the menu stayed";
    }
}
