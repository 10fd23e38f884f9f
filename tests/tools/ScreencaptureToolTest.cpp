// The capture tool run for real against an X server, as the application runs it.

#include "ToolSupport.h"

#include "core/App.h"
#include "platform/FolderItem.h"
#include "platform/Shell.h"

#include <QClipboard>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using tooltest::PictureWindow;
using tooltest::ToolRun;
using tooltest::runHelper;

namespace {

// Top-left screen point where the noise picture's window sits; tests crop each capture at this
// point, using the picture's size, and compare pixel for pixel.
const QPoint pictureAt(100, 50);

// Converting to RGB32 means captures read back from any format compare equal to the reference
// picture when their pixels match. A file that cannot be read gives a null image, which then
// compares unequal.
QImage loaded(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// A file that cannot be opened reads as an empty array, so signature checks fail and the log poll
// below keeps waiting.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Runs xdotool to completion and reports only whether it exited with status 0. The overlay polls
// use this status from `search` to tell whether a matching window exists.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Starts the tool without waiting for it.
void startTool(QProcess& tool, const QStringList& arguments)
{
    // With the null device as standard input, any read the tool makes sees end of input at once.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(tooltest::helper(QStringLiteral("screencapture")), arguments);
    // A fatal assertion in a void helper returns only from the helper, so the caller carries on
    // and the failure also shows in its later checks.
    ASSERT_TRUE(tool.waitForStarted());
}

// Waits until the selection overlay is on screen and ready for input.
bool overlayShown()
{
    // Polls every 50 ms for up to 20 seconds. The title pattern is anchored at both ends, so only
    // a window named exactly "Capture selection" matches.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^Capture selection$")})) {
            QTest::qWait(300); // the keyboard grab follows the first exposure
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// The reverse of overlayShown, with a 10-second limit and 20 ms polls. It is true once no visible
// window carries the overlay's title.
bool overlayGone()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^Capture selection$")}))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The parent of process `pid`, or "" once it is gone.
QString parentOf(const QString& pid)
{
    // The kernel's status file for a process that has exited cannot be opened, which yields the
    // empty result.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For a line such as "PPid:\t1234", mid(5) leaves "\t1234" and trimming gives "1234".
        if (line.startsWith("PPid:"))
            return QString::fromLatin1(line.mid(5).trimmed());
    }
    return {};
}

// The processes keeping a capture on the clipboard. A keeper's toolkit may
// start a program (the session bus's autolaunch, when there is no bus); until
// that child has become the program, it bears the keeper's command line, so
// a process whose parent is a keeper is not one.
int clipboardKeepers()
{
    // /proc cmdline holds the arguments separated by NULs, with one after the last. A keeper
    // therefore reads exactly as the helper path, NUL, "--serve-clipboard", NUL, and any extra
    // argument stops the match.
    const QByteArray wanted = tooltest::helper(QStringLiteral("screencapture")).toLocal8Bit() + '\0'
                              + "--serve-clipboard" + '\0';
    QSet<QString> keepers;
    // The listing also holds ".", ".." and non-numeric entries. Their cmdline files either fail to
    // open or differ from the wanted bytes, so they drop out.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == wanted)
            keepers.insert(pid);
    }
    // Only keepers whose parent is not itself a keeper count. With keeper 500 and its child 501
    // still bearing the same command line, the set is {500, 501}. parentOf(501) is 500, which is
    // in the set and adds 0, while 500 adds 1, giving a count of 1.
    int count = 0;
    for (const QString& pid : keepers)
        count += keepers.contains(parentOf(pid)) ? 0 : 1;
    return count;
}

// Takes the clipboard back, which ends the keeper. The server refuses an
// owner whose timestamp is older than the keeper's, so the pointer first
// moves over a window of ours to bring us a fresh server time.
void releaseClipboard()
{
    // Bypassing the window manager places the probe at exactly 0,0 with the size given, so the
    // pointer moves below land on it.
    QWidget probe;
    probe.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    probe.setGeometry(0, 0, 20, 20);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    QElapsedTimer timer;
    timer.start();
    // Repeats until no keeper is left or 10 seconds have passed. The function returns either way,
    // and callers check the count themselves.
    for (int step = 0; clipboardKeepers() > 0 && timer.elapsed() < 10000; ++step) {
        // step % 2 alternates x between 5 and 6, so each round really moves the pointer over the
        // probe instead of leaving it where it was.
        xdotool({QStringLiteral("mousemove"), QString::number(5 + step % 2), QStringLiteral("5")});
        QTest::qWait(50);
        // Claiming the clipboard here is the new ownership that a keeper notices and ends on.
        QGuiApplication::clipboard()->setText(QStringLiteral("test done"));
        QTest::qWait(100);
    }
}

// The keepers once any that lost the clipboard to a newer one have ended
// (they notice the new owner a moment later; another test or program may
// have left one).
int settledClipboardKeepers()
{
    QElapsedTimer timer;
    timer.start();
    int keepers;
    // Waits while more than one keeper is seen, for up to 5 seconds. The returned count can still
    // be above 1 after the time limit, or 0 if none exists.
    while ((keepers = clipboardKeepers()) > 1 && timer.elapsed() < 5000)
        QTest::qWait(50);
    return keepers;
}

QImage clipboardImage()
{
    QTest::qWait(100);
    // Converted to RGB32 like loaded(), so it compares with the reference picture on pixels alone.
    // A clipboard without an image gives a null image here.
    return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
}

// Each test gets a fresh temporary folder for the tool's output and the same 640×480 noise picture
// as its reference.
class ScreencaptureTool : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a stray dot-file the tool leaves behind counts as written.
    QStringList written() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // A keeper a test left serves on until it notices a new owner: the next
    // test starts with none.
    void TearDown() override
    {
        // The probe window and the pointer moves happen only when a keeper is actually found.
        if (clipboardKeepers() > 0)
            releaseClipboard();
    }

