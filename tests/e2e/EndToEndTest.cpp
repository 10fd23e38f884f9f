// Starts the built bundle as a user would, under the X server and a session
// bus of the test's own on which the test plays the desktop, and walks the
// application's main road through the desktop's own protocols.

#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"
#include "XDesktop.h"

#include "platform/FolderItem.h"

#include "support/ByteHome.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include "platform/Preferences.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <utility>

#include <unistd.h>

namespace {

const QString bundleExecutable =
    QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture");

QString artifactsFolder()
{
    const QString folder = QStringLiteral(FENNROW_BINARY_DIR "/e2e-artifacts");
    QDir().mkpath(folder);
    return folder;
}

void keep(const QImage& image, const QString& name)
{
    image.save(artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The top-level entries as a tray host lists them: labels, "-" for a separator.
QStringList outline(const DBusMenuEntry& root)
{
    QStringList rows;
    for (const DBusMenuEntry& entry : root.children) {
        if (entry.properties.value(QStringLiteral("visible"), true).toBool())
            rows << (entry.isSeparator() ? QStringLiteral("-") : entry.label());
    }
    return rows;
}

QStringList checked(const DBusMenuEntry& root)
{
    QStringList labels;
    for (const DBusMenuEntry& entry : root.children) {
        if (entry.isChecked())
            labels << entry.label();
        labels << checked(entry);
    }
    return labels;
}

// Draws an exported menu the way a tray host shows it.
QImage renderMenu(const DBusMenuEntry& root)
{
    QMenu menu;
    std::function<void(QMenu&, const DBusMenuEntry&)> fill = [&](QMenu& into, const DBusMenuEntry& entry) {
        for (const DBusMenuEntry& child : entry.children) {
            if (child.isSeparator()) {
                into.addSeparator();
                continue;
            }
            QAction* action = into.addAction(child.label());
            QPixmap icon;
            if (icon.loadFromData(child.properties.value(QStringLiteral("icon-data")).toByteArray()))
                action->setIcon(QIcon(icon));
            if (!child.properties.value(QStringLiteral("toggle-type")).toString().isEmpty()) {
                action->setCheckable(true);
                action->setChecked(child.isChecked());
            }
            if (!child.children.isEmpty()) {
                QMenu* sub = into.addMenu(action->icon(), child.label());
                fill(*sub, child);
                into.insertAction(action, sub->menuAction());
                into.removeAction(action);
            }
        }
    };
    fill(menu, root);
    menu.ensurePolished();
    menu.adjustSize();
    return menu.grab().toImage();
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(QFile::exists(bundleExecutable));
        xdesktop::paintRoot(QStringLiteral("#3366cc"));
        updateServer.respond(200, QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
            "<key>productVersion</key><string>27.1.0</string>\n"
            "<key>productReleaseNotesEN</key><string>Captures of every window at once.</string>\n"
            "<key>productReleaseNotesDE</key><string>Aufnahmen aller Fenster auf einmal.</string>\n"
            "<key>productPageURL</key><string>https://tamrix.example/apps/fsc/</string>\n"
            "<key>productDownloadURL</key><array><string>https://tamrix.example/fsc-27.1.0.pkg</string></array>\n"
            "</dict></plist>\n"));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        const QByteArray output = app.readAll();
        if (HasFailure())
            std::cerr << "application output:\n" << output.constData() << std::endl;
    }

    void launch()
    {
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(bundleExecutable, {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = applicationEnvironment(home.path(), bus.address());
        env.insert(QStringLiteral("FENNROW_UPDATE_URL"), updateServer.url());
        return env;
    }

    // The menu of the status item, once it is registered with the tray.
    DBusMenuClient waitForTray()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 20000))
            << "no status item registered with the tray";
        const QString owner = watcher.owners.isEmpty() ? QString() : watcher.owners.last();
        const DBusMenuClient menu(connection, owner, QStringLiteral("/MenuBar"));
        // The menu is exported before the item registers; a slow process (a
        // sanitizer build) would show a gap if that order were lost.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.layout().children.isEmpty(); }, 20000))
            << "the status item's menu is empty";
        return menu;
    }

