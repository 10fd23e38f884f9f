/*
 * Tests how choosing a status menu entry is handled by its tag. The entry's Event_Action edits the
 * Module1 globals: the option string ScrParameter, the eleven option flags, FileExtension and
 * ScrTimer. When the dock icon is shown it refreshes the badge first, then runs the entry's
 * command, then rebuilds the status item and its menu and empties the old menu. As the tests use
 * them, tags 1 to 11 are option switches, 24 to 31 formats, 33 to 35 delays and 0 the capture
 * itself. A test that sets flags or the option string must call buildStatusMenu again so that
 * entry states match what it set.
 */
#include "FakeCaptureTool.h"
#include "StatusMenuFixture.h"

#include "core/ModuleLanguage.h"
#include "core/WindowSettings.h"
#include "core/Pictures.h"
#include "update/VersionsCheckWindow.h"

#include "platform/DockAndFinder.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <initializer_list>
#include <stdexcept>

namespace {

// The option string start-up leaves with the default output format.
const QString startUp = QStringLiteral("-d -i  -t PNG ");

// Concatenates the pieces in order, so {"-d", " -i "} gives "-d -i "; expected option strings are
// spelled this way, one option per piece.
QString joined(std::initializer_list<const char*> pieces)
{
    QString text;
    for (const char* piece : pieces)
        text += QLatin1String(piece);
    return text;
}

// Each test starts from the start-up option string and a freshly built menu, so entry(tag) finds
// the entries of the current status item.
struct Dispatcher : StatusMenuFixture {
    void SetUp() override
    {
        // Reset here because the globals keep whatever the previous test's actions left in them.
        Module1::ScrParameter = startUp;
        buildStatusMenu();
    }

    // Chooses the entry as the desktop would, but lets an error reach the test.
    static void choose(std::int64_t tag)
    {
        // A fatal assertion in this helper returns from the helper only, so the calling test goes
        // on after reporting the missing tag.
        const std::shared_ptr<NSMenuItemMBS> item = entry(tag);
        ASSERT_NE(item, nullptr) << "no entry with tag " << tag;
        // Event_Action is called directly, not through the Qt action, so an exception thrown by
        // the command or the rebuild propagates to the caller.
        item->Event_Action();
    }

