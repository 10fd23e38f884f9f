/*
 * Tests screenshot capture through App::TakeScreenshot against a fake capture tool and doubles for
 * message boxes, the desktop, notifications, screens and the clock. The Capture fixture resets
 * Module1's global capture settings, installs a notification centre and delegate on the App, and
 * points the home at a temporary folder, so each test starts from the same state. Tests cover the
 * command line and file names, skipping names already taken, notifications and their clicks, badge
 * refreshes, homes whose names are not UTF-8, and the check that the tool exists and is
 * executable.
 */
#include "FakeCaptureTool.h"
#include "support/QtPrinting.h"

#include "capture/Capture.h"
#include "capture/MyNSUserNotificationCenterDelegateMBS.h"
#include "core/App.h"
#include "core/Module1.h"
#include "platform/DockAndFinder.h"

#include "support/ByteHome.h"
#include "support/Doubles.h"
#include "support/FifoAtPath.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using platform::FolderItem;

namespace {

// The name stem that the fixture's clock reading produces.
const QString stamp = QStringLiteral("FennrowScr_2026-06-08-043840");
const QString createdTitle = QStringLiteral("Screen capture was created");
const QString mailTitle = QStringLiteral("Screen capture was attached to a new email");
const QString previewTitle = QStringLiteral("Screen capture was opened in \u201EPreview\u201C");
const QString clickSubtitle = QStringLiteral("Click here to show file in finder");

// Matches the command line the fake tool records, where each blank in a path is preceded by a
// backslash; no other character is escaped.
QString escaped(QString path)
{
    return path.replace(QLatin1Char(' '), QStringLiteral("\\ "));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A placeholder replaces empty bytes, so a missing file never equals an expected empty
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Collects the system's debug lines while it lives.
class DebugLog {
public:
    DebugLog()
    {
        // lines is a function-local static shared by every DebugLog; it is cleared on construction
        // so each test sees only its own lines.
        lines().clear();
        // The lambda captures nothing, because qInstallMessageHandler takes a plain function
        // pointer; messages of other types or categories are dropped, not forwarded to previous_.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtDebugMsg && QLatin1String(context.category) == QLatin1String("fennrow"))
                lines() << text;
        });
    }
    // Restores the handler that was active before, so nested logs unwind in reverse order.
    ~DebugLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    QtMessageHandler previous_;
};

// The capture state at start-up, so each test starts from it also when the
// test binary runs whole.
void resetCaptureState()
{
    Module1::ScrParameter = QStringLiteral("-d");
    Module1::InteractiveMode = true;
    Module1::CopyToClipboard = false;
    Module1::UseMainDisplay = false;
    Module1::CaptureSingleWindow = false;
    Module1::FileExtension = QStringLiteral(".png");
    Module1::EnableNotify = false;
    Module1::DockIconVisible = false;
    Module1::OutputFolder = FolderItem();
    Module1::CreatedOutFile = FolderItem();
}

// One capture, as the status menu starts it after the opening event: the
// option string completed, the notification centre and its delegate in place.
struct Capture : ::testing::Test {
    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    doubles::NotificationService notifications;
    doubles::Screens screens;
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};

    void SetUp() override
    {
        resetCaptureState();
        // The option string as the status menu completes it, with double blanks between options;
        // the command-line tests compare against it unchanged.
        Module1::ScrParameter = QStringLiteral("-d -i  -t PNG ");
        App::instance().m = std::make_shared<NSUserNotificationCenterMBS>();
        App::instance().d = std::make_shared<MyNSUserNotificationCenterDelegateMBS>();
    }

    QString folder() const { return home.pictures() + QStringLiteral("/Fennrow Screen Capture"); }
    QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    void capture() { platform::dispatch([] { App::instance().TakeScreenshot(); }); }
    // index picks the delivered notification and type the activation kind; the tests below use 1
    // for a click on the notification and 2 for the action button.
    void click(size_t index, int type) { notifications.activate(index, type); }
};

} // namespace

// ---- file names and the command line ------------------------------------------