    // Chooses the entry with that label in the current menu and waits for the
    // menu that the action builds anew in the same tray item.
    DBusMenuClient choose(const QString& label, bool rebuilds = true)
    {
        const DBusMenuClient menu = waitForTray();
        const uint revision = menu.revision();
        const DBusMenuEntry root = menu.layout();
        const DBusMenuEntry* entry = findEntry(root, label);
        EXPECT_NE(entry, nullptr) << "no entry " << label.toStdString();
        if (!entry)
            return menu;
        EXPECT_TRUE(menu.click(entry->id));
        if (!rebuilds)
            return menu;
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.revision() > revision; }, 20000))
            << "no new menu after " << label.toStdString();
        return menu;
    }

    // Ticks "Show app icon in Dock" in the preferences and closes them: from
    // then on an activation shows itself as a badge update.
    void showDockIcon()
    {
        choose(QStringLiteral("Preferences"));
        const unsigned long preferences = xdesktop::waitForWindow(QStringLiteral("Preferences"));
        ASSERT_NE(preferences, 0u) << "no preferences window";
        const qsizetype before = launcher.counts.size(); // the launch's own, with the icon hidden
        xdesktop::click(preferences, 71, xdesktop::geometry(preferences).height() - 170 + 70);
        ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.counts.size() > before; }, 10000))
            << "no badge after the Dock icon";
        xdesktop::requestClose(preferences);
        ASSERT_TRUE(QTest::qWaitFor([] { return !xdesktop::findWindow(QStringLiteral("Preferences")); }, 10000));
    }

    QString captureFolder() const { return home.pictures() + QStringLiteral("/Fennrow Screen Capture"); }
    QStringList captures() const
    {
        return QDir(captureFolder()).entryList({QStringLiteral("FennrowScr_*")}, QDir::Files, QDir::Name);
    }

    TempHome home;
    PrivateBus bus;
    QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher{connection};
    NotificationServer notifications{connection};
    FileManager fileManager{connection};
    LauncherListener launcher{connection};
    LoopbackHttpServer updateServer;
    QProcess app;
};

} // namespace