    // An entry of the current status menu with a tag the menu does not have.
    static std::shared_ptr<NSMenuItemMBS> extraEntry(std::int64_t tag)
    {
        // The item is added to the menu of the current status item, so the rebuild that follows
        // its action empties that menu and leaves the item with no menu.
        auto item = std::make_shared<MyCocoaMenuItemMBS>();
        item->CreateMenuItem(QStringLiteral("extra"), QString());
        item->setTag(tag);
        Module1::e->menu()->addItem(item);
        return item;
    }
};

// Every option flag, by tag, to compare the whole state at once.
bool* flagOf(std::int64_t tag)
{
    using namespace Module1;
    // Slot 0 is null so that the index equals the tag; valid tags are 1 to 11, and flagOf(0)
    // yields null.
    bool* const flags[] = {nullptr,           &CopyToClipboard,     &CaptureCursor, &InteractiveMode,
                           &UseMainDisplay,   &ScrAsEmail,          &NoSound,       &OpenInPreview,
                           &CaptureSingleWindow, &NoShadow,         &NoAttachedWindow, &CaptureScrArea};
    return flags[tag];
}

// Indexed by the same tags as flagOf. Each option has a blank on both sides, so two in a row leave
// a double blank, as in "-d -i  -t PNG ".
const char* const optionOf[] = {nullptr, " -c ", " -C ", " -i ", " -m ", " -M ", " -x ",
                                " -P ",  " -w ", " -o ", " -a ", " -S "};

// All eleven options, twice, so that a removal has to take every occurrence;
// upper- and lower-case pairs stand side by side.
QString everyOptionTwice()
{
    // Built once and repeated, e.g. "-d -c  -C  -i  …  -S  -c  -C  …  -S ", so that each option
    // occurs exactly twice.
    QString once;
    for (std::int64_t tag = 1; tag <= 11; ++tag)
        once += QLatin1String(optionOf[tag]);
    return QStringLiteral("-d") + once + once;
}

// Switching an option on: the options it switches off, and what it appends
// after its own option.
struct SwitchOnCase {
    std::int64_t tag;
    // Tags whose flags end up false and whose options are removed from the string wherever they
    // occur.
    std::vector<std::int64_t> switchedOff;
    // Appended after the chosen option's own text; only tag 10 appends anything (" -w ").
    const char* alsoAppended;
    friend void PrintTo(const SwitchOnCase& c, std::ostream* os) { *os << "tag " << c.tag; }
};

class OptionSwitchedOn : public Dispatcher, public ::testing::WithParamInterface<SwitchOnCase> {};

TEST_P(OptionSwitchedOn, AppendsItselfAndTakesOutEveryOccurrenceOfWhatItExcludes)
{
    const SwitchOnCase& c = GetParam();
    // Every flag is on except the chosen one, so choosing it switches it on and each excluded flag
    // has something to switch off.
    for (std::int64_t tag = 1; tag <= 11; ++tag)
        *flagOf(tag) = tag != c.tag;
    Module1::ScrParameter = everyOptionTwice();
    // Rebuilt so the entry states follow the flags just set; the assertion confirms the entry
    // starts unchecked.
    buildStatusMenu();
    ASSERT_EQ(entry(c.tag)->state(), 0);

    choose(c.tag);

    QString expected = everyOptionTwice();
    // QString::remove takes out every occurrence. For tag 1, both " -M " and both " -P " go, and
    // then " -c " is appended once.
    for (std::int64_t off : c.switchedOff)
        expected.remove(QLatin1String(optionOf[off]));
    expected += QLatin1String(optionOf[c.tag]) + QLatin1String(c.alsoAppended);
    EXPECT_EQ(Module1::ScrParameter, expected);
    for (std::int64_t tag = 1; tag <= 11; ++tag) {
        // A flag not in switchedOff stays true, and that includes the chosen one, which is now on.
        const bool off = std::find(c.switchedOff.begin(), c.switchedOff.end(), tag) != c.switchedOff.end();
        EXPECT_EQ(*flagOf(tag), !off) << "flag of tag " << tag;
    }
    EXPECT_EQ(entry(c.tag)->state(), 1); // the rebuilt menu follows the flag
}

// Read as: switching on the tag clears the listed tags. For example tag 3 (" -i ") clears seven
// options, and tag 6 (" -x ") clears none.
INSTANTIATE_TEST_SUITE_P(Tags, OptionSwitchedOn,
                         ::testing::Values(SwitchOnCase{1, {5, 7}, ""},                  //
                                           SwitchOnCase{2, {3, 9, 8}, ""},               //
                                           SwitchOnCase{3, {2, 4, 5, 9, 11, 8, 10}, ""}, //
                                           SwitchOnCase{4, {3, 9, 8}, ""},               //
                                           SwitchOnCase{5, {1, 3, 7}, ""},               //
                                           SwitchOnCase{6, {}, ""},                      //
                                           SwitchOnCase{7, {1, 5}, ""},                  //
                                           SwitchOnCase{8, {3, 11}, ""},                 //
                                           SwitchOnCase{9, {1, 3}, ""},                  //
                                           SwitchOnCase{10, {3}, " -w "},                //
                                           SwitchOnCase{11, {1, 3, 4, 9, 8, 10}, ""}),
                         [](const ::testing::TestParamInfo<SwitchOnCase>& info) {
                             // Names the instances by tag, so a failure reads as Tag3 and not as
                             // an index.
                             return "Tag" + std::to_string(info.param.tag);
                         });

class OptionSwitchedOff : public Dispatcher, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(OptionSwitchedOff, TakesOutEveryOccurrenceOfItselfOnly)
{
    const std::int64_t tag = GetParam();
    // All flags on, so every entry is checked and choosing it switches its option off.
    for (std::int64_t t = 1; t <= 11; ++t)
        *flagOf(t) = true;
    Module1::ScrParameter = everyOptionTwice();
    buildStatusMenu();
    ASSERT_EQ(entry(tag)->state(), 1);