struct PathCase {
    const char* what;
    bool interactive;
    bool singleWindow;
    bool mainDisplay;
    int screens;
    QStringList names; // one name: a single path; several: one path per screen
};

TEST_F(Capture, CommandLineAndFilesFollowScreensAndModes)
{
    const QString png = QStringLiteral(".png");
    const QStringList one{stamp + png};
    const QStringList perScreen{stamp + "_1" + png, stamp + "_2" + png, stamp + "_3" + png};
    const std::vector<PathCase> cases{
        {"interactive, one screen", true, false, false, 1, one},
        {"one screen", false, false, false, 1, one},
        {"two screens", false, false, false, 2, perScreen.mid(0, 2)},
        {"three screens", false, false, false, 3, perScreen},
        {"two screens, interactive", true, false, false, 2, one},
        {"two screens, single window", false, true, false, 2, one},
        {"two screens, main display only", false, false, true, 2, one},
        {"no screen reported", false, false, false, 0, {}},
    };
    // Saved once, so every case can also check that capturing leaves ScrParameter as it was.
    const QString options = Module1::ScrParameter;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty folder gives each case the plain stamp, not the next free number.
        QDir(folder()).removeRecursively();
        Module1::InteractiveMode = c.interactive;
        Module1::CaptureSingleWindow = c.singleWindow;
        Module1::UseMainDisplay = c.mainDisplay;
        // c.screens copies of one screen description; zero gives no screen at all.
        screens.screens = QList<platform::ScreenInfo>(c.screens, {1920, 1080, 24});

        capture();

        QString paths;
        // With one name, the path follows the options after one blank; with several, each path
        // gets its own leading blank, so the first comes after two; with none, the line ends in
        // the blank.
        if (c.names.size() == 1)
            paths = escaped(file(c.names.first()));
        else
            for (const QString& name : c.names)
                paths += QLatin1Char(' ') + escaped(file(name));
        EXPECT_EQ(tool.commandLine(), escaped(tool.path()) + QLatin1Char(' ') + options + QLatin1Char(' ') + paths);
        QStringList written = QDir(folder()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(written, c.names);
        EXPECT_EQ(Module1::ScrParameter, options) << "the capture leaves the option string alone";
    }
    // No case may open a message box.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(Capture, NamesCarryTheClockReadingWithLeadingZeros)
{
    // A three-digit year and single-digit fields check zero padding: year 987 becomes 0987, and
    // 0:05:09 becomes 000509.
    clock.at = QDateTime(QDate(987, 1, 2), QTime(0, 5, 9));
    Module1::FileExtension = QStringLiteral(".jp2");
    capture();
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("FennrowScr_0987-01-02-000509.jp2"))))
        << QDir(folder()).entryList(QDir::Files).join(", ").toStdString();
}

TEST_F(Capture, NamesCarryTheLocalTimeOfTheUsersZone)
{
    struct Case {
        const char* zone;
        const char* name;
    };
    // 04:38:40 universal time, as the clock gives it.
    const Case cases[] = {
        {"UTC", "FennrowScr_2026-06-08-043840.png"},
        {"Asia/Kathmandu", "FennrowScr_2026-06-08-102340.png"},   // +05:45
        {"America/St_Johns", "FennrowScr_2026-06-08-020840.png"}, // -02:30 in summer
        {"Pacific/Kiritimati", "FennrowScr_2026-06-08-183840.png"}, // +14:00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // TZ and tzset change the process's local zone, so the name is the UTC reading shifted by
        // the zone; for example, 04:38:40 plus 05:45 gives 102340.
        qputenv("TZ", c.zone);
        tzset();
        clock.at = QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40), Qt::UTC);
        capture();
        EXPECT_TRUE(QFileInfo::exists(file(QString::fromLatin1(c.name))))
            << QDir(folder()).entryList(QDir::Files).join(", ").toStdString();
    }
}