    QTemporaryDir dir;
    const QImage picture = tooltest::noise(640, 480, 11);
};

} // namespace

// PNG and BMP are lossless, so the crop at pictureAt must equal the reference exactly. The tests
// assume a 1920×1080 X screen.
TEST_F(ScreencaptureTool, KnownPictureComesBackPixelExactInPngAndBmp)
{
    PictureWindow window(picture, pictureAt);
    for (const QString& format : {QStringLiteral("png"), QStringLiteral("bmp")}) {
        const QString path = file(QStringLiteral("shot.") + format);
        const ToolRun run = runHelper(QStringLiteral("screencapture"), {QStringLiteral("-x"), QStringLiteral("-t"), format, path});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // A successful capture prints nothing on either stream.
        EXPECT_TRUE(run.out.isEmpty() && run.err.isEmpty());
        const QImage shot = loaded(path);
        ASSERT_EQ(shot.size(), QSize(1920, 1080)) << format.toStdString();
        EXPECT_EQ(shot.copy(QRect(pictureAt, picture.size())), picture) << format.toStdString();
    }
}

TEST_F(ScreencaptureTool, EveryFormatIsWrittenInThatFormat)
{
    // Pairs each -t option with the bytes the written file must begin with. Options are given in
    // mixed case while file names are always lower case; for example "JPG" writes shot.jpg.
    const struct {
        const char* option;
        QByteArray signature;
    } formats[] = {
        {"BMP", "BM"},
        {"gif", "GIF89a"},
        {"JPG", "\xff\xd8\xff"},
        {"jp2", QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12)},
        {"PDF", "%PDF-"},
        {"png", "\x89PNG\r\n\x1a\n"},
        {"PS", "%!PS-Adobe-3.0"},
        {"tif", QByteArray("II*\0", 4)},
    };
    PictureWindow window(picture, pictureAt);
    for (const auto& format : formats) {
        const QString path = file(QStringLiteral("shot.") + QString::fromLatin1(format.option).toLower());
        const ToolRun run = runHelper(QStringLiteral("screencapture"),
                                  {QStringLiteral("-x"), QStringLiteral("-t"), QLatin1String(format.option), path});
        ASSERT_EQ(run.exitCode, 0) << format.option << ": " << run.err.toStdString();
        // Only the leading bytes are checked here. The size check below covers the formats that
        // QImage can load back.
        EXPECT_TRUE(contents(path).startsWith(format.signature)) << format.option;
    }
    // Those a common reader opens come back at the screen's size.
    for (const char* readable : {"shot.bmp", "shot.gif", "shot.jpg", "shot.png", "shot.tif"})
        EXPECT_EQ(QImage(file(QLatin1String(readable))).size(), QSize(1920, 1080)) << readable;
}