    choose(tag);

    // Only the chosen option's two occurrences go; the other twenty options stay in place.
    EXPECT_EQ(Module1::ScrParameter, QString(everyOptionTwice()).remove(QLatin1String(optionOf[tag])));
    for (std::int64_t t = 1; t <= 11; ++t)
        EXPECT_EQ(*flagOf(t), t != tag) << "flag of tag " << t;
    EXPECT_EQ(entry(tag)->state(), 0);
}

// The range's end is exclusive, so this covers tags 1 to 11.
INSTANTIATE_TEST_SUITE_P(Tags, OptionSwitchedOff, ::testing::Range<std::int64_t>(1, 12),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                             return "Tag" + std::to_string(info.param);
                         });

} // namespace

TEST_F(Dispatcher, OptionMatchingIsCaseSensitive)
{
    struct Case {
        std::int64_t tag;
        bool flagBefore;
        const char* before;
        const char* after;
    };
    // First case traced: tag 9 (" -o ") clears tags 1 and 3, so " -c " is removed from "-d -C  -c
    // -M ", giving "-d -C  -M ", and " -o " is appended.
    const Case cases[] = {
        {9, false, "-d -C  -c  -M ", "-d -C  -M  -o "}, // takes " -c " out, not " -C "
        {2, false, "-d -c ", "-d -c  -C "},              // " -C " is not " -c "
        {1, false, "-d -m  -M ", "-d -m  -c "},          // takes " -M " out, not " -m "
        {4, true, "-d -m  -M  -m ", "-d -M "},           // takes " -m " out, not " -M "
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Reset every round so that no case starts with an interactive flag left over from the
        // case before it.
        Module1::InteractiveMode = false;
        *flagOf(c.tag) = c.flagBefore;
        Module1::ScrParameter = QLatin1String(c.before);
        // Rebuilt so the entry's state matches flagBefore, which decides whether choosing switches
        // on or off.
        buildStatusMenu();
        choose(c.tag);
        EXPECT_EQ(Module1::ScrParameter, QLatin1String(c.after));
        *flagOf(c.tag) = false;
    }
}

TEST_F(Dispatcher, OptionWalkFromStartUp)
{
    choose(1);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -i ", " -t PNG ", " -c "}));
    // Tag 8 clears tag 3, so the start-up " -i " goes while " -c " stays.
    choose(8);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -t PNG ", " -c ", " -w "}));
    EXPECT_FALSE(Module1::InteractiveMode);
    // Tag 10 clears tag 3, which is already off, and appends " -w " after its own " -a ".
    choose(10);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -t PNG ", " -c ", " -w ", " -a ", " -w "}));
    choose(8); // now checked: both single-window options go
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -t PNG ", " -c ", " -a "}));
    EXPECT_FALSE(Module1::CaptureSingleWindow);
    EXPECT_TRUE(Module1::NoAttachedWindow);
    // Tag 3 clears the just-appended " -a ", but not tag 1, so CopyToClipboard stays on.
    choose(3);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -t PNG ", " -c ", " -i "}));
    EXPECT_FALSE(Module1::NoAttachedWindow);
    EXPECT_TRUE(Module1::CopyToClipboard);
    EXPECT_TRUE(Module1::InteractiveMode);
}

