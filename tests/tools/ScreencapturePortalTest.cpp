// The capture tool in a Wayland session, answered by a stand-in Screenshot
// portal on a private bus; the screens are the offscreen platform's, laid
// out by the test.

#include "ToolSupport.h"

#include "support/FakeDesktop.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The desktop's Screenshot portal: answers each request with `response`
// and, on success, a picture file it writes for the request. kNoResponse
// is a portal whose question to the user went unanswered: it replies to
// the call, then says nothing; kNoReply one that does not even reply.
class ScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    // Takes the portal's object path and well-known service name on the given connection, so that
    // a tool on that bus reaches this object's slots.
    ScreenshotPortal(const QDBusConnection& bus, const QString& pictureFile) : bus_(bus), pictureFile_(pictureFile)
    {
        bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Gives up the name and the object, so that a later portal on the same connection, as each
    // case of a loop makes, can take them again.
    ~ScreenshotPortal() override
    {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    // Neither value is one the cases use as a real answer: 0 is success, 1 cancellation and 2
    // refusal.
    static constexpr uint kNoResponse = 1000;
    static constexpr uint kNoReply = 1001;

    // Saved to the picture file only when response is 0.
    QImage picture;
    uint response = 0;
    // Options of every call in order, for checks on the number of requests and their flags.
    QList<QVariantMap> requests;

public slots:
    // The request path follows the portal's handle convention: the caller's unique name loses its
    // leading colon and has its dots turned into underscores, so ':1.42' with token 't' becomes
    // .../request/1_42/t.
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options)
    {
        requests.append(options);
        const QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        // A delayed reply that is never sent: the returned value is dropped, and the caller waits
        // until its own timeout.
        if (response == kNoReply) {
            setDelayedReply(true);
            return {};
        }
        QVariantMap results;
        // Only success writes the picture and hands back its file URI; every other response sends
        // an empty result map.
        if (response == 0) {
            picture.save(pictureFile_);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(pictureFile_).toString());
        }
        // The answer comes after the call's reply, as from a real portal.
        if (response == kNoResponse)
            return QDBusObjectPath(path);
        // The timer belongs to this object, so a portal destroyed within the 50 ms sends nothing.
        // The response is read when the timer fires, while path and results are copies.
        QTimer::singleShot(50, this, [this, path, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            // Arguments are in the order of the Request interface's Response signal: the code as
            // uint, then the results.
            signal << response << results;
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    QString pictureFile_;
};

using tooltest::ToolRun;

// Each test gets its own output folder, a separate folder for the portal's file and a private
// session bus.
class PortalCapture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    // Screens for the tool as {x, y, width, height, dpr}.
    void layScreens(const QList<QList<double>>& screens)
    {
        // Builds the offscreen platform's configuration, with screens named S0, S1 and so on and
        // fixed DPI values. For {{0, 0, 800, 600, 1}} the text is {"screens": [{"name": "S0", "x":
        // 0, "y": 0, "width": 800, "height": 600, ... "dpr": 1}]}.
        QString json = QStringLiteral("{\"screens\": [");
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const QList<double>& s = screens.at(i);
            json += QStringLiteral("%1{\"name\": \"S%2\", \"x\": %3, \"y\": %4, \"width\": %5, \"height\": %6, "
                                   "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": %7}")
                        .arg(i ? QStringLiteral(", ") : QString())
                        .arg(i)
                        .arg(s.at(0))
                        .arg(s.at(1))
                        .arg(s.at(2))
                        .arg(s.at(3))
                        .arg(s.at(4));
        }
        json += QStringLiteral("]}");
        // Each call overwrites the same file. It is closed, and so written out, when file leaves
        // scope, before any tool run reads it.
        QFile file(dir.filePath(QStringLiteral("screens.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json.toUtf8());
        // This setting is what ties the layout to the tool: capture passes it as QT_QPA_PLATFORM,
        // and without a call to layScreens the plain offscreen platform is used.
        platform = QStringLiteral("offscreen:configfile=") + file.fileName();
    }

    // Runs the tool in a Wayland session on the private bus, serving the
    // bus while it runs.
    ToolRun capture(const QStringList& arguments, const QStringList& env = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DISPLAY is removed and WAYLAND_DISPLAY is set, so the run looks like a Wayland session
        // with no X server named.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Overrides come as NAME=value and are inserted after the defaults, so they replace them.
        // The value keeps any later '=', and 'QT_QPA_PLATFORM=' sets an empty value rather than
        // removing the name.
        for (const QString& setting : env)
            environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.setStandardInputFile(QProcess::nullDevice());
        tool.start(tooltest::helper(QStringLiteral("screencapture")), QStringList{QStringLiteral("-x")} + arguments);
        EXPECT_TRUE(tool.waitForStarted());
        // Waiting through qWaitFor runs this process's event loop, which answers the portal calls
        // and fires the portal's 50 ms timer; a blocking waitForFinished would stall both.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30000));
        // A crash is reported as exit code -1, so it never matches the expected 0 or 1.
        return ToolRun{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
                       tool.readAllStandardError(), 0};
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Kept apart from dir, so the *.png listing of the outputs never sees the portal's picture.
    QTemporaryDir portalDir;
    PrivateBus bus;
    QString platform = QStringLiteral("offscreen");
};

} // namespace

// Expected rectangles are in picture pixels, that is logical geometry times the pixel ratio. At
// scale 2 the second screen's 640,0 640x360 becomes 1280,0 1280x720, and at 1.5 the 800x450 screen
// becomes 1200x675.
TEST_F(PortalCapture, ScreensAreCutFromThePortalPictureAtItsOwnScale)
{
    const struct {
        const char* name;
        QList<QList<double>> screens; // logical geometry and pixel ratio
        QSize picture;
        QList<QRect> expected; // each file, where it lies on the picture
    } cases[] = {
        {"one screen", {{0, 0, 800, 600, 1}}, {800, 600}, {{0, 0, 800, 600}}},
        {"side by side, sizes differ", {{0, 0, 640, 480, 1}, {640, 0, 800, 600, 1}}, {1440, 600},
         {{0, 0, 640, 480}, {640, 0, 800, 600}}},
        {"second screen left of the first", {{300, 0, 400, 300, 1}, {0, 0, 300, 300, 1}}, {700, 300},
         {{300, 0, 400, 300}, {0, 0, 300, 300}}},
        {"scale 2", {{0, 0, 640, 360, 2}, {640, 0, 640, 360, 2}}, {2560, 720},
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}}},
        {"scale 1.5", {{0, 0, 800, 450, 1.5}}, {1200, 675}, {{0, 0, 1200, 675}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layScreens(c.screens);
        ScreenshotPortal portal(bus.connection(), portalDir.filePath(QStringLiteral("portal.png")));
        // A noise picture, so a crop from the wrong place or at the wrong scale is unlikely to
        // match by chance.
        portal.picture = tooltest::noise(c.picture.width(), c.picture.height(), 3);
        QStringList files;
        for (qsizetype i = 0; i < c.expected.size(); ++i)
            files.append(file(QStringLiteral("%1_%2.png").arg(c.name).arg(i)));
        const ToolRun run = capture(files);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_EQ(QImage(files.at(i)).convertToFormat(QImage::Format_RGB32), portal.picture.copy(c.expected.at(i)))
                << i;
        // There is one portal request per run, however many screens: every file is cut from that
        // single picture.
        ASSERT_EQ(portal.requests.size(), 1);
        EXPECT_FALSE(portal.requests.first().value(QStringLiteral("interactive")).toBool());
        // The check requires the portal's picture file to be gone once the run ends.
        EXPECT_FALSE(QFile::exists(portalDir.filePath(QStringLiteral("portal.png")))) << "the portal's file stays";
    }
}

TEST_F(PortalCapture, MainDisplayAndEveryFormatComeFromThePortal)
{
    layScreens({{0, 0, 640, 480, 1}, {640, 0, 320, 240, 1}});
    ScreenshotPortal portal(bus.connection(), portalDir.filePath(QStringLiteral("portal.png")));
    portal.picture = tooltest::noise(960, 480, 8);
    // With -m only the first screen, 640x480 at the origin, is written; the second file name is
    // left unused.
    const ToolRun main = capture({QStringLiteral("-m"), file(QStringLiteral("m1.bmp")), file(QStringLiteral("m2.bmp"))});
    ASSERT_EQ(main.exitCode, 0) << main.err.toStdString();
    EXPECT_EQ(QImage(file(QStringLiteral("m1.bmp"))).convertToFormat(QImage::Format_RGB32),
              portal.picture.copy(0, 0, 640, 480));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("m2.bmp"))));

    // Each format is checked only for a non-empty file, not for its pixels.
    for (const char* format : {"bmp", "gif", "jpg", "jp2", "pdf", "png", "ps", "tif"}) {
        const QString path = file(QStringLiteral("f.") + QLatin1String(format));
        const ToolRun run = capture({QStringLiteral("-t"), QLatin1String(format), path});
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 0) << format;
    }
}