TEST_F(Desktop, TheMainRoad)
{
    launch();
    DBusMenuClient menu = waitForTray();
    ASSERT_FALSE(HasFailure());

    // The menu as the tray shows it, with the defaults checked.
    const DBusMenuEntry root = menu.layout();
    EXPECT_EQ(outline(root),
              (QStringList{"Take screen capture", "-", "Copy to clipboard", "Capture cursor", "Interactive",
                           "Use only the main display", "Send screen capture as email", "Capture sound off",
                           "Open in preview", "Capture single window", "Without shadow",
                           "Capture window without attached window", "Capture the screen with selected window area",
                           "Take the picture after a delay of", "Output format", "Show screen capture folder in finder ",
                           "-", "Fennrow Screen Capture Help", "New in this release", "-", "Open @Tamrix homepage",
                           "Privacy Policy", "@Tamrix News", "More apps from @Tamrix", "Product information",
                           "Check for update", "Feature Request", "Report Problem", "-", "Preferences", "-", "About ",
                           "-", "Quit application"}));
    EXPECT_EQ(checked(root), (QStringList{"Interactive", "PNG"}));
    keep(renderMenu(root), QStringLiteral("menu"));
    EXPECT_TRUE(QFileInfo(captureFolder()).isDir());

    // Interactive selection off, then a capture of the whole screen.
    menu = choose(QStringLiteral("Interactive"));
    EXPECT_EQ(checked(menu.layout()), QStringList{"PNG"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.RegisteredStatusNotifierItems().size() == 1; }, 5000))
        << "the rebuilt status item replaces the old one in the tray";
    EXPECT_EQ(watcher.items.size(), 1) << "the tray item registers once and stays";
    menu = choose(QStringLiteral("Take screen capture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures().size() == 1; }, 20000)) << "no capture written";
    const QString first = captures().first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^FennrowScr_\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.png$"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    const QImage shot(captureFolder() + QLatin1Char('/') + first);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(QStringLiteral("#3366cc")));
    EXPECT_EQ(shot.pixelColor(1900, 1060), QColor(QStringLiteral("#3366cc")));
    EXPECT_TRUE(notifications.shown.isEmpty()) << "notifications are off at every start";

    // Preferences: Dock icon and notifications on.
    menu = choose(QStringLiteral("Preferences"));
    const unsigned long preferences = xdesktop::waitForWindow(QStringLiteral("Preferences"));
    ASSERT_NE(preferences, 0u) << "no preferences window";
    const int bar = xdesktop::geometry(preferences).height() - 170; // the menu bar above the content
    xdesktop::click(preferences, 71, bar + 70);                      // "Show app icon in Dock"
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.counts.isEmpty() && launcher.counts.last() == 1; }, 10000))
        << "the launcher badge shows the one capture";
    xdesktop::click(preferences, 71, bar + 105); // "View notifications in notification center"
    keep(xdesktop::grab(preferences), QStringLiteral("preferences"));
    EXPECT_EQ(app.state(), QProcess::Running);
    xdesktop::requestClose(preferences);
    EXPECT_TRUE(QTest::qWaitFor([] { return !xdesktop::findWindow(QStringLiteral("Preferences")); }, 10000));

    // A capture now tells the desktop about its file, and a click on the
    // notification shows the file in the file manager.
    menu = choose(QStringLiteral("Take screen capture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures().size() == 2 && !notifications.shown.isEmpty(); }, 20000))
        << "no second capture or no notification";
    const QString second = captures().last();
    const NotificationServer::Shown note = notifications.shown.last();
    EXPECT_EQ(note.summary, "Screen capture was created");
    EXPECT_EQ(note.body, QStringLiteral("Click here to show file in finder\n") + second);
    EXPECT_TRUE(note.actions.contains(QStringLiteral("default")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.counts.last() == 2; }, 10000));
    notifications.invoke(note.id, QStringLiteral("default"));
    const QString secondUri = QUrl::fromLocalFile(captureFolder() + QLatin1Char('/') + second).toString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileManager.shown.contains(secondUri); }, 10000))
        << fileManager.shown.join(' ').toStdString();

    // The update check against the update server.
    menu = choose(QStringLiteral("Check for update"));
    const unsigned long update = xdesktop::waitForWindow(QStringLiteral("Check for update"));
    ASSERT_NE(update, 0u) << "no update window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !updateServer.requests.isEmpty(); }, 10000));
    keep(xdesktop::grab(update), QStringLiteral("update"));
    xdesktop::requestClose(update);
    EXPECT_TRUE(QTest::qWaitFor([] { return !xdesktop::findWindow(QStringLiteral("Check for update")); }, 10000));

    // The About window, closed with Esc.
    menu = choose(QStringLiteral("About "));
    const unsigned long about = xdesktop::waitForWindow(QStringLiteral("About "));
    ASSERT_NE(about, 0u) << "no About window";
    keep(xdesktop::grab(about), QStringLiteral("about"));
    xdesktop::key(about, QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !xdesktop::findWindow(QStringLiteral("About ")); }, 10000));

    choose(QStringLiteral("Quit application"), false);
    ASSERT_TRUE(app.waitForFinished(10000)) << "the application did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Start-up pays only for what the status item needs: the image readers of
// every format stay unloaded while the bundle's PNG pictures are read, the
// network library until the first request and the barcode library until the
// About window (the main road goes through both).
TEST_F(Desktop, TheStatusItemComesUpWithoutTheLibrariesOfLaterSteps)
{
    launch();
    waitForTray();
    ASSERT_FALSE(HasFailure());

    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList loaded;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && !loaded.contains(QString::fromUtf8(line.mid(path))))
            loaded << QString::fromUtf8(line.mid(path));
    }
    for (const QString& unwanted :
         {QStringLiteral("/imageformats/"), QStringLiteral("libQt6Network"), QStringLiteral("libzint")})
        EXPECT_TRUE(loaded.filter(unwanted).isEmpty()) << loaded.filter(unwanted).join(QLatin1Char('\n')).toStdString();
}