TEST_F(Dispatcher, FormatsAccumulateAndTheLatestDecidesTheExtension)
{
    // Formats only ever append " -t … ", never remove one; only the latest chosen format's entry
    // ends up checked.
    choose(26);
    EXPECT_EQ(Module1::FileExtension, ".jpg");
    choose(25);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -i ", " -t PNG ", " -t JPG ", " -t GIF "}));
    EXPECT_EQ(Module1::FileExtension, ".gif");
    EXPECT_EQ(entry(25)->state(), 1);
    EXPECT_EQ(entry(26)->state(), 0);
    EXPECT_EQ(entry(29)->state(), 0);
}

TEST_F(Dispatcher, EachFormatAppendsItsOptionAndSetsItsExtension)
{
    struct Case {
        std::int64_t tag;
        const char* option;
        const char* extension;
    };
    // Tag 29, PNG, is left out because it is the format already in use at start-up; a later test
    // covers it.
    const Case cases[] = {
        {24, " -t BMP ", ".bmp"}, {25, " -t GIF ", ".gif"}, {26, " -t JPG ", ".jpg"}, {27, " -t JP2 ", ".jp2"},
        {28, " -t PDF ", ".pdf"}, {30, " -t PS ", ".ps"},   {31, " -t TIF ", ".tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Reset each round because every choice appends to the option string and changes the
        // extension.
        Module1::FileExtension = ".png";
        Module1::ScrParameter = startUp;
        buildStatusMenu();
        choose(c.tag);
        EXPECT_EQ(Module1::ScrParameter, startUp + QLatin1String(c.option));
        EXPECT_EQ(Module1::FileExtension, QLatin1String(c.extension));
    }
}

TEST_F(Dispatcher, ChoosingTheFormatInUseLeavesTheOptionStringAlone)
{
    ASSERT_EQ(entry(29)->state(), 1);
    choose(29);
    EXPECT_EQ(Module1::ScrParameter, startUp);
    EXPECT_EQ(Module1::FileExtension, ".png");
    EXPECT_EQ(entry(29)->state(), 1);
}

TEST_F(Dispatcher, DelaysReplaceEachOtherAndSwitchOff)
{
    // Choosing another delay replaces the previous delay option; the 10 s string below holds no "
    // -T 5 ".
    choose(34);
    EXPECT_EQ(Module1::ScrTimer, 5);
    choose(35);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -i ", " -t PNG ", " -T 10 "}));
    EXPECT_EQ(Module1::ScrTimer, 10);
    EXPECT_EQ(entry(35)->state(), 1);
    // Choosing the checked delay removes its option and sets the timer back to 0.
    choose(35);
    EXPECT_EQ(Module1::ScrParameter, startUp);
    EXPECT_EQ(Module1::ScrTimer, 0);
    EXPECT_EQ(entry(35)->state(), 0);
}

TEST_F(Dispatcher, DelaysTakeOutOnlyTheFirstOccurrence)
{
    // Traced: unchecked 33 removes one " -T 5 " and the " -T 15 " (the first of each delay option
    // present), then appends " -T 3 ".
    Module1::ScrParameter = joined({"-d", " -T 5 ", " -T 15 ", " -T 5 ", " -T 5 "});
    buildStatusMenu();
    choose(33);
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -T 5 ", " -T 5 ", " -T 3 "}));
    EXPECT_EQ(Module1::ScrTimer, 3);
    choose(33); // checked now: the first of each delay option goes
    EXPECT_EQ(Module1::ScrParameter, joined({"-d", " -T 5 "}));
    EXPECT_EQ(Module1::ScrTimer, 0);
}

TEST_F(Dispatcher, WebEntriesOpenTheirAddressesInTheUsersLanguage)
{
    using namespace ModuleLanguage;
    // Each web entry opens one address, taken from the translated texts of the current language.
    const std::pair<std::int64_t, QString> cases[] = {
        {14, langTamrixURLLong()}, {15, langProductPageWeb()}, {16, langNewsURL()},
        {18, langAppsURL()},       {41, langPrivacyPolicyURL()},
    };
    for (const auto& [tag, url] : cases) {
        // Cleared each round so that each tag is checked for exactly one opened address.
        urls.opened.clear();
        choose(tag);
        EXPECT_EQ(urls.opened, QStringList{url}) << tag;
    }
}

TEST_F(Dispatcher, HelpAndReleaseNotesOpenTheBundleDocuments)
{
    // Opened in the order chosen, so index 0 is the help book and index 1 the release notes.
    choose(12);
    choose(13);
    ASSERT_EQ(documents.opened.size(), 2);
    EXPECT_TRUE(documents.opened[0].endsWith("/Resources/" + ModuleLanguage::langHelpBookName()));
    EXPECT_TRUE(documents.opened[1].endsWith("/Resources/" + ModuleLanguage::langNewInThisReleaseHelp()));
}

TEST_F(Dispatcher, CaptureFolderEntryShowsTheFolder)
{
    // A fresh home, so CheckOutputFolder sets up an empty capture folder there.
    TempHome home;
    Module1::CheckOutputFolder();
    choose(38);
    EXPECT_EQ(desktop.opened, QStringList{Module1::OutputFolder.NativePath()});
}

TEST_F(Dispatcher, EveryActionRefreshesTheBadgeFirstWhenTheDockIconIsShown)
{
    // With the dock icon hidden, no badge refresh happens at all.
    choose(6);
    EXPECT_TRUE(desktop.badges.isEmpty());
    Module1::DockIconVisible = true;
    choose(6);
    // Once by the action, once by the rebuilt status item.
    EXPECT_EQ(desktop.badges.size(), 2);
}

// The badge is refreshed before the command, after a capture and by the
// rebuilt status item, each time with what the folder holds then.
TEST_F(Dispatcher, TheBadgeCountsTheCaptureFolderAtEachRefresh)
{
    TempHome home;
    FakeCaptureTool tool;
    doubles::Screens screens;
    screens.screens = {{1920, 1080, 24}};
    Module1::CheckOutputFolder();
    Module1::DockIconVisible = true;
    // Run once before counting, so later refreshes start from a known folder state.
    choose(6); // the first count
    desktop.badges.clear();

    choose(6);
    // An empty folder gives an empty badge text, not "0".
    EXPECT_EQ(desktop.badges, (QStringList{"", ""}));

    desktop.badges.clear();
    // Tag 0 runs the capture tool; the first badge is taken before the new file exists.
    choose(0);
    ASSERT_EQ(tool.runs(), 1);
    EXPECT_EQ(desktop.badges, (QStringList{"", "1", "1"})) << "before the capture, after it, and by the rebuild";

    // A file put there by someone else shows at the start of the next action.
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/other.png"));
    desktop.badges.clear();
    choose(6);
    EXPECT_EQ(desktop.badges, (QStringList{"2", "2"}));
}

TEST_F(Dispatcher, AnEntryChosenWhileAMessageBoxIsOpenIsNotHandled)
{
    TempHome home;
    Module1::CheckOutputFolder();
    {
        // While the hold lives, triggering the entry's Qt action runs nothing; the hold ends at
        // the closing brace.
        const platform::EventHold messageBoxOpen;
        ASSERT_NE(entry(38)->qtAction(), nullptr);
        entry(38)->qtAction()->trigger();
        EXPECT_TRUE(desktop.opened.isEmpty());
    }
    entry(38)->qtAction()->trigger();
    EXPECT_EQ(desktop.opened, QStringList{Module1::OutputFolder.NativePath()}) << "chosen again once the box is gone";
}

TEST_F(Dispatcher, TheBadgeIsRefreshedBeforeTheCommandRuns)
{
    TempHome home;
    Module1::CheckOutputFolder();
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/a.png"));
    Module1::DockIconVisible = true;
    desktop.calls.clear();
    choose(38); // the capture folder entry
    // The double records badge and open calls in order, so index 0 shows which came first.
    ASSERT_GE(desktop.calls.size(), 2);
    EXPECT_EQ(desktop.calls[0], "badge 1");
    EXPECT_EQ(desktop.calls[1], QStringLiteral("open ") + Module1::OutputFolder.NativePath());
}

TEST_F(Dispatcher, TagsWithoutAPartOnlyRefreshAndRebuild)
{
    Module1::DockIconVisible = true;
    // These tags have no command: 32 is the entry holding the formats submenu, 99 and -5 are
    // unknown, and the others are absent from this menu or do nothing.
    for (std::int64_t tag : {17, 32, 37, 39, 42, 99, -5}) {
        SCOPED_TRACE(tag);
        desktop.badges.clear();
        const std::weak_ptr<MyCocoaStatusItemMBS> before = Module1::e;
        const std::shared_ptr<NSMenuMBS> oldMenu = Module1::e->menu();
        const std::shared_ptr<NSMenuItemMBS> item = extraEntry(tag);
        item->Event_Action();
        EXPECT_EQ(Module1::ScrParameter, startUp);
        EXPECT_EQ(Module1::FileExtension, ".png");
        EXPECT_EQ(Module1::ScrTimer, 0);
        EXPECT_EQ(desktop.badges.size(), 2);
        // The old status item is gone once the rebuild replaces it.
        EXPECT_TRUE(before.expired());
        EXPECT_EQ(oldMenu->numberOfItems(), 0);
        EXPECT_EQ(item->menu(), nullptr);
        // The new menu has the 34 standard entries; the extra entry is not carried over.
        EXPECT_EQ(Module1::e->menu()->numberOfItems(), 34);
        EXPECT_TRUE(urls.opened.isEmpty());
        EXPECT_TRUE(messages.shown.isEmpty());
    }
}

TEST_F(Dispatcher, UpdateEntryShowsTheUpdateWindowWhichChecksOnce)
{
    LoopbackHttpServer server;
    // The server never answers, so the check stays in progress and its progress indicator stays
    // visible.
    server.mode = LoopbackHttpServer::Mode::Hang;
    qputenv("FENNROW_UPDATE_URL", server.url().toUtf8());
    choose(40);
    VersionsCheckWindow& window = VersionsCheckWindow::instance();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Progress()->Visible());
    choose(40);
    EXPECT_EQ(&VersionsCheckWindow::instance(), &window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }));
    // Gives a second choice time to send a request, if it were going to.
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), 1) << "showing the open window starts no check";
    EXPECT_EQ(Module1::e->menu()->numberOfItems(), 34);
    qunsetenv("FENNROW_UPDATE_URL");
}

