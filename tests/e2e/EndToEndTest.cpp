// Starts the built bundle as a user would, under the X server and a session
// bus of the test's own on which the test plays the desktop, and walks the
// application's main road through the desktop's own protocols.

#include "FakeDesktop.h"
#include "XDesktop.h"

#include "support/TempHome.h"

#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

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

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(QFile::exists(bundleExecutable));
        xdesktop::paintRoot(QStringLiteral("#3366cc"));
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.remove(QStringLiteral("FENNROW_SCREENCAPTURE"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(bundleExecutable, {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    // The menu of the status item registered last, once one is registered.
    DBusMenuClient waitForTray(qsizetype registrations = 1)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.items.size() >= registrations; }, 20000))
            << "no status item registered with the tray";
        const QString owner = watcher.owners.isEmpty() ? QString() : watcher.owners.last();
        return DBusMenuClient(connection, owner, QStringLiteral("/MenuBar"));
    }

    // Chooses the entry with that label in the current menu and waits for the
    // menu that the action builds anew.
    DBusMenuClient choose(const QString& label, bool rebuilds = true)
    {
        const DBusMenuClient menu = waitForTray(watcher.items.size());
        const DBusMenuEntry root = menu.layout();
        const DBusMenuEntry* entry = findEntry(root, label);
        EXPECT_NE(entry, nullptr) << "no entry " << label.toStdString();
        if (!entry)
            return menu;
        const qsizetype before = watcher.items.size();
        EXPECT_TRUE(menu.click(entry->id));
        if (!rebuilds)
            return menu;
        return waitForTray(before + 1);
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
                           "Privacy Policy", "@Tamrix News", "More apps from @Tamrix", "-", "Product information",
                           "Check for update", "Feature Request", "Report Problem", "-", "Preferences", "About ",
                           "-", "Quit application"}));
    EXPECT_EQ(checked(root), (QStringList{"Interactive", "PNG"}));
    EXPECT_TRUE(QFileInfo(captureFolder()).isDir());

    // Interactive selection off, then a capture of the whole screen.
    menu = choose(QStringLiteral("Interactive"));
    EXPECT_EQ(checked(menu.layout()), QStringList{"PNG"});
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
    keep(xdesktop::grab(preferences), QStringLiteral("preferences"));
    // (continued as the windows land)
}
