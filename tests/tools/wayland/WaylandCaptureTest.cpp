// The capture tool on a real Wayland desktop: headless sway with XWayland
// and the desktop portal, started by session.sh (ctest label "wayland").

#include "tools/ToolSupport.h"

#include "support/FakeDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPortalFile = QStringLiteral("/tmp/out.png"); // where the wlr back end writes

// Same "NAME=" removal rule as runHelper. section() keeps everything after the first '=', so a
// value may itself contain '='.
QProcessEnvironment environmentWith(const QStringList& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed before the settings are applied, so a caller can still set it, as PictureClient
    // does.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tool's own choice
    for (const QString& setting : env) {
        const QString key = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (value.isEmpty())
            environment.remove(key);
        else
            environment.insert(key, value);
    }
    return environment;
}

// Waits at most 10 s and returns only standard output; callers that need a result parse it.
QByteArray swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// A known picture full-screen on one output, from a native Wayland or an X
// client.
class PictureClient {
public:
    // Waits up to 20 s for the client's "ready W H" line. Without one, size_ stays invalid and
    // shown() is false.
    PictureClient(const QString& platform, quint32 pattern, int screen = 0) : pattern_(pattern)
    {
        process_.setProcessEnvironment(environmentWith({QStringLiteral("QT_QPA_PLATFORM=") + platform}));
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(FENNROW_WAYLAND_FIXTURES "/picture-client"),
                       {QString::number(pattern), QString::number(screen)});
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && timer.elapsed() < 20000)
            process_.waitForReadyRead(200);
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() == 3 && words.first() == "ready")
            size_ = QSize(words.at(1).toInt(), words.at(2).toInt());
    }
    // Ends the client so the next case starts on a screen without it.
    ~PictureClient()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool shown() const { return size_.isValid(); }
    // Recomputes the client's picture from the same pattern and pixel size, so equality with a
    // capture means every pixel matched.
    QImage picture() const { return tooltest::noise(size_.width(), size_.height(), pattern_); }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    quint32 pattern_;
    QSize size_;
};

class WaylandDesktop : public ::testing::Test {
protected:
    // Other tests change the scale and add outputs, so each test starts from one 1280x720 output
    // at scale 1. Removing the portal file first means TearDown sees only a file this test left.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("FENNROW_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs the desktop of tests/tools/wayland/session.sh";
        swaymsg({QStringLiteral("output HEADLESS-1 mode 1280x720 position 0 0 scale 1")});
        QFile::remove(kPortalFile);
    }

    // Restores scale 1 even after a failed test, and fails the test if the portal's picture file
    // remains.
    void TearDown() override
    {
        swaymsg({QStringLiteral("output HEADLESS-1 scale 1")});
        if (!QFile::exists(kPortalFile))
            return;
        ADD_FAILURE() << "the portal's picture file was left behind";
        QFile::remove(kPortalFile);
    }

    // Every run passes -x. milliseconds is left at 0.
    tooltest::ToolRun capture(const QStringList& arguments, const QStringList& env = {})
    {
        QProcess tool;
        tool.setProcessEnvironment(environmentWith(env));
        tool.setStandardInputFile(QProcess::nullDevice());
        tool.start(tooltest::helper(QStringLiteral("screencapture")), QStringList{QStringLiteral("-x")} + arguments);
        tool.waitForFinished(60000);
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
                tool.readAllStandardError(), 0};
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// Converted to RGB32, the format of the noise pictures, so the two compare equal when their pixels
// match.
QImage loaded(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Whether a window of the tool's overlay is on an output.
bool overlayShown()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).contains("\"Capture selection\"")) {
            QTest::qWait(500);
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

// The active outputs' geometries by name, in compositor units.
QMap<QString, QRect> outputs()
{
    QMap<QString, QRect> result;
    // Inactive outputs are skipped, so a disabled output adds nothing to the layout.
    const QJsonArray list = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
    for (const QJsonValue& value : list) {
        const QJsonObject output = value.toObject();
        const QJsonObject rect = output.value(QStringLiteral("rect")).toObject();
        if (output.value(QStringLiteral("active")).toBool())
            result.insert(output.value(QStringLiteral("name")).toString(),
                          QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                                rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()));
    }
    return result;
}