TEST_F(PortalCapture, NoPictureIsNeverASuccess)
{
    // The toolkit warns about a runtime folder others may enter.
    QTemporaryDir openRuntime;
    // Mode 0755 lets group and others read and enter, which draws the toolkit's warning. The
    // refused case that uses this folder still expects only the refusal message on stderr.
    ASSERT_TRUE(QFile::setPermissions(openRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                              | QFile::ExeOther));
    const QString noAnswer = QStringLiteral("the Screenshot portal did not answer: the desktop's request for permission "
                                            "to take screenshots most likely went unanswered or expired");
    // A 300 ms wait for the portal, so the two cases where it stays silent end quickly.
    const QString shortWait = QStringLiteral("FENNROW_SCREENCAPTURE_PORTAL_TIMEOUT_MS=300");
    const struct {
        const char* name;
        bool portal;
        uint response;
        QStringList env;
        QString message;
    } cases[] = {
        {"no portal on the bus", false, 0, {},
         "the Screenshot portal is missing (no org.freedesktop.portal.Desktop on the session bus)"},
        {"cancelled", true, 1, {}, "the screenshot was cancelled at the Screenshot portal"},
        {"the user's permission never given", true, ScreenshotPortal::kNoResponse, {shortWait}, noAnswer},
        {"the portal hangs before its reply", true, ScreenshotPortal::kNoReply, {shortWait}, noAnswer},
        {"refused, the toolkit warning meanwhile", true, 2, {"XDG_RUNTIME_DIR=" + openRuntime.path()},
         "the Screenshot portal refused the screenshot"},
        {"the toolkit ends the tool", true, 0, {"QT_QPA_PLATFORM=bogus"},
         "the GUI toolkit cannot start on the platform bogus (QT_QPA_PLATFORM)"},
        {"the toolkit ends the tool otherwise", true, 0, {"QT_QPA_PLATFORM=offscreen:configfile=/nonexistent/s.json"},
         "the GUI toolkit failed: Could not find platform config file /nonexistent/s.json"},
        {"refused", true, 2, {}, "the Screenshot portal refused the screenshot"},
        {"no session bus", true, 0, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
         "no session bus for the Screenshot portal (DBUS_SESSION_BUS_ADDRESS)"},
        {"no display", true, 0, {"QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=/nonexistent/wayland-0"},
         "no display (the Wayland compositor cannot be reached and DISPLAY is not set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case has no portal object at all; every other case gets a fresh one,
        // unregistered when the pointer is destroyed at the end of the iteration.
        std::unique_ptr<ScreenshotPortal> portal;
        if (c.portal) {
            portal = std::make_unique<ScreenshotPortal>(bus.connection(), portalDir.filePath(QStringLiteral("p.png")));
            portal->picture = tooltest::noise(800, 600, 1);
            portal->response = c.response;
        }
        const ToolRun run = capture({file(QStringLiteral("a.png"))}, c.env);
        // Every failure must give exit code 1, exactly one line on stderr, nothing on stdout and
        // no picture file in the output folder.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QString::fromLocal8Bit(run.err).toStdString(), ("screencapture: " + c.message + '\n').toStdString());
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
    }
}

#include "ScreencapturePortalTest.moc"