TEST_F(Desktop, ASecondLaunchActivatesTheRunningCopyAndEnds)
{
    launch();
    waitForTray();
    ASSERT_FALSE(HasFailure());
    showDockIcon();
    ASSERT_FALSE(HasFailure());
    QTest::qWait(300);
    const qsizetype badgeUpdates = launcher.counts.size();
    const qsizetype registrations = watcher.items.size();

    for (int again = 1; again <= 2; ++again) {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(bundleExecutable, {});
        ASSERT_TRUE(second.waitForFinished(15000)) << "launch " << again << " did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().constData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.counts.size() >= badgeUpdates + again; }, 5000))
            << "the running copy was not activated by launch " << again;
    }

    QTest::qWait(500);
    EXPECT_EQ(watcher.items.size(), registrations) << "a later launch registered a status item";
    EXPECT_EQ(watcher.RegisteredStatusNotifierItems().size(), 1);
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A later launch while a failed capture's message box is open: the running
// copy is activated only once the box is gone, and the activation is not lost.
TEST_F(Desktop, ASecondLaunchWhileTheFailureBoxIsOpenActivatesAfterIt)
{
    const QString tool = home.path() + QStringLiteral("/failing-capture");
    {
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'Cannot capture: no display'\nexit 1\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("FENNROW_SCREENCAPTURE"), tool);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(bundleExecutable, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    waitForTray();
    ASSERT_FALSE(HasFailure());
    showDockIcon();
    ASSERT_FALSE(HasFailure());

    // A failed capture shows the tool's words; the badge updates it brings
    // once the box is dismissed, with no launch meanwhile.
    const QString boxTitle = QStringLiteral("Fennrow Screen Capture");
    // The badge updates that arrive from now until none has come for a while.
    const auto updatesUntilQuiet = [&](qsizetype from) {
        qsizetype seen = -1;
        while (seen != launcher.counts.size()) {
            seen = launcher.counts.size();
            static_cast<void>(QTest::qWaitFor([&] { return launcher.counts.size() != seen; }, 500));
        }
        return seen - from;
    };
    // The badge updates a failed capture brings once its box is dismissed,
    // at least `atLeast` of them.
    const auto failedCapture = [&](qsizetype atLeast, const std::function<void()>& whileOpen) {
        const qsizetype beforeAction = launcher.counts.size();
        choose(QStringLiteral("Take screen capture"), false);
        const unsigned long box = xdesktop::waitForWindow(boxTitle);
        EXPECT_NE(box, 0u) << "no message box";
        if (!box)
            return qsizetype(-1);
        // The action's own badge update comes before the capture, but its
        // signal may reach us after the box does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.counts.size() > beforeAction; }, 10000))
            << "no badge update of the action";
        const qsizetype before = launcher.counts.size();
        whileOpen();
        EXPECT_EQ(updatesUntilQuiet(before), 0) << "handled while the box is open";
        xdesktop::key(box, QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !xdesktop::findWindow(boxTitle); }, 10000)) << "the box stays";
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.counts.size() >= before + atLeast; }, 10000))
            << "fewer badge updates than " << atLeast << " after the box";
        return updatesUntilQuiet(before);
    };
    const qsizetype ofTheCapture = failedCapture(1, [] {});
    ASSERT_GT(ofTheCapture, 0);

    const qsizetype withALaunch = failedCapture(ofTheCapture + 1, [&] {
        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(bundleExecutable, {});
        EXPECT_TRUE(second.waitForFinished(15000)) << "the later launch did not end";
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().constData();
    });
    EXPECT_EQ(withALaunch, ofTheCapture + 1) << "the activation comes after the box, once";
}