// Drags the pointer from `from` to `to` on the first output.
bool drag(const QPoint& from, const QPoint& to)
{
    QRect layout;
    for (const QRect& output : outputs())
        layout = layout.united(output);
    const QPoint origin = outputs().value(QStringLiteral("HEADLESS-1")).topLeft() - layout.topLeft();
    auto at = [&](const QPoint& point) {
        return QStringList{QStringLiteral("move"), QString::number(origin.x() + point.x()),
                           QString::number(origin.y() + point.y())};
    };
    const QStringList commands = QStringList{QString::number(layout.width()), QString::number(layout.height())} + at(from)
                                 + QStringList{QStringLiteral("down")} + at((from + to) / 2) + at(to)
                                 + QStringList{QStringLiteral("up")};
    return QProcess::execute(QStringLiteral(FENNROW_WAYLAND_FIXTURES "/virtual-pointer"), commands) == 0;
}

} // namespace

// Each case uses a new pattern (21, 22, 23), so one capture cannot pass for another.
TEST_F(WaylandDesktop, NativeAndXClientsAreInTheFileExactly)
{
    const struct {
        const char* name;
        const char* platform;
        QStringList env;
    } cases[] = {
        {"native Wayland client", "wayland", {}},
        {"X client", "xcb", {}},
        // Started where only DISPLAY says where to go: the X server is
        // XWayland, whose root would be black, so the portal still takes it.
        {"X client, tool without WAYLAND_DISPLAY", "xcb", {"WAYLAND_DISPLAY=", "XDG_SESSION_TYPE="}},
    };
    // Each case must also leave no portal file behind.
    quint32 pattern = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureClient client(QLatin1String(c.platform), ++pattern);
        ASSERT_TRUE(client.shown()) << client.errors().toStdString();
        const QString path = file(QStringLiteral("shot%1.png").arg(pattern));
        const tooltest::ToolRun run = capture({path}, c.env);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_EQ(loaded(path), client.picture());
        EXPECT_FALSE(QFile::exists(kPortalFile));
    }
}

TEST_F(WaylandDesktop, OneFilePerOutput)
{
    const QStringList before = outputs().keys();
    // Adds a headless output and finds its name as the one not present before.
    swaymsg({QStringLiteral("create_output")});
    QString second;
    for (const QString& name : outputs().keys()) {
        if (!before.contains(name))
            second = name;
    }
    ASSERT_FALSE(second.isEmpty());
    // Puts the second output to the right of HEADLESS-1.
    swaymsg({QStringLiteral("output %1 mode 800x600 position 1280 0 scale 1").arg(second)});
    swaymsg({QStringLiteral("focus output HEADLESS-1")});
    QTest::qWait(500);
    {
        PictureClient client(QStringLiteral("wayland"), 40, 0);
        ASSERT_TRUE(client.shown()) << client.errors().toStdString();
        // Two file names give one file per output: the first must be the picture on HEADLESS-1,
        // and the second must have the second output's 800x600 size.
        const tooltest::ToolRun run = capture({file(QStringLiteral("a.png")), file(QStringLiteral("b.png"))});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(loaded(file(QStringLiteral("a.png"))), client.picture());
        EXPECT_EQ(QImage(file(QStringLiteral("b.png"))).size(), QSize(800, 600));

        // With -m only the main output is written, so the second name must not exist.
        const tooltest::ToolRun main = capture({QStringLiteral("-m"), file(QStringLiteral("m1.png")), file(QStringLiteral("m2.png"))});
        EXPECT_EQ(main.exitCode, 0) << main.err.toStdString();
        EXPECT_EQ(loaded(file(QStringLiteral("m1.png"))), client.picture());
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("m2.png"))));
    }
    // The added output is disabled afterwards, which keeps it out of outputs() in later tests.
    swaymsg({QStringLiteral("output %1 disable").arg(second)});
}