TEST_F(Capture, AClipboardCaptureWithNotificationsOffPostsNothing)
{
    Module1::EnableNotify = false;
    // An earlier file path that a clipboard capture must leave in place.
    Module1::CreatedOutFile = FolderItem(QStringLiteral("/earlier"));
    // -c is the clipboard option in the option string.
    Module1::ScrParameter = QStringLiteral("-d -i  -c  -t PNG ");
    capture();
    EXPECT_TRUE(notifications.delivered.empty());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(Module1::CreatedOutFile.NativePath(), "/earlier");
}

TEST_F(Capture, ToolArgumentsAreTheOptionsAndWholePaths)
{
    Module1::ScrParameter = QStringLiteral("-d -i  -T 5  -t PNG ");
    capture();
    // The options are split at blanks with empty pieces dropped, while the path stays one whole
    // argument despite its blank.
    EXPECT_EQ(tool.arguments(), (QStringList{"-d", "-i", "-T", "5", "-t", "PNG", file(stamp + ".png")}));
}

// ---- same-second captures ------------------------------------------------------

TEST_F(Capture, ASecondCaptureInTheSameSecondGetsTheNextFreeNumber)
{
    // Three captures within one clock second: the first takes the plain stamp and the later ones
    // -2 and -3; the fake tool numbers its output by run.
    capture();
    capture();
    capture();
    EXPECT_EQ(contents(file(stamp + ".png")), "capture 1\n");
    EXPECT_EQ(contents(file(stamp + "-2.png")), "capture 2\n");
    EXPECT_EQ(contents(file(stamp + "-3.png")), "capture 3\n");
}

TEST_F(Capture, APerScreenSetMovesOnWhenAnyOfItsNamesIsTaken)
{
    Module1::InteractiveMode = false;
    screens.screens = {{1920, 1080, 24}, {1280, 1024, 24}};
    // Creates the output folder so the earlier file can be written into it.
    Module1::CheckOutputFolder();
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/") + stamp + "_2.png", "earlier\n");
    Module1::EnableNotify = true;

    capture();

    // Because _2 was taken, the whole set moves to number -2 and the free _1 of the plain stamp
    // stays unused; both files of the set come from the same tool run.
    EXPECT_EQ(contents(file(stamp + "_2.png")), "earlier\n");
    EXPECT_FALSE(QFileInfo::exists(file(stamp + "_1.png")));
    EXPECT_EQ(contents(file(stamp + "-2_1.png")), "capture 1\n");
    EXPECT_EQ(contents(file(stamp + "-2_2.png")), "capture 1\n");
    // One notification per screen, and the last one names the second file.
    ASSERT_EQ(notifications.delivered.size(), 2u);
    EXPECT_EQ(notifications.delivered[1].informativeText, stamp + "-2_2.png");
}