// Unpacked into a folder whose name is no valid UTF-8, or holds a ':' beside
// such bytes, the bundle comes up as it does anywhere: every entry of the
// status menu with its icon, in the user's language, and nothing said about
// files it could not open.
TEST_F(Desktop, StartsFromAFolderWhoseNameIsNoText)
{
    namespace fs = std::filesystem;
    for (const QByteArray& folderName : {QByteArray("j\xF6rg"), QByteArray("a:b\xE9:c")}) {
        SCOPED_TRACE(folderName.toHex().toStdString());
        const ByteFolder byteFolder(folderName);
        ASSERT_TRUE(byteFolder.made());
        // The program itself is copied, so that the system names it by the
        // folder's bytes; the rest of the bundle is reached through links.
        const fs::path folder = byteFolder.path().toStdString();
        const fs::path contents = folder / "Fennrow Screen Capture.app" / "Contents";
        fs::create_directories(contents / "MacOS");
        const fs::path program = contents / "MacOS" / "Fennrow Screen Capture";
        fs::copy_file(QFile::encodeName(bundleExecutable).toStdString(), program);
        for (const char* part : {"Resources", "Helpers", "PlugIns"})
            fs::create_directory_symlink(fs::path(FENNROW_BUNDLE_DIR) / "Contents" / part, contents / part);

        // The desktop's opener: a stand-in that notes the address it is given.
        const QTemporaryDir tools;
        const QString opener = tools.path() + QStringLiteral("/bin/xdg-open");
        const QByteArray opened = QFile::encodeName(tools.path()) + "/opened";
        ASSERT_TRUE(QDir().mkpath(tools.path() + QStringLiteral("/bin")));
        {
            QFile script(opener);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }

        const qsizetype registered = watcher.items.size();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        env.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        // No QString names the program: the shell makes its path's bytes.
        const QString word = platform::FolderItem::FromNativeBytes(QByteArray(program.c_str())).ShellPath();
        app.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + word});
        ASSERT_TRUE(app.waitForStarted(5000));

        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.items.size() > registered; }, 20000))
            << "no status item registered with the tray";
        const DBusMenuClient menu(connection, watcher.owners.last(), QStringLiteral("/MenuBar"));
        DBusMenuEntry root;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(root = menu.layout()).children.isEmpty(); }, 20000));
        QStringList withoutIcon;
        for (const DBusMenuEntry& entry : root.children) {
            const QByteArray icon = entry.properties.value(QStringLiteral("icon-data")).toByteArray();
            if (!entry.isSeparator() && QImage::fromData(icon).isNull())
                withoutIcon << entry.label();
        }
        EXPECT_EQ(withoutIcon, QStringList()) << "every entry of the status menu has its picture";
        EXPECT_EQ(root.children.first().label(), QStringLiteral("Bildschirmfoto aufnehmen"));

        // The help book is handed on by an address that names the bundle's own file.
        const DBusMenuEntry* help = findEntry(root, QStringLiteral("Fennrow Screen Capture Hilfe"));
        ASSERT_NE(help, nullptr);
        const uint revision = menu.revision();
        menu.click(help->id);
        QByteArray address;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(address = ByteHome::read(opened).trimmed()).startsWith('<'); }, 10000))
            << "the opener was not started";
        const QByteArray named = ByteHome::pathOfFileUrl(QString::fromUtf8(address));
        EXPECT_EQ(named.toStdString(), (contents / "Resources" / "Fennrow Screen Capture Hilfe.pdf").string())
            << address.toStdString();
        EXPECT_TRUE(ByteHome::exists(named));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.revision() > revision; }, 20000)) << "no new menu";
        root = menu.layout();

        const DBusMenuEntry* quit = findEntry(root, QStringLiteral("Programm beenden"));
        ASSERT_NE(quit, nullptr);
        menu.click(quit->id);
        ASSERT_TRUE(app.waitForFinished(10000)) << "the application did not quit";
        EXPECT_EQ(app.exitCode(), 0);
        const QString output = QString::fromUtf8(app.readAll());
        EXPECT_FALSE(output.contains(QStringLiteral("device not open"))) << output.toStdString();
    }
}