TEST_F(Dispatcher, PreferencesEntryShowsTheOneWindowAndRebuilds)
{
    // A weak pointer, so that this test does not keep the old status item alive.
    const std::weak_ptr<MyCocoaStatusItemMBS> before = Module1::e;
    choose(21);
    WindowSettings& window = WindowSettings::instance();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(before.expired());
    choose(21);
    EXPECT_EQ(&WindowSettings::instance(), &window) << "an open window only comes to the front";
}

TEST_F(Dispatcher, TouchBarEntryIsUncheckedAfterBeingChosen)
{
    // The touch bar double makes entry 42 part of the rebuilt menu.
    TouchBarDouble touchBar(true);
    buildStatusMenu();
    choose(42);
    ASSERT_NE(entry(42), nullptr);
    EXPECT_EQ(entry(42)->state(), 0);
    EXPECT_EQ(Module1::ScrParameter, startUp);
}

TEST_F(Dispatcher, TheRebuildEmptiesTheMenuThatHeldTheEntry)
{
    const std::shared_ptr<NSMenuMBS> top = Module1::e->menu();
    // Taken before the rebuild, which empties this submenu.
    const std::shared_ptr<NSMenuMBS> formats = entry(32)->submenu();
    choose(25);
    EXPECT_EQ(formats->numberOfItems(), 0);
    EXPECT_EQ(top->numberOfItems(), 34); // it goes with its status item
    EXPECT_NE(Module1::e->menu(), top);
}