TEST_F(Capture, WhateverHasTheNextNameTakesItAndTheCaptureMovesOn)
{
    // What the capture tool refuses to write through or over: any entry of
    // that name, also one that leads nowhere.
    const struct {
        const char* what;
        // make creates the entry at path, using folder for any target it needs, and reports
        // whether it succeeded.
        std::function<bool(const QByteArray& path, const QByteArray& folder)> make;
    } takers[] = {
        {"a link to nothing",
         [](const QByteArray& path, const QByteArray&) { return symlink("nowhere", path.constData()) == 0; }},
        {"a link to itself",
         [](const QByteArray& path, const QByteArray&) { return symlink(path.constData(), path.constData()) == 0; }},
        {"a link into a missing folder",
         [](const QByteArray& path, const QByteArray&) { return symlink("gone/shot.png", path.constData()) == 0; }},
        {"a link to a file",
         [](const QByteArray& path, const QByteArray& folder) {
             // The target sits in the capture folder under another name, so this link resolves to
             // a real file.
             QFile target(QFile::decodeName(folder + "/kept"));
             return target.open(QIODevice::WriteOnly) && target.write("kept\n") == 5
                    && symlink("kept", path.constData()) == 0;
         }},
        {"a folder", [](const QByteArray& path, const QByteArray&) { return mkdir(path.constData(), 0700) == 0; }},
    };
    Module1::CheckOutputFolder();
    const QByteArray folderBytes = QFile::encodeName(folder());
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.what);
        // Each taker gets a fresh folder that holds only its own entry.
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        const QByteArray taken = QFile::encodeName(file(stamp + ".png"));
        ASSERT_TRUE(taker.make(taken, folderBytes));
        // lstat reads the entry itself rather than what a link points to, so an unchanged inode
        // and mode show the entry was neither replaced nor followed.
        struct stat before {};
        ASSERT_EQ(lstat(taken.constData(), &before), 0);
        // QDir::System is needed so the listing includes links that lead nowhere.
        QStringList expected = QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        expected.append(stamp + "-2.png");
        expected.sort();

        capture();

        // The tool is given the next free number as its output path.
        EXPECT_EQ(tool.arguments().last(), file(stamp + "-2.png"));
        EXPECT_TRUE(contents(file(stamp + "-2.png")).startsWith("capture "));
        struct stat after {};
        ASSERT_EQ(lstat(taken.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Nothing was written through the name: only the new capture came.
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), expected);
        EXPECT_TRUE(messages.shown.isEmpty());
    }

    // A pipe: nobody may block on it.
    QDir(folder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Opening a FIFO for writing blocks until a reader appears, so the capture must pass over this
    // name without opening it; stillThere shows it was not removed either.
    const FifoAtPath fifo(QFile::encodeName(file(stamp + ".png")));
    ASSERT_TRUE(fifo.made());
    capture();
    EXPECT_EQ(tool.arguments().last(), file(stamp + "-2.png"));
    EXPECT_TRUE(fifo.stillThere());
}

// ---- outcome and notifications ---------------------------------------------

struct TitleCase {
    const char* options;
    QString title;
    QString text; // empty: the file's name
};

TEST_F(Capture, OptionStringChoosesClipboardMailPreviewOrFile)
{
    // Each case pairs an option string with its expected title and text: -P gives the preview
    // title, -M with -P gives the mail title, and -c outranks both and posts the clipboard text.
    const std::vector<TitleCase> cases{
        {"-d -i  -t PNG ", createdTitle, {}},
        {"-d -i  -C  -t PNG ", createdTitle, {}}, // the cursor option is no clipboard
        {"-d -i  -P  -t PNG ", previewTitle, {}},
        {"-d -i  -P  -M  -t PNG ", mailTitle, {}},
        {"-d -i  -c  -M  -P  -t PNG ", createdTitle, QStringLiteral("Screen capture was copied to the clipboard")},
    };
    Module1::EnableNotify = true;
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.options);
        QDir(folder()).removeRecursively();
        // Cleared per case so exactly one notification is counted.
        notifications.delivered.clear();
        // Reset so the clipboard case can show that CreatedOutFile stays null.
        Module1::CreatedOutFile = FolderItem();
        Module1::ScrParameter = QString::fromLatin1(c.options);

        capture();

        ASSERT_EQ(notifications.delivered.size(), 1u);
        const NSUserNotificationMBS& n = notifications.delivered.front();
        EXPECT_EQ(n.Title, c.title);
        EXPECT_TRUE(n.hasActionButton);
        EXPECT_TRUE(n.actionButtonTitle.isEmpty());
        if (c.text.isEmpty()) {
            EXPECT_EQ(n.informativeText, stamp + ".png") << "the file's name, never its folder";
            EXPECT_EQ(n.subTitle, clickSubtitle);
            EXPECT_EQ(Module1::CreatedOutFile.NativePath(), file(stamp + ".png"));
        } else {
            EXPECT_EQ(n.informativeText, c.text);
            EXPECT_TRUE(n.subTitle.isEmpty());
            EXPECT_TRUE(Module1::CreatedOutFile.isNull()) << "the clipboard leaves the last file alone";
        }
    }
}