// Another program holds the application's name on the session bus: the
// launch says which and stops at once, with status 1, showing nothing.
TEST_F(Desktop, ALaunchStopsWhenAnotherProgramHoldsItsName)
{
    // The test itself holds the name, and answers nothing at the
    // application's path.
    ASSERT_TRUE(connection.registerService(QStringLiteral("example.tamrix.FennrowScreenCapture")));
    app.setProcessEnvironment(environment());
    app.start(bundleExecutable, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(app.waitForFinished(10000)) << "the launch did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString said = QString::fromUtf8(app.readAllStandardError());
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    EXPECT_TRUE(said.contains(QStringLiteral("Fennrow Screen Capture: another program holds the application's name "
                                             "example.tamrix.FennrowScreenCapture on the session bus: process %1 (%2), "
                                             "which does not answer as this application; this launch stops.\n")
                                  .arg(::getpid())
                                  .arg(self)))
        << said.toStdString();
    EXPECT_TRUE(watcher.items.isEmpty()) << "the launch showed a status item";
    connection.unregisterService(QStringLiteral("example.tamrix.FennrowScreenCapture"));
}

namespace {

// A panel with an X tray (XEmbed) and no status-notifier host, as a user
// starts it with a home of its own.
struct XTray {
    const char* program;
    QStringList arguments;
};

const QString appTitle = QStringLiteral("Fennrow Screen Capture");

// A panel (none where `tray.program` is null) and the application, each on
// a home and a session bus of their own.
class XTrayDesktop {
public:
    explicit XTrayDesktop(const XTray& tray)
    {
        home.writeFile(QStringLiteral(".config/polybar/config.ini"),
                       "[bar/panel]\nwidth = 100%\nheight = 28\nbottom = true\ntray-position = right\n"
                       "modules-left = label\n[module/label]\ntype = custom/text\ncontent = panel\n");
        const QProcessEnvironment environment = applicationEnvironment(home.path(), bus.address());
        if (tray.program && !QStandardPaths::findExecutable(QString::fromLatin1(tray.program)).isEmpty()) {
            panel.setProcessEnvironment(environment);
            panel.setWorkingDirectory(home.path());
            panel.setProcessChannelMode(QProcess::MergedChannels);
            panel.start(QString::fromLatin1(tray.program), tray.arguments);
            panel.waitForStarted(5000);
        }
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(bundleExecutable, {});
        app.waitForStarted(5000);
    }
    ~XTrayDesktop()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        panel.kill();
        panel.waitForFinished(3000);
        // The X server takes the windows of the ended programs in its own
        // time: the next desktop starts without them.
        (void)QTest::qWaitFor(
            [] { return !xdesktop::findWindow(appTitle) && !xdesktop::findEmbedded(appTitle); }, 10000);
    }

    // The icon as the panel keeps it, or 0 after 20 s. A panel announces its
    // tray (polybar a second after it took it) and Qt docks its icon anew, in
    // a new window, on every announcement; a menu open from the icon before
    // goes with it.
    unsigned long icon()
    {
        unsigned long docked = 0;
        (void)QTest::qWaitFor([&] { return (docked = windows.dockedSinceAnnounced(appTitle)) != 0; }, 20000);
        return docked;
    }

    // Clicks the docked icon once; the icon and the menu that opened, or 0
    // for the menu.
    std::pair<unsigned long, unsigned long> openMenu()
    {
        const unsigned long docked = icon();
        if (!docked)
            return {0, 0};
        const std::size_t clicked = windows.now();
        const QRect at = xdesktop::geometry(docked);
        xdesktop::click(docked, at.width() / 2, at.height() / 2);
        unsigned long menu = 0;
        (void)QTest::qWaitFor([&] { return (menu = windows.shownSince(clicked, appTitle, menuHeight)) != 0; }, 10000);
        return {docked, menu};
    }

    static constexpr int menuHeight = 100; // taller than any icon

    xdesktop::WindowLog windows; // before the panel and the application start
    TempHome home;
    PrivateBus bus;
    QProcess panel;
    QProcess app;
};

} // namespace

// Quitting from the status menu ends the process with code 0 on every kind of
// tray: the tray's widgets go while the application object still stands.
TEST(QuitFromTheTray, EndsWithCodeZeroOnXTraysAndWithoutATray)
{
    for (const XTray& tray : {XTray{"trayer", {"--edge", "top", "--align", "right", "--widthtype", "request"}},
                              XTray{"polybar", {"--config=.config/polybar/config.ini", "panel"}},
                              XTray{nullptr, {}}}) {
        SCOPED_TRACE(tray.program ? tray.program : "no tray");
        if (tray.program) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tray.program)).isEmpty())
                << tray.program << " is not installed (dev: TEST_PACKAGES)";
        }
        XTrayDesktop desktop(tray);
        ASSERT_TRUE(desktop.bus.isRunning());
        ASSERT_EQ(desktop.app.state(), QProcess::Running);
        QProcess& app = desktop.app;

        if (tray.program) {
            // The user clicks the docked icon: the menu opens.
            const auto [icon, menu] = desktop.openMenu();
            ASSERT_NE(icon, 0u) << "the icon was not docked";
            ASSERT_NE(menu, 0u) << "no menu";
            keep(xdesktop::grab(menu), QStringLiteral("menu-") + QString::fromLatin1(tray.program));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return app.peek(4096).contains("No system tray is available"); }, 20000));
        }
        // Quit, chosen through the menu the application serves on the bus (a
        // panel may stack itself over the menu's last row), while the menu is
        // still open where a tray shows it.
        const QString owner =
            desktop.bus.connection().interface()->serviceOwner(QString::fromLatin1(platform::BundleIdentifier));
        const DBusMenuClient menu(desktop.bus.connection(), owner, QStringLiteral("/MenuBar"));
        const DBusMenuEntry root = menu.layout();
        const DBusMenuEntry* quit = findEntry(root, QStringLiteral("Quit application"));
        ASSERT_NE(quit, nullptr);
        EXPECT_TRUE(menu.click(quit->id));
        EXPECT_TRUE(app.waitForFinished(10000)) << "the application did not quit";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAll().constData();
        EXPECT_EQ(app.exitCode(), 0);
    }
}