TEST_F(Dispatcher, QuitEndsTheActionWithoutRebuilding)
{
    const std::shared_ptr<MyCocoaStatusItemMBS> before = Module1::e;
    const std::shared_ptr<NSMenuItemMBS> quit = entry(23);
    const std::size_t entriesMade = App::instance().items.size();
    // The action runs through platform::dispatch, which is how the Quit entry is invoked here
    // instead of calling Event_Action directly.
    platform::dispatch([quit] { quit->Event_Action(); });
    EXPECT_TRUE(platform::quitting());
    EXPECT_EQ(Module1::e, before);
    EXPECT_EQ(before->menu()->numberOfItems(), 34);
    // No entries were made after Quit, so no rebuild started.
    EXPECT_EQ(App::instance().items.size(), entriesMade);
}

TEST_F(Dispatcher, AnErrorInACommandEndsTheActionThere)
{
    TempHome home;
    Module1::CheckOutputFolder();
    desktop.answer = false; // the file manager fails, so a message box comes up
    // The failed open leads to a message box, and this throws from it inside the command.
    messages.onShow = [](const QString&) { throw std::runtime_error("message box failed"); };
    const std::shared_ptr<MyCocoaStatusItemMBS> before = Module1::e;
    const std::size_t entriesMade = App::instance().items.size();

    EXPECT_THROW(entry(38)->Event_Action(), std::runtime_error);

    // The status item, its menu and the count of entries made are all unchanged, so the action
    // stopped before the rebuild.
    EXPECT_EQ(Module1::e, before);
    EXPECT_EQ(before->menu()->numberOfItems(), 34);
    EXPECT_EQ(App::instance().items.size(), entriesMade);
}