// At every scale the output has 1280x720 pixels and the drag covers the same 1000x600 pixels at
// 100,80. At scale 1.25, for example, the output is 1024x576 units, and the drag from 80,64 to
// 880,544 becomes 100,80 to 1100,680 in pixels.
TEST_F(WaylandDesktop, DraggedRectangleIsTheSelectedScreenPixelsAtEveryScale)
{
    const struct {
        const char* scale;
        QSize output;        // in compositor units
        QRect drag;          // in compositor units
        QRect screenPixels;  // what the file holds
    } cases[] = {
        {"1", {1280, 720}, {QPoint(100, 80), QPoint(1100, 680)}, {100, 80, 1000, 600}},
        {"2", {640, 360}, {QPoint(50, 40), QPoint(550, 340)}, {100, 80, 1000, 600}},
        {"1.25", {1024, 576}, {QPoint(80, 64), QPoint(880, 544)}, {100, 80, 1000, 600}},
    };
    quint32 pattern = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("scale ") + c.scale);
        swaymsg({QStringLiteral("output HEADLESS-1 scale ") + QLatin1String(c.scale)});
        QTest::qWait(300);
        PictureClient client(QStringLiteral("wayland"), ++pattern);
        ASSERT_TRUE(client.shown()) << client.errors().toStdString();
        // The toolkit draws one picture pixel per screen pixel at whole
        // scales only; at others the screen as the compositor shows it is
        // the reference.
        QProcess grim;
        // grim writes HEADLESS-1 as PNG to standard output; the expected file is a part of this
        // image.
        grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), QStringLiteral("HEADLESS-1"), QStringLiteral("-")});
        ASSERT_TRUE(grim.waitForFinished(10000));
        const QImage screen = QImage::fromData(grim.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), QSize(1280, 720));
        // The client's picture matches the screen only when its size is the full pixel size.
        if (client.picture().size() == screen.size()) {
            ASSERT_EQ(screen, client.picture());
        }

        QProcess tool;
        tool.setProcessEnvironment(environmentWith({}));
        tool.setStandardInputFile(QProcess::nullDevice());
        const QString path = file(QStringLiteral("area%1.png").arg(pattern));
        tool.start(tooltest::helper(QStringLiteral("screencapture")), {QStringLiteral("-i"), QStringLiteral("-x"), path});
        ASSERT_TRUE(overlayShown()) << tool.readAllStandardError().toStdString();
        // Confirms the scale has taken effect before the drag positions are used.
        ASSERT_EQ(outputs().value(QStringLiteral("HEADLESS-1")).size(), c.output);
        // QRect(QPoint, QPoint).bottomRight() is the second point given, so the drag ends exactly
        // there.
        ASSERT_TRUE(drag(c.drag.topLeft(), c.drag.bottomRight()));
        ASSERT_TRUE(tool.waitForFinished(20000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_EQ(loaded(path), screen.copy(c.screenPixels));
    }
}

TEST_F(WaylandDesktop, ClipboardReachesNativePrograms)
{
    PictureClient client(QStringLiteral("wayland"), 70);
    ASSERT_TRUE(client.shown()) << client.errors().toStdString();
    // -c puts the capture on the clipboard instead of in a file.
    const tooltest::ToolRun run = capture({QStringLiteral("-c")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // What a native program pastes.
    QProcess paste;
    // wl-paste asks for image/png; the decoded image must be the client's picture.
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("image/png")});
    ASSERT_TRUE(paste.waitForFinished(10000));
    EXPECT_EQ(QImage::fromData(paste.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32), client.picture());
}

TEST_F(WaylandDesktop, AFailingMailHandOffIsAFailure)
{
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // An xdg-email that exits 3, put first on PATH below, so the tool finds it before any real
    // one.
    script.write("#!/bin/sh\nexit 3\n"); // no mail program
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QString path = QStringLiteral("PATH=") + bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH");
    // The application shows the tool's output: what the toolkit and the
    // Wayland library say on the way stays out of it.
    const struct {
        const char* name;
        QStringList env;
    } cases[] = {
        {"quiet libraries", {path}},
        {"the toolkit's messages on", {path, "QT_LOGGING_RULES=qt.*=true"}},
#if !defined(__SANITIZE_ADDRESS__) // a sanitizer build keeps the standard error for its reports
        {"the Wayland library's protocol trace on", {path, "WAYLAND_DEBUG=1"}},
#endif
    };
    // With library logging off or on, standard error must hold only the tool's one line and
    // standard output nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tooltest::ToolRun run = capture({QStringLiteral("-M"), file(QStringLiteral("mail.png"))}, c.env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.toStdString(),
                  "screencapture: cannot open a new mail: xdg-email found no program to hand the capture to\n");
        EXPECT_EQ(run.out.toStdString(), "");
        // Removed so the next case starts with no file from this one.
        QFile::remove(file(QStringLiteral("mail.png")));
    }
}

TEST_F(WaylandDesktop, WithoutThePortalTheToolSaysSo)
{
    // With DBUS_SESSION_BUS_ADDRESS pointed at this empty bus, the tool finds no portal.
    PrivateBus empty; // a session bus on which nothing offers screenshots
    ASSERT_TRUE(empty.isRunning());
    const tooltest::ToolRun run =
        capture({file(QStringLiteral("a.png"))}, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + empty.address()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "screencapture: the Screenshot portal is missing (no org.freedesktop.portal.Desktop on the "
                       "session bus)\n");
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("a.png"))));
}