// The menu opens beside the docked icon, away from the panel's edge, and
// leaves the whole icon free where the panel reserves no room (trayer by
// default; at the top, on the right) and where it does (polybar at the
// bottom): a second click anywhere on the icon closes the menu and chooses
// nothing, and the next opens it again.
TEST(MenuFromTheXTray, OpensClearOfTheIconAndASecondClickOnTheIconClosesIt)
{
    struct Case {
        const char* name;
        XTray tray;
    };
    for (const auto& [caseName, tray] :
         {Case{"trayer", {"trayer", {}}},
          Case{"trayer-top-right", {"trayer", {"--edge", "top", "--align", "right", "--widthtype", "request"}}},
          Case{"polybar", {"polybar", {"--config=.config/polybar/config.ini", "panel"}}}}) {
        const QString name = QString::fromLatin1(caseName);
        SCOPED_TRACE(caseName);
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tray.program)).isEmpty())
            << tray.program << " is not installed (dev: TEST_PACKAGES)";
        XTrayDesktop desktop(tray);
        ASSERT_TRUE(desktop.bus.isRunning());
        const auto [icon, menu] = desktop.openMenu();
        ASSERT_NE(icon, 0u) << "the icon was not docked";
        ASSERT_NE(menu, 0u) << "no menu";
        const QRect iconAt = xdesktop::geometry(icon);
        const QRect menuAt = xdesktop::geometry(menu);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const bool bottom = iconAt.center().y() > screen.center().y();
        const std::string where = "icon " + std::to_string(iconAt.x()) + ',' + std::to_string(iconAt.y()) + ' '
            + std::to_string(iconAt.width()) + 'x' + std::to_string(iconAt.height()) + ", menu "
            + std::to_string(menuAt.x()) + ',' + std::to_string(menuAt.y()) + ' ' + std::to_string(menuAt.width())
            + 'x' + std::to_string(menuAt.height());
        keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("menu-beside-") + name);
        EXPECT_FALSE(menuAt.intersects(iconAt)) << where;
        EXPECT_TRUE(bottom ? menuAt.bottom() < iconAt.top() : menuAt.top() > iconAt.bottom()) << where;
        EXPECT_TRUE(screen.contains(menuAt)) << where;

        // Every choice in the menu builds it anew.
        const QString owner =
            desktop.bus.connection().interface()->serviceOwner(QString::fromLatin1(platform::BundleIdentifier));
        const DBusMenuClient served(desktop.bus.connection(), owner, QStringLiteral("/MenuBar"));
        const uint revision = served.revision();

        // Again on the icon, off its centre towards the menu's side; nothing
        // else closed the menu or moved the icon since.
        ASSERT_EQ(desktop.windows.shownSince(0, appTitle, XTrayDesktop::menuHeight), menu)
            << "the menu closed by itself";
        ASSERT_EQ(desktop.windows.dockedSinceAnnounced(appTitle), icon) << "the icon was docked anew";
        const std::size_t clicked = desktop.windows.now();
        xdesktop::click(icon, iconAt.width() / 2 - 4, iconAt.height() / 2 + (bottom ? -4 : 4));
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.windows.hiddenSince(clicked, menu); }, 10000))
            << "the menu stayed";
        // The application answers on the bus after it has dealt with the
        // click: a menu that the click opened anew is on the screen by then.
        EXPECT_EQ(served.revision(), revision) << "the click chose an entry";
        EXPECT_EQ(desktop.windows.shownSince(clicked, appTitle, XTrayDesktop::menuHeight), 0u)
            << "the menu opened again";
        EXPECT_EQ(desktop.app.state(), QProcess::Running) << "the click chose Quit";

        const auto [again, reopened] = desktop.openMenu();
        EXPECT_NE(reopened, 0u) << "no menu the next time";
    }
}