TEST_F(Dispatcher, AnErrorInTheRebuildKeepsTheEditsMadeBeforeIt)
{
    const std::shared_ptr<NSMenuMBS> oldMenu = Module1::e->menu();
    const std::shared_ptr<NSMenuItemMBS> sound = entry(6);
    // Dark appearance makes the rebuild load a dark picture, which the double makes fail.
    appearance.dark = true; // the rebuild asks for a picture not loaded yet
    pictures.failWith = [](const QString& name) {
        if (name == "Screencapture_wbw16")
            throw std::runtime_error("picture failed");
    };

    EXPECT_THROW(sound->Event_Action(), std::runtime_error);

    // The flag, the appended " -x " and the entry's state were all set before the rebuild threw.
    EXPECT_TRUE(Module1::NoSound);
    EXPECT_EQ(Module1::ScrParameter, startUp + " -x ");
    EXPECT_EQ(sound->state(), 1);
    EXPECT_EQ(oldMenu->numberOfItems(), 0);
    // The rebuild had already emptied the old menu and left no menu on the status item when the
    // error came.
    EXPECT_EQ(Module1::e->menu(), nullptr);
}

TEST_F(Dispatcher, ChoosingAnEntryInTheShownMenuRebuildsItFromInsideItsOwnAction)
{
    const QPointer<QMenu> shown = Module1::e->menu()->qtMenu();
    ASSERT_FALSE(shown.isNull());
    // Shown for real, so the click runs the action from inside the open menu.
    shown->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QAction* sound = entry(6)->qtAction();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(sound).center());

    EXPECT_TRUE(Module1::NoSound);
    EXPECT_EQ(entry(6)->state(), 1);
    // The shown QMenu is only deleted once deferred deletions are processed, which is what turns
    // the guarded pointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // And from a submenu, twice in a row through the new menu.
    entry(25)->qtAction()->trigger();
    entry(24)->qtAction()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Module1::FileExtension, ".bmp");
    EXPECT_EQ(entry(24)->state(), 1);
    EXPECT_NE(entry(24)->qtAction(), nullptr);
}