TEST_F(Capture, OneNotificationPerScreenInOrderAndAClickRevealsTheLast)
{
    // Collects the debug line that the click logs.
    DebugLog log;
    Module1::InteractiveMode = false;
    Module1::EnableNotify = true;
    screens.screens = {{1920, 1080, 24}, {1280, 1024, 24}};

    capture();

    ASSERT_EQ(notifications.delivered.size(), 2u);
    EXPECT_EQ(notifications.delivered[0].informativeText, stamp + "_1.png");
    EXPECT_EQ(notifications.delivered[1].informativeText, stamp + "_2.png");
    EXPECT_EQ(Module1::CreatedOutFile.NativePath(), file(stamp + "_2.png"));

    // Clicking the first notification reveals the second file: the click follows CreatedOutFile,
    // which the last screen's file set.
    click(0, 1);
    EXPECT_EQ(desktop.selected, QStringList{file(stamp + "_2.png")});
    EXPECT_EQ(DebugLog::lines(), QStringList{"Open file: " + file(stamp + "_2.png")});
}

// status and output reach the fake tool through environment variables; messages is what the boxes
// must show and notifications is how many must be posted.
struct RunCase {
    const char* what;
    const char* status;
    const char* output;
    bool notify;
    QStringList messages;
    size_t notifications;
};

TEST_F(Capture, FailedRunsShowTheirOutputAndEveryRunRefreshesTheBadge)
{
    const std::vector<RunCase> cases{
        {"failure with output", "3", "Cannot capture\n", true, {"Cannot capture\n"}, 0},
        {"failure without output", "1", "", true, {}, 0},
        {"success with output", "0", "warning\n", true, {}, 1},
        {"success, notifications off", "0", "", false, {}, 0},
    };
    Module1::DockIconVisible = true;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // With writing off, the fake tool creates no file, so old.png stays the only file and the
        // badge shows 1.
        qputenv("FAKE_CAPTURE_STATUS", c.status);
        qputenv("FAKE_CAPTURE_OUTPUT", c.output);
        qputenv("FAKE_CAPTURE_WRITE", "0");
        messages.shown.clear();
        notifications.delivered.clear();
        desktop.badges.clear();
        Module1::CreatedOutFile = FolderItem(QStringLiteral("/earlier"));
        Module1::EnableNotify = c.notify;
        home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/old.png"));

        capture();

        EXPECT_EQ(messages.shown, c.messages);
        EXPECT_EQ(notifications.delivered.size(), c.notifications);
        if (c.notifications == 0) {
            EXPECT_EQ(Module1::CreatedOutFile.NativePath(), "/earlier");
        }
        // Every run, failed or not, refreshes the badge exactly once with the folder's file count.
        EXPECT_EQ(desktop.badges, QStringList{"1"});
    }
}

TEST_F(Capture, AnActivationWhileTheFailureBoxIsOpenIsHandledOnceAfterItCloses)
{
    Module1::DockIconVisible = true;
    qputenv("FAKE_CAPTURE_STATUS", "1");
    qputenv("FAKE_CAPTURE_OUTPUT", "Cannot capture\n");
    qputenv("FAKE_CAPTURE_WRITE", "0");
    QStringList badgesWhileOpen;
    // onShow runs while the failure box is up.
    messages.onShow = [&](const QString&) {
        // Two later launches ask for the running copy while the box's own loop runs.
        platform::raiseActivation(App::instance());
        platform::raiseActivation(App::instance());
        // Lets the event loop run, so an activation handled too early would already have changed
        // the badges.
        QTest::qWait(50);
        badgesWhileOpen = desktop.badges;
    };
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/old.png"));

    capture();

    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(badgesWhileOpen.isEmpty()) << "handled under the box";
    EXPECT_EQ(desktop.badges, QStringList{"1"}) << "only the capture's own refresh, as the box closes";
    // A second file makes the deferred activation's own badge refresh recognisable, because it
    // must show 2.
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/new.png"));
    // The activation raised under the box must still run after the box closes, within five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.badges.size() == 2; }, 5000)) << "the activation was lost";
    EXPECT_EQ(desktop.badges.last(), "2");
    QTest::qWait(50);
    // The two raised activations merge into one, so no third badge appears.
    EXPECT_EQ(desktop.badges.size(), 2) << "one activation for both launches";

    // Without a box the activation runs at once.
    platform::raiseActivation(App::instance());
    // Handled synchronously: the badge count rises without any waiting.
    EXPECT_EQ(desktop.badges.size(), 3);
}