// The timer starts after the tool has started, so the measured time is a little shorter than the
// tool's own 2-second delay, which is why 1900 ms is required rather than 2000.
TEST_F(ScreencaptureTool, DelayWaitsBeforeTheCapture)
{
    QProcess tool;
    startTool(tool, {QStringLiteral("-x"), QStringLiteral("-T"), QStringLiteral("2"), file(QStringLiteral("late.png"))});
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(800);
    // Shown 800 ms into the delay, so the picture appears in the file only if the capture is taken
    // after the wait.
    PictureWindow window(picture, pictureAt); // shown only after the tool started
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(loaded(file(QStringLiteral("late.png"))).copy(QRect(pictureAt, picture.size())), picture);
}

TEST_F(ScreencaptureTool, PlainCaptureLoadsNoGuiToolkitNorBus)
{
    // Their start-up would cost every capture; only the selection, the
    // clipboard and the portal need them. The loader names every library
    // it maps, linked or opened later, for the whole run.
    const QStringList cases[] = {
        {QStringLiteral("-x"), file(QStringLiteral("plain.png"))},
        {QStringLiteral("-x"), QStringLiteral("-C"), QStringLiteral("-t"), QStringLiteral("jpg"), file(QStringLiteral("cursor.jpg"))},
    };
    // Covers a plain PNG capture and a JPEG capture with -C.
    for (const QStringList& arguments : cases) {
        // The loader's lines are library output: the debug switch lets them through.
        const ToolRun run = runHelper(QStringLiteral("screencapture"), arguments,
                                      {QStringLiteral("LD_DEBUG=files"), QStringLiteral("FENNROW_SCREENCAPTURE_DEBUG=1")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Finding the Qt core and xcb libraries proves the loader's lines reached stderr, so
        // missing names below mean those libraries were truly not loaded.
        EXPECT_TRUE(run.err.contains("libQt6Core") && run.err.contains("libxcb")) << "the loader said nothing";
        // Any mention of these names in the loader's output, for either case, fails the test.
        for (const char* library : {"libQt6Gui", "libQt6DBus", "libQt6Widgets", "screencapture-desktop"})
            EXPECT_FALSE(run.err.contains(library)) << library << " with " << arguments.join(' ').toStdString();
    }
}

TEST_F(ScreencaptureTool, FailuresExitWithOneLineAndLeaveNothing)
{
    // An empty regular file. Paths beneath it must fail like a missing folder, and it must stay
    // the only entry in the folder after every case.
    QFile plain(file(QStringLiteral("plain")));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    const struct {
        QStringList arguments;
        QStringList env;
        QString message;
    } cases[] = {
        {{"-z", file("a.png")}, {}, "unknown option -z"},
        {{"-t", "webp", file("a.png")}, {}, "unknown format webp"},
        {{"-x"}, {}, "no file given (name one, or use -c)"},
        {{"-x", file("no/a.png")}, {}, "cannot write " + file("no/a.png") + ": no such folder"},
        {{"-x", file("plain/a.png")}, {}, "cannot write " + file("plain/a.png") + ": no such folder"},
        {{"-x", dir.path()}, {}, "cannot write " + dir.path() + ": it is a folder"},
        {{"-x", file("a.png"), file("no/b.png")}, {}, "cannot write " + file("no/b.png") + ": no such folder"},
        {{"-x", file("a.png")}, {"DISPLAY="}, "no display (DISPLAY is not set)"},
        {{"-x", file("a.png")}, {"DISPLAY=:987"}, "cannot open display :987"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runHelper(QStringLiteral("screencapture"), c.arguments, c.env);
        EXPECT_EQ(run.exitCode, 1) << c.message.toStdString();
        // The whole of stderr must be this one line, prefix and newline included.
        EXPECT_EQ(QString::fromLocal8Bit(run.err), QStringLiteral("screencapture: ") + c.message + QLatin1Char('\n'));
        EXPECT_TRUE(run.out.isEmpty());
        // After every failing case, including ones whose first target was valid, the folder must
        // hold only the file made above.
        EXPECT_EQ(written(), QStringList{QStringLiteral("plain")}) << c.message.toStdString();
    }
}

TEST_F(ScreencaptureTool, HelpDescribesTheOptions)
{
    const ToolRun run = runHelper(QStringLiteral("screencapture"), {QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    // Each option must appear after two blanks and be followed by a blank, as a first column such
    // as "  -c ", or after a comma, as an alternative name such as ", -C". The multi-word entries
    // such as "-T N" must appear whole.
    for (const char* option : {"-c", "-C", "-i", "-m", "-M", "-x", "-P", "-w", "-o", "-a", "-S", "-T N", "-t FORMAT", "-d"})
        EXPECT_TRUE(run.out.contains(QByteArray("  ") + option + ' ') || run.out.contains(QByteArray(", ") + option))
            << option;
}

// With -c no file is written. Exactly one keeper must outlive the tool and serve the full-screen
// capture, and it must go away once the clipboard is taken back.
TEST_F(ScreencaptureTool, ClipboardKeepsTheCaptureAfterTheToolHasEnded)
{
    PictureWindow window(picture, pictureAt);
    const ToolRun run = runHelper(QStringLiteral("screencapture"), {QStringLiteral("-c"), QStringLiteral("-x")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(written().isEmpty());
    // The count is settled first because a keeper left over from earlier may still be on its way
    // out.
    EXPECT_EQ(settledClipboardKeepers(), 1);

    const QImage pasted = clipboardImage();
    ASSERT_EQ(pasted.size(), QSize(1920, 1080));
    EXPECT_EQ(pasted.copy(QRect(pictureAt, picture.size())), picture);

    releaseClipboard();
    EXPECT_EQ(clipboardKeepers(), 0); // it ends once something else owns the clipboard
}

TEST_F(ScreencaptureTool, EachClipboardCaptureEndsThePreviousKeeper)
{
    PictureWindow window(picture, pictureAt);
    // Twenty captures in a row, each one taking the clipboard from the one before.
    for (int i = 0; i < 20; ++i) {
        const ToolRun run = runHelper(QStringLiteral("screencapture"), {QStringLiteral("-c"), QStringLiteral("-x")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_EQ(settledClipboardKeepers(), 1);
    EXPECT_EQ(clipboardImage().copy(QRect(pictureAt, picture.size())), picture); // the last one serves
    releaseClipboard();
    EXPECT_EQ(clipboardKeepers(), 0);
}

TEST_F(ScreencaptureTool, DraggedRectangleIsCapturedFromTheFrozenScreen)
{
    PictureWindow window(picture, pictureAt);
    QProcess tool;
    startTool(tool, {QStringLiteral("-i"), QStringLiteral("-x"), file(QStringLiteral("area.png"))});
    ASSERT_TRUE(overlayShown());
    window.hide(); // the overlay shows the screen as it was
    // The intermediate move gives the overlay a motion with the button held before the release.
    ASSERT_TRUE(xdotool({"mousemove", "150", "100", "mousedown", "1", "mousemove", "250", "180", "mousemove", "350",
                         "250", "mouseup", "1"}));
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(loaded(file(QStringLiteral("area.png"))), picture.copy(50, 50, 200, 150));
}

TEST_F(ScreencaptureTool, DraggedScreenPixelsAreTheFileWhateverTheToolkitScale)
{
    // The drag is in screen pixels; the file holds exactly those, at full
    // resolution, however the toolkit scales the overlay.
    const QImage large = tooltest::noise(1400, 1000, 17);
    // The 1400×1000 picture at (100,50) reaches (1500,1050), which stays inside the 1920×1080
    // screen, so every dragged pixel is picture.
    PictureWindow window(large, pictureAt);
    const struct {
        const char* name;
        QStringList env;
        QByteArray resources; // for the X resource database
    } cases[] = {
        {"no scaling", {}, {}},
        {"QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR=2"}, {}},
        {"QT_SCREEN_SCALE_FACTORS=2", {"QT_SCREEN_SCALE_FACTORS=2"}, {}},
        {"QT_SCALE_FACTOR=1.5", {"QT_SCALE_FACTOR=1.5"}, {}},
        {"QT_SCREEN_SCALE_FACTORS=1.25", {"QT_SCREEN_SCALE_FACTORS=1.25"}, {}},
        {"Xft.dpi 192", {"QT_AUTO_SCREEN_SCALE_FACTOR=1"}, "Xft.dpi: 192\n"},
        {"Xft.dpi 144 and QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR=2"}, "Xft.dpi: 144\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The resources are merged into the server's database before the tool starts, and are
        // removed after it finishes so the next case starts without them.
        if (!c.resources.isEmpty()) {
            QProcess xrdb;
            xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
            xrdb.write(c.resources);
            xrdb.closeWriteChannel();
            ASSERT_TRUE(xrdb.waitForFinished(10000));
        }
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : c.env)
            environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        tool.setProcessEnvironment(environment);
        const QString path = file(QStringLiteral("scaled.png"));
        // Every case writes the same name, so the previous case's file is deleted first.
        QFile::remove(path);
        startTool(tool, {QStringLiteral("-i"), QStringLiteral("-x"), path});
        ASSERT_TRUE(overlayShown());
        // The drag runs from (150,100) to (1150,900), so relative to the picture the expected area
        // is 1000×800 starting at (50,50), whatever the scale.
        ASSERT_TRUE(xdotool({"mousemove", "150", "100", "mousedown", "1", "mousemove", "650", "500", "mousemove", "1150",
                             "900", "mouseup", "1"}));
        ASSERT_TRUE(tool.waitForFinished(10000));
        if (!c.resources.isEmpty())
            QProcess::execute(QStringLiteral("xrdb"), {QStringLiteral("-remove")});
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QImage shot = loaded(path);
        EXPECT_EQ(shot.size(), QSize(1000, 800));
        EXPECT_EQ(shot, large.copy(50, 50, 1000, 800));
        // The picture is drawn anew where the overlay was before the next.
        QTest::qWait(200);
        window.repaint();
        QTest::qWait(200);
    }
}

// Escape is pressed while the button is still held. The tool must exit with 1, print nothing and
// write no file.
TEST_F(ScreencaptureTool, EscapeCancelsWithoutAWord)
{
    QProcess tool;
    startTool(tool, {QStringLiteral("-i"), QStringLiteral("-x"), file(QStringLiteral("area.png"))});
    ASSERT_TRUE(overlayShown());
    ASSERT_TRUE(xdotool({"mousemove", "150", "100", "mousedown", "1", "mousemove", "300", "200", "key", "Escape"}));
    ASSERT_TRUE(tool.waitForFinished(10000));
    // Releases the button xdotool left pressed, so later tests do not start mid-drag.
    xdotool({"mouseup", "1"});
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().isEmpty());
    EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(ScreencaptureTool, CtrlHeldWhileFinishingCopiesToTheClipboard)
{
    PictureWindow window(picture, pictureAt);
    QProcess tool;
    startTool(tool, {QStringLiteral("-i"), QStringLiteral("-x"), file(QStringLiteral("area.png"))});
    ASSERT_TRUE(overlayShown());
    // Ctrl goes down before the button comes up and is released afterwards, so it is held at the
    // moment the selection finishes.
    ASSERT_TRUE(xdotool({"mousemove", "150", "100", "mousedown", "1", "mousemove", "350", "250", "keydown", "ctrl",
                         "mouseup", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_TRUE(written().isEmpty());
    // The same 200×150 area as the plain drag, read from the clipboard instead of a file.
    EXPECT_EQ(clipboardImage(), picture.copy(50, 50, 200, 150));
    releaseClipboard();
}

TEST_F(ScreencaptureTool, SpaceSwitchesToPickingAWindow)
{
    PictureWindow window(picture, pictureAt);
    QProcess tool;
    startTool(tool, {QStringLiteral("-i"), QStringLiteral("-x"), file(QStringLiteral("window.png"))});
    ASSERT_TRUE(overlayShown());
    // The point (300,200) lies inside the picture window, which spans (100,50) to (740,530), so
    // the file must hold that whole window.
    ASSERT_TRUE(xdotool({"key", "space", "mousemove", "300", "200", "click", "1"}));
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(loaded(file(QStringLiteral("window.png"))), picture);
}

TEST_F(ScreencaptureTool, WindowOptionPicksTheWindowUnderThePointer)
{
    PictureWindow window(picture, pictureAt);
    const QImage small = tooltest::noise(120, 90, 5);
    // The small window spans (600,400) to (720,490), which overlaps the first window's lower-right
    // area, and the click at (650,450) falls inside it.
    PictureWindow above(small, QPoint(600, 400)); // over the first one's corner
    for (const QString& option : {QStringLiteral("-w"), QStringLiteral("-wS")}) {
        QProcess tool;
        const QString path = file(option + QStringLiteral(".png"));
        startTool(tool, {option, QStringLiteral("-x"), path});
        ASSERT_TRUE(overlayShown());
        ASSERT_TRUE(xdotool({"key", "space", "mousemove", "650", "450", "click", "1"})); // Space is no switch here
        ASSERT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), 0);
        // Both -w and -wS must pick only the top window under the pointer.
        EXPECT_EQ(loaded(path), small) << option.toStdString();
        // The overlay's window leaves its dimmed pixels on the root until the
        // windows under it repaint; the next run would freeze those.
        ASSERT_TRUE(overlayGone());
        window.repaint();
        above.repaint();
        QTest::qWait(50);
    }
}

TEST_F(ScreencaptureTool, CursorIsDrawnOnlyWhenAskedFor)
{
    const QImage white(400, 400, QImage::Format_RGB32);
    QImage blank = white;
    blank.fill(Qt::white);
    // The 400×400 white window at (300,300) covers the checked area around the pointer, so without
    // a cursor that area is plain white.
    PictureWindow window(blank, QPoint(300, 300));
    ASSERT_TRUE(xdotool({"mousemove", "500", "500"}));
    QTest::qWait(100);
    ASSERT_EQ(runHelper(QStringLiteral("screencapture"), {"-x", file("plain.png")}).exitCode, 0);
    ASSERT_EQ(runHelper(QStringLiteral("screencapture"), {"-x", "-C", file("cursor.png")}).exitCode, 0);
    // A 60×60 area centred on the pointer at (500,500).
    const QRect aroundPointer(470, 470, 60, 60);
    EXPECT_EQ(loaded(file("plain.png")).copy(aroundPointer), blank.copy(0, 0, 60, 60));
    // With -C, something must be drawn over the white there, but what exactly is not checked.
    EXPECT_NE(loaded(file("cursor.png")).copy(aroundPointer), blank.copy(0, 0, 60, 60));
}

TEST_F(ScreencaptureTool, OpensTheCaptureInTheViewerOrANewMail)
{
    // Stand-ins for the desktop's handlers record how they were asked.
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("log"));
    for (const QString& name : {QStringLiteral("xdg-open"), QStringLiteral("xdg-email")}) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each script appends its own name and all of its arguments as one line to the log. The
        // log path is single-quoted so the shell passes it through whole.
        script.write(("#!/bin/sh\necho " + name.toUtf8() + " \"$@\" >> '" + log.toUtf8() + "'\n"));
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // The script folder comes first on PATH, so these scripts are found before any real handlers.
    const QStringList env{QStringLiteral("PATH=") + bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")};
    ASSERT_EQ(runHelper(QStringLiteral("screencapture"), {"-x", "-P", file("view.png")}, env).exitCode, 0);
    ASSERT_EQ(runHelper(QStringLiteral("screencapture"), {"-x", "-M", file("mail.png")}, env).exitCode, 0);

    QElapsedTimer timer;
    timer.start();
    // The hand-offs may write after the tool has exited, so the test waits for two log lines,
    // giving up after 10 seconds.
    while (contents(log).count('\n') < 2 && timer.elapsed() < 10000)
        QTest::qWait(50);
    const QByteArray calls = contents(log);
    EXPECT_TRUE(calls.contains("xdg-open file://" + file("view.png").toUtf8() + "\n")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("xdg-email --attach " + file("mail.png").toUtf8() + "\n")) << calls.toStdString();
    // The viewer hand-off does not stop the capture itself from being written at full screen size.
    EXPECT_EQ(QImage(file("view.png")).size(), QSize(1920, 1080));
}

TEST_F(ScreencaptureTool, AHandOffThatFailsIsAFailure)
{
    // xdg-email and xdg-open are there but find no program (status 3).
    QTemporaryDir bin;
    for (const QString& name : {QStringLiteral("xdg-open"), QStringLiteral("xdg-email")}) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each script reports on stderr and exits with status 3, and the tool must turn this into
        // its own one-line message.
        script.write("#!/bin/sh\necho \"no method available\" >&2\nexit 3\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QStringList env{QStringLiteral("PATH=") + bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")};
    const struct {
        const char* option;
        QString message;
    } cases[] = {
        {"-M", "cannot open a new mail: xdg-email found no program to hand the capture to"},
        {"-P", "cannot open the capture: xdg-open found no program to hand the capture to"},
    };
    for (const auto& c : cases) {
        // A file of its own per case: the tool never replaces one.
        const QString target = file(QStringLiteral("hand-off%1.png").arg(QLatin1String(c.option)));
        const ToolRun run = runHelper(QStringLiteral("screencapture"), {"-x", QLatin1String(c.option), target}, env);
        // A failed hand-off makes the whole run exit with 1, even though the capture was taken.
        EXPECT_EQ(run.exitCode, 1) << c.option;
        EXPECT_EQ(QString::fromLocal8Bit(run.err), QStringLiteral("screencapture: ") + c.message + QLatin1Char('\n'));
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(ScreencaptureTool, ApplicationCaptureCommandWritesAScreenshot)
{
    // The command line the capture builds: tool, option string as the
    // start-up leaves it, a blank, the shell-form path; the Helpers folder
    // comes first on the command's PATH.
    App::instance().setExecutableFile(
        platform::FolderItem(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture")));
    PictureWindow window(picture, pictureAt);
    // The folder name contains blanks, so the file appears there only if the shell-form path
    // carries them through the shell intact.
    QDir(dir.path()).mkdir(QStringLiteral("Fennrow Screen Capture"));
    const platform::FolderItem shot =
        platform::FolderItem(file(QStringLiteral("Fennrow Screen Capture"))).Child(QStringLiteral("FennrowScr_1.png"));
    const platform::ShellResult result =
        platform::runShell(QStringLiteral("screencapture -d -x  -t PNG  ") + QStringLiteral(" ") + shot.ShellPath());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The crop at pictureAt must match the reference picture.
    EXPECT_EQ(loaded(shot.NativePath()).copy(QRect(pictureAt, picture.size())), picture);
}