TEST(CaptureOutcome, StatusZeroOrBelowIsSuccess)
{
    // A shell cannot end with a negative status, so the rule is tested here.
    for (const auto& [status, success] : std::vector<std::pair<int, bool>>{{-1, true}, {0, true}, {1, false}, {255, false}})
        EXPECT_EQ(CaptureTool::Succeeded(status), success) << status;
}

TEST_F(Capture, NoScreenReportedAndNoFileNamedPostsNothing)
{
    Module1::InteractiveMode = false;
    Module1::EnableNotify = true;
    screens.screens.clear();
    capture();
    // The tool still runs once with no screen reported, but no named file means no notification
    // and no created file.
    EXPECT_EQ(tool.runs(), 1);
    EXPECT_TRUE(notifications.delivered.empty());
    EXPECT_TRUE(Module1::CreatedOutFile.isNull());
}

// ---- a home folder whose name is no UTF-8 ----------------------------------------

TEST(CaptureInAByteHome, LandsInTheHomesOwnPicturesFolder)
{
    struct Case {
        const char* what;
        QByteArray userDirs; // the desktop's user-dirs.dirs, if any
        QByteArray pictures; // under the home
    };
    const std::vector<Case> cases{
        {"no desktop settings", {}, "Pictures"},
        {"a Pictures folder of the desktop's", "XDG_PICTURES_DIR=\"$HOME/Bilder \xE4\"\n", "Bilder \xE4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCaptureState();
        // ByteHome provides a home whose path bytes are not UTF-8, for the length of the case.
        ByteHome home;
        // Without user-dirs.dirs, the pictures folder is expected to be Pictures under the home.
        if (!c.userDirs.isEmpty())
            home.write(".config/user-dirs.dirs", c.userDirs);
        FakeCaptureTool tool;
        doubles::MessageBox messages;
        doubles::Screens screens;
        doubles::Desktop desktop;
        doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};
        Module1::ScrParameter = QStringLiteral("-d -i  -t PNG ");

        platform::dispatch([] { App::instance().TakeScreenshot(); });
        platform::dispatch([] { App::instance().TakeScreenshot(); });

        // Built from raw bytes, never through QString, so the non-UTF-8 path stays exact.
        const QByteArray folder = home.path() + '/' + c.pictures + "/Fennrow Screen Capture/";
        EXPECT_EQ(ByteHome::read(folder + stamp.toUtf8() + ".png"), "capture 1\n");
        EXPECT_EQ(ByteHome::read(folder + stamp.toUtf8() + "-2.png"), "capture 2\n") << "the next free name";
        // The home keeps its single byte name; a second folder beside it would mean the path had
        // been re-encoded.
        EXPECT_EQ(home.homeAndSiblings(), QList<QByteArray>{"j\xF6rg"}) << "no second home with another name";
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(QLatin1Char('\n')).toStdString();
        // chopped(1) drops the trailing slash added above.
        EXPECT_EQ(Module1::OutputFolder.NativeBytes(), folder.chopped(1));
        // Two captures, so two files in the folder the badge counts.
        EXPECT_EQ(FileListMBS(Module1::OutputFolder).Count(), 2) << "the badge counts the same folder";
    }
}

// ---- clicks ---------------------------------------------------------------------

TEST_F(Capture, ClicksThatRevealNothing)
{
    DebugLog log;
    Module1::EnableNotify = true;
    capture();
    ASSERT_EQ(notifications.delivered.size(), 1u);

    click(0, 2); // the action button
    Module1::CopyToClipboard = true;
    click(0, 1); // the clipboard option, as it stands at the click
    Module1::CopyToClipboard = false;
    QFile::remove(file(stamp + ".png"));
    click(0, 1); // the file is gone

    EXPECT_TRUE(desktop.selected.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
    // None of the three clicks reveals anything, so no Open file line is logged.
    EXPECT_TRUE(DebugLog::lines().isEmpty());
}

TEST_F(Capture, AClickBeforeAnyFileCaptureDoesNothing)
{
    Module1::EnableNotify = true;
    // A clipboard-only capture comes first, so no file exists yet to reveal.
    Module1::ScrParameter = QStringLiteral("-d -c ");
    capture();
    ASSERT_EQ(notifications.delivered.size(), 1u);
    click(0, 1);
    EXPECT_TRUE(desktop.selected.isEmpty());
}

TEST_F(Capture, AClickOnTheClipboardNotificationRevealsTheLastFile)
{
    Module1::EnableNotify = true;
    capture();
    Module1::ScrParameter = QStringLiteral("-d -c ");
    capture();
    ASSERT_EQ(notifications.delivered.size(), 2u);
    // Clicking the clipboard notification reveals the file from the earlier capture.
    click(1, 1);
    EXPECT_EQ(desktop.selected, QStringList{file(stamp + ".png")});
}

TEST_F(Capture, ARevealTheDesktopRefusesIsReportedAndStillLogged)
{
    DebugLog log;
    Module1::EnableNotify = true;
    // The desktop double refuses to reveal.
    desktop.answer = false;
    capture();
    click(0, 1);
    // The message names the folder, while the debug line names the file.
    EXPECT_EQ(messages.shown, QStringList{"Could not show folder in finder: " + folder()});
    EXPECT_EQ(DebugLog::lines(), QStringList{"Open file: " + file(stamp + ".png")});
}

// ---- the tool check ---------------------------------------------------------------

TEST(CaptureToolCheck, MissingOrNotExecutableEndsTheApplicationAfterItsMessage)
{
    struct Case {
        const char* what;
        bool exists;
        bool executable;
        QString message; // empty: none
    };
    const std::vector<Case> cases{
        {"missing", false, false,
         "The basic operation system screen capture utility cannot be found\nFennrow Screen Capture \nmust be terminated"},
        {"not executable", true, false,
         "The basic operation system screen capture utility cannot be executed\nFennrow Screen Capture \nmust be terminated"},
        {"in place", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The tool's path contains a folder with blanks and is handed over through
        // FENNROW_SCREENCAPTURE.
        const QString path = dir.path() + QStringLiteral("/Helpers with blanks/screencapture");
        if (c.exists) {
            QDir().mkpath(QFileInfo(path).path());
            QFile tool(path);
            tool.open(QIODevice::WriteOnly);
            tool.close();
            // The file is created without the execute bit; only this case adds the owner's.
            if (c.executable)
                tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("FENNROW_SCREENCAPTURE", path.toUtf8());
        doubles::MessageBox messages;
        bool returned = false;
        std::exception_ptr error;
        // Check4Screencapture either returns or throws QuitRequest with code 0 after its message;
        // returned records which one happened.
        try {
            App::instance().Check4Screencapture();
            returned = true;
        } catch (const platform::QuitRequest& quit) {
            EXPECT_EQ(quit.code, 0);
        }
        // It must return exactly when no message is expected.
        EXPECT_EQ(returned, c.message.isEmpty());
        EXPECT_EQ(messages.shown, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST(CaptureToolPath, IsTheBundlesStandInUnlessTheEnvironmentNamesOne)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + QStringLiteral("/Fennrow Screen Capture.app");
    App::instance().setExecutableFile(FolderItem(bundle + QStringLiteral("/Contents/MacOS/Fennrow Screen Capture")));
    qunsetenv("FENNROW_SCREENCAPTURE");
    // Without the variable, the path is Contents/Helpers/screencapture inside the bundle, beside
    // the MacOS folder that holds the executable.
    EXPECT_EQ(CaptureTool::Path(), bundle + QStringLiteral("/Contents/Helpers/screencapture"));
    qputenv("FENNROW_SCREENCAPTURE", "/opt/other/screencapture");
    EXPECT_EQ(CaptureTool::Path(), "/opt/other/screencapture");
}
