/*
 * Tests the status menu by building it through App's CreateMenu and AddMenu, then reading the
 * model left in Module1::e: its layout, titles, check marks, pictures, status icon, entry lifetime
 * and Qt mirror. Other cases render menus to images and check pixels: a menu the application draws
 * itself, and one filled by menupopup::fill from bus-style entries. Each fixture case changes
 * globals or the appearance double before the build, because the menu reads them only at build
 * time. CaptureStateKeeper in the fixture restores the globals afterwards, so cases run in any
 * order.
 */
#include "StatusMenuFixture.h"

#include "core/ModuleLanguage.h"
#include "platform/DBusMenu.h"
#include "platform/MenuPopup.h"
#include "platform/TrayImages.h"
#include "platform/TrayItem.h"
#include "core/Pictures.h"
#include "support/Contrast.h"
#include "update/UpdateLanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QEvent>
#include <QProcess>
#include <QSet>

#include <functional>
#include <vector>

using namespace ModuleLanguage;

namespace {

// Separators report tag 0, the same as the first entry, so layouts record them as -1 instead; no
// real entry in these layouts has a negative tag.
constexpr std::int64_t separator = -1;

// The main menu from top to bottom; separators as -1.
const std::vector<std::int64_t> mainLayout = {0,  separator, 1,  2,  3,  4,  5,  6,  7,  8,         9,  10,
                                              11, 37,        32, 38, separator, 12, 13, separator, 14, 41,
                                              16, 18,        15, 40, 19, 20, separator, 21, separator, 22,
                                              separator,     23};

// Reads only the given menu's own items, not its submenus, so a header such as 32 appears once,
// without its children.
std::vector<std::int64_t> layoutOf(const NSMenuMBS& menu)
{
    std::vector<std::int64_t> tags;
    for (const auto& item : menu.items())
        tags.push_back(item->isSeparatorItem() ? separator : item->tag());
    return tags;
}

// Every entry of the current menu and its submenus, in order.
std::vector<std::shared_ptr<NSMenuItemMBS>> allEntries()
{
    // Unlike entry(), this expects Module1::e and its menu to exist. It goes one submenu level
    // deep and puts each header before its children, so 28 main entries plus 4 delays and 8
    // formats give 40.
    std::vector<std::shared_ptr<NSMenuItemMBS>> entries;
    for (const auto& item : Module1::e->menu()->items()) {
        if (item->isSeparatorItem())
            continue;
        entries.push_back(item);
        if (item->submenu())
            for (const auto& inner : item->submenu()->items())
                entries.push_back(inner);
    }
    return entries;
}

// Any nonzero state counts as ticked; a set makes the comparison ignore the order of entries.
QSet<std::int64_t> checkedTags()
{
    QSet<std::int64_t> tags;
    for (const auto& item : allEntries())
        if (item->state() != 0)
            tags.insert(item->tag());
    return tags;
}

using StatusMenu = StatusMenuFixture;

} // namespace

// 34 items are 28 titled entries and 6 separators, the same count as mainLayout.
TEST_F(StatusMenu, MainMenuHoldsItsEntriesAndSeparatorsInOrder)
{
    buildStatusMenu();
    const auto& menu = *Module1::e->menu();
    EXPECT_EQ(layoutOf(menu), mainLayout);
    EXPECT_EQ(menu.numberOfItems(), 34);
    EXPECT_TRUE(menu.Title().isEmpty());
    // The build must make the app's own menu and item subclasses, not plain NSMenuMBS and
    // NSMenuItemMBS.
    EXPECT_NE(std::dynamic_pointer_cast<MyNSMenuMBS>(Module1::e->menu()), nullptr);
    for (const auto& item : menu.items())
        EXPECT_NE(std::dynamic_pointer_cast<MyCocoaMenuItemMBS>(item), nullptr);
}

TEST_F(StatusMenu, TouchBarEntryStandsBetweenMainDisplayAndMailWhenThereIsATouchBar)
{
    // The double registers itself as the Touch Bar instance on construction, so it must exist
    // before the build; it unregisters when the test ends.
    TouchBarDouble touchBar(true);
    buildStatusMenu();
    std::vector<std::int64_t> expected = mainLayout;
    // Inserting before the position of 5 puts 42 right after 4, giving ...3, 4, 42, 5....
    expected.insert(std::find(expected.begin(), expected.end(), 5), 42);
    EXPECT_EQ(layoutOf(*Module1::e->menu()), expected);
    const auto touchBarEntry = entry(42);
    ASSERT_NE(touchBarEntry, nullptr);
    EXPECT_EQ(touchBarEntry->title(), langCaptureTouchbar());
    EXPECT_EQ(touchBarEntry->state(), 0);
    EXPECT_EQ(touchBarEntry->image()->picture(), Screencapture16());
}

TEST_F(StatusMenu, EntriesCarryTheirTitlesAndNoShortcut)
{
    buildStatusMenu();
    const std::vector<std::pair<std::int64_t, QString>> titles = {
        {0, langTakeScreenCapture()},
        {1, langCopyToClipboard()},
        {2, langCaptureCursor()},
        {3, langInteractive()},
        {4, langOnlyTheMainDisplay()},
        {5, langSendScrCaptureAsEmail()},
        {6, langCaptureSoundOff()},
        {7, langOpenInPreview()},
        {8, langCaptureSingleWindow()},
        {9, langWithoutShadow()},
        {10, langCaptureWindowWithoutAttachedWindow()},
        {11, langCaptureScreenWithSelectedWindowArea()},
        {12, langMnuHelpBook()},
        {13, langNewInThisRelease()},
        {14, langOpenHomepage()},
        {15, langMnuProductPage()},
        {16, langNews()},
        {18, langMoreApps()},
        {19, langMnuRequestFeature()},
        {20, langMnuReportProblem()},
        {21, langSettings()},
        {22, langAbout()},
        {23, langQuit()},
        {24, "BMP"},
        {25, "GIF"},
        {26, "JPG"},
        {27, "JPEG 2000"},
        {28, "PDF"},
        {29, "PNG"},
        {30, "PS"},
        {31, "TIF"},
        {32, langOutputFormat()},
        {33, lang3Sec()},
        {34, lang5Sec()},
        {35, lang10Sec()},
        {36, lang15Sec()},
        {37, langTimerDelay()},
        {38, langOpenScrFolder()},
        {40, UpdateLanguage::langAppUpdate()},
        {41, langPrivacyPolicy()},
    };
    // The size check makes sure the table names every entry. Tags 17 and 39 appear in neither the
    // table nor any layout.
    EXPECT_EQ(allEntries().size(), titles.size());
    for (const auto& [tag, title] : titles) {
        SCOPED_TRACE(tag);
        const auto item = entry(tag);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->title(), title);
        EXPECT_TRUE(item->keyEquivalent().isEmpty());
        EXPECT_TRUE(item->Enabled());
    }
    // This also checks the actual text of the update title, not only that the entry uses the same
    // function.
    EXPECT_EQ(UpdateLanguage::langAppUpdate(), "Check for update");
}

TEST_F(StatusMenu, OnlyInteractiveHasATooltipAndOnlyTheTwoHeadersASubmenu)
{
    buildStatusMenu();
    for (const auto& item : allEntries()) {
        SCOPED_TRACE(item->tag());
        EXPECT_EQ(item->ToolTip(), item->tag() == 3 ? langInteractiveToolTip() : QString());
        // Only tags 32 and 37 may hold submenus; every other entry, including the submenu entries
        // themselves, must have none.
        EXPECT_EQ(item->submenu() != nullptr, item->tag() == 32 || item->tag() == 37);
    }
    EXPECT_EQ(layoutOf(*entry(37)->submenu()), (std::vector<std::int64_t>{33, 34, 35, 36}));
    EXPECT_EQ(layoutOf(*entry(32)->submenu()), (std::vector<std::int64_t>{24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_TRUE(entry(32)->submenu()->Title().isEmpty());
    // An entry's menu() is the menu that directly holds it, so a format entry points to the format
    // submenu, not to the main menu.
    EXPECT_EQ(entry(29)->menu(), entry(32)->submenu());
    EXPECT_EQ(entry(3)->menu(), Module1::e->menu());
}

TEST_F(StatusMenu, SeparatorsHaveNoTagStateOrPicture)
{
    buildStatusMenu();
    int separators = 0;
    for (const auto& item : Module1::e->menu()->items()) {
        if (!item->isSeparatorItem())
            continue;
        ++separators;
        EXPECT_EQ(item->tag(), 0);
        EXPECT_EQ(item->state(), 0);
        EXPECT_EQ(item->image(), nullptr);
        EXPECT_FALSE(item->Enabled());
    }
    // Matches the six -1 values in mainLayout.
    EXPECT_EQ(separators, 6);
}

// Check marks follow the global state at the moment of the build.
struct CheckMarkCase {
    // Serves both as the printed parameter and, through the name generator below, as the test
    // name, so it must be unique within the suite.
    const char* name;
    std::function<void()> setUp;
    QSet<std::int64_t> checked;
    // Makes gtest print the case's name instead of the raw bytes of the struct.
    friend void PrintTo(const CheckMarkCase& c, std::ostream* os) { *os << c.name; }
};

class StatusMenuCheckMarks : public StatusMenuFixture, public ::testing::WithParamInterface<CheckMarkCase> {};

TEST_P(StatusMenuCheckMarks, FollowTheFlagsDelayAndFormat)
{
    // setUp must run before the build, because ticks are copied from the globals when entries are
    // made.
    GetParam().setUp();
    buildStatusMenu();
    EXPECT_EQ(checkedTags(), GetParam().checked);
}

// The Defaults case shows that the untouched globals tick Interactive (3) and PNG (29). Delay 7
// has no entry, so no delay is ticked. Only one delay and one format can be ticked at a time.
INSTANTIATE_TEST_SUITE_P(
    States, StatusMenuCheckMarks,
    ::testing::Values(
        CheckMarkCase{"Defaults", [] {}, {3, 29}},
        CheckMarkCase{"CopyToClipboard", [] { Module1::CopyToClipboard = true; }, {1, 3, 29}},
        CheckMarkCase{"CaptureCursor", [] { Module1::CaptureCursor = true; }, {2, 3, 29}},
        CheckMarkCase{"InteractiveOff", [] { Module1::InteractiveMode = false; }, {29}},
        CheckMarkCase{"UseMainDisplay", [] { Module1::UseMainDisplay = true; }, {3, 4, 29}},
        CheckMarkCase{"ScrAsEmail", [] { Module1::ScrAsEmail = true; }, {3, 5, 29}},
        CheckMarkCase{"NoSound", [] { Module1::NoSound = true; }, {3, 6, 29}},
        CheckMarkCase{"OpenInPreview", [] { Module1::OpenInPreview = true; }, {3, 7, 29}},
        CheckMarkCase{"CaptureSingleWindow", [] { Module1::CaptureSingleWindow = true; }, {3, 8, 29}},
        CheckMarkCase{"NoShadow", [] { Module1::NoShadow = true; }, {3, 9, 29}},
        CheckMarkCase{"NoAttachedWindow", [] { Module1::NoAttachedWindow = true; }, {3, 10, 29}},
        CheckMarkCase{"CaptureScrArea", [] { Module1::CaptureScrArea = true; }, {3, 11, 29}},
        CheckMarkCase{"Delay3", [] { Module1::ScrTimer = 3; }, {3, 29, 33}},
        CheckMarkCase{"Delay5", [] { Module1::ScrTimer = 5; }, {3, 29, 34}},
        CheckMarkCase{"Delay10", [] { Module1::ScrTimer = 10; }, {3, 29, 35}},
        CheckMarkCase{"Delay15", [] { Module1::ScrTimer = 15; }, {3, 29, 36}},
        CheckMarkCase{"DelayOfNoEntry", [] { Module1::ScrTimer = 7; }, {3, 29}},
        // The extension decides, whatever format options the option string holds.
        CheckMarkCase{"Gif",
                      [] {
                          // With this extension only GIF (25) is ticked; the -t PNG and -t TIF in
                          // the option string tick neither 29 nor 31.
                          Module1::FileExtension = ".gif";
                          Module1::ScrParameter = "-d -i  -t PNG  -t TIF ";
                      },
                      {3, 25}},
        CheckMarkCase{"Bmp", [] { Module1::FileExtension = ".bmp"; }, {3, 24}},
        CheckMarkCase{"Jp2", [] { Module1::FileExtension = ".jp2"; }, {3, 27}},
        CheckMarkCase{"Ps", [] { Module1::FileExtension = ".ps"; }, {3, 30}}),
    [](const ::testing::TestParamInfo<CheckMarkCase>& info) { return std::string(info.param.name); });

// The pictures of the main menu, light and dark; the submenus have none.
struct PictureRow {
    std::int64_t tag;
    // Pictures are held as functions and called in the test, so the table itself makes no
    // pictures.
    platform::PictureRef (*light)();
    platform::PictureRef (*dark)();
};
// Rows follow mainLayout without its separators and cover all 28 main entries. Several entries,
// such as 1, 5 and 7, use the same picture in both shades.
const PictureRow pictureRows[] = {
    {0, Screencapture16, Screencapture_w16},      {1, Paste16, Paste16},
    {2, cursor16, cursor_white16},                {3, Screencapture16, Screencapture_w16},
    {4, Screencapture16, Screencapture_w16},      {5, mail16, mail16},
    {6, sound16, sound_white16},                  {7, Preview16, Preview16},
    {8, NoShadow16, NoShadow16},                  {9, NoShadow16, NoShadow16},
    {10, NoShadow16, NoShadow16},                 {11, Screencapture16, Screencapture_w16},
    {37, uhr16, uhr_white16},                     {32, dikette16, dikette16},
    {38, Folder16, Folder_white16},               {12, help16, help_white16},
    {13, Screencapture16, Screencapture_w16},     {14, TamrixQuadrat_n16, TamrixQuadrat_nw16},
    {41, TamrixQuadrat_n16, TamrixQuadrat_nw16},  {16, TamrixQuadrat_n16, TamrixQuadrat_nw16},
    {18, TamrixQuadrat_n16, TamrixQuadrat_nw16},  {15, Screencapture16, Screencapture_w16},
    {40, Screencapture16, Screencapture_w16},     {19, EMail_sw16, EMail_sw16},
    {20, EMail_sw16, EMail_sw16},                 {21, settings16, settings_white16},
    {22, Screencapture16, Screencapture_w16},     {23, quit16, quit_white16},
};

class StatusMenuPictures : public StatusMenuFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(StatusMenuPictures, FollowTheAppearanceAtBuildTime)
{
    const bool dark = GetParam();
    // Set before the build, because pictures are chosen when entries are made.
    appearance.dark = dark;
    buildStatusMenu();
    // A later switch shows only in the next build.
    appearance.dark = !dark;
    for (const PictureRow& row : pictureRows) {
        SCOPED_TRACE(row.tag);
        const auto item = entry(row.tag);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->image(), nullptr);
        EXPECT_EQ(item->image()->picture(), dark ? row.dark() : row.light());
    }
    // 24 to 36 are the delay and format entries, except 32. Tag 32 is the format header in the
    // main menu and has a picture.
    for (std::int64_t tag = 24; tag <= 36; ++tag) {
        if (tag != 32) {
            EXPECT_EQ(entry(tag)->image(), nullptr) << tag;
        }
    }
    // The status icon itself stays monochrome here, because the colour setting keeps its restored
    // value; StatusIcon covers the colour choice.
    EXPECT_EQ(Module1::e->image()->picture(), dark ? Screencapture_wbw16() : Screencapture_bw16());
}

INSTANTIATE_TEST_SUITE_P(Appearance, StatusMenuPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

struct StatusIconCase {
    bool colour;
    bool dark;
    platform::PictureRef (*picture)();
    const char* name;
    friend void PrintTo(const StatusIconCase& c, std::ostream* os) { *os << c.name; }
};

class StatusIcon : public StatusMenuFixture, public ::testing::WithParamInterface<StatusIconCase> {};

TEST_P(StatusIcon, FollowsColourSettingAndAppearance)
{
    Module1::UseColorIcons = GetParam().colour;
    appearance.dark = GetParam().dark;
    // CreateMenu alone makes the status item but not its menu, which is why the last check expects
    // null.
    App::instance().CreateMenu();
    ASSERT_NE(Module1::e, nullptr);
    EXPECT_EQ(Module1::e->image()->picture(), GetParam().picture());
    EXPECT_EQ(Module1::e->ToolTip(), langAppName());
    EXPECT_TRUE(Module1::e->HighlightMode());
    // Only checks that the status item keeps the length it is given; the value is taken as the
    // build sets it.
    EXPECT_EQ(Module1::e->length(), -1.0f);
    EXPECT_EQ(Module1::e->menu(), nullptr); // the menu comes with AddMenu
}

INSTANTIATE_TEST_SUITE_P(Settings, StatusIcon,
                         ::testing::Values(StatusIconCase{false, false, Screencapture_bw16, "MonochromeLight"},
                                           StatusIconCase{false, true, Screencapture_wbw16, "MonochromeDark"},
                                           StatusIconCase{true, false, Screencapture16, "ColourLight"},
                                           StatusIconCase{true, true, Screencapture_w16, "ColourDark"}),
                         [](const ::testing::TestParamInfo<StatusIconCase>& info) { return info.param.name; });

TEST_F(StatusMenu, TheDockBadgeIsRefreshedOnlyWhenTheDockIconIsShown)
{
    // With the dock icon hidden, which is the restored default, a build records no badge on the
    // desktop double.
    App::instance().CreateMenu();
    EXPECT_TRUE(desktop.badges.isEmpty());
    Module1::DockIconVisible = true;
    App::instance().CreateMenu();
    EXPECT_EQ(desktop.badges.size(), 1);
}

TEST_F(StatusMenu, EachBuildReplacesTheStatusItemAndKeepsOnlyTheEntriesOfTheMenuInUse)
{
    App& app = App::instance();
    buildStatusMenu();
    // Weak pointers watch the first build's objects without keeping them alive, so expired() can
    // prove they were freed.
    const std::weak_ptr<MyCocoaStatusItemMBS> first = Module1::e;
    const std::weak_ptr<NSMenuMBS> firstMenu = Module1::e->menu();
    // Entries with a title: 28 in the main menu, 4 delays, 8 formats.
    ASSERT_EQ(app.items.size(), 40u);
    const std::weak_ptr<NSMenuItemMBS> firstEntry = app.items.front();
    // Quit (23) comes last even after the submenu entries, so app.items grows in build order, with
    // the submenus filled before the tail of the main menu.
    EXPECT_EQ(app.items.back()->tag(), 23);
    for (const auto& item : allEntries())
        EXPECT_NE(std::find(app.items.begin(), app.items.end(), item), app.items.end()) << item->tag();

    // The entries of a replaced menu are let go, so memory stays flat
    // however many actions rebuild the menu.
    for (int build = 0; build < 3; ++build)
        buildStatusMenu();
    // After three more builds the old item, menu and entries are gone, and app.items holds 40
    // entries rather than 160.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstMenu.expired());
    EXPECT_TRUE(firstEntry.expired());
    ASSERT_EQ(app.items.size(), 40u);
    EXPECT_EQ(app.items.front()->tag(), 0);
    for (const auto& item : allEntries())
        EXPECT_NE(std::find(app.items.begin(), app.items.end(), item), app.items.end()) << item->tag();
}

TEST_F(StatusMenu, TheQtMenuMirrorsTheModelAndGoesWithItsStatusItem)
{
    buildStatusMenu();
    // A QPointer becomes null when Qt deletes the menu, which the end of the test relies on.
    const QPointer<QMenu> shown = Module1::e->menu()->qtMenu();
    ASSERT_FALSE(shown.isNull());
    const QList<QAction*> actions = shown->actions();
    ASSERT_EQ(actions.size(), 34);
    // Qt actions follow the model's layout one to one: index 1 is the first separator, and index 4
    // is tag 3, after 0, the separator, 1 and 2.
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[0]->text(), langTakeScreenCapture());
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_EQ(actions[4], entry(3)->qtAction());
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_EQ(actions[4]->toolTip(), langInteractiveToolTip());
    QMenu* formats = entry(32)->qtAction()->menu();
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->actions().size(), 8);
    // PNG is the sixth format (24 to 29), so it is index 5 in the submenu.
    EXPECT_EQ(formats->actions()[5]->text(), "PNG");
    EXPECT_TRUE(formats->actions()[5]->isChecked());

    // A change of a shown entry shows at once.
    entry(6)->setState(1);
    EXPECT_TRUE(entry(6)->qtAction()->isChecked());

    const QPointer<QMenu> formatsShown = formats;
    buildStatusMenu();
    // Runs pending deleteLater requests; the old Qt menus are expected to be gone only after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(formatsShown.isNull());
    EXPECT_FALSE(Module1::e->menu()->qtMenu() == nullptr);
}

// The status menu as the application draws it itself (an X tray, a panel
// that draws no menus), light and dark: a ticked entry with a picture shows a
// check mark beside the picture, an unticked one the same picture alone.
namespace {

QColor at(const QImage& image, int x, int y)
{
    // Shortens the many pixel reads below.
    return image.pixelColor(x, y);
}

struct DrawnMenuCase {
    bool dark;
    const char* picture;
};

void PrintTo(const DrawnMenuCase& c, std::ostream* os) { *os << (c.dark ? "dark, " : "light, ") << c.picture; }

// Checks a menu the application draws itself: drawn in the shade asked
// for, the ticked entry `on` showing a check mark before the same unframed
// picture that the unticked entry `off` shows alone.
void expectMarkBesidePicture(QMenu* shown, QAction* onAction, QAction* offAction, int pictureWidth, bool dark)
{
    ASSERT_NE(shown, nullptr);
    // Lays the menu out so that action geometry and the grabbed image agree.
    shown->adjustSize();
    // grab() renders the widget into a pixmap without showing it on screen.
    const QImage shot = shown->grab().toImage();
    const QRect on = shown->actionGeometry(onAction);
    const QRect off = shown->actionGeometry(offAction);
    // Both rows must be the same size so that the same offsets address the same spot in each.
    ASSERT_EQ(on.size(), off.size());
    ASSERT_TRUE(shot.rect().contains(on) && shot.rect().contains(off));

    // The menu is drawn in the appearance it was made for.
    const QColor ground = at(shot, off.right() - 2, off.center().y());
    EXPECT_EQ(ground.lightnessF() < 0.5, dark) << ground.name().toStdString();

    // The menu's frame, where the rows reach into it (left, right, top of
    // the first row, bottom of the last).
    int frame = 0;
    // Counts columns from the row's left edge until the background appears, capped at half the row
    // width; that count is the frame width.
    while (frame < off.width() / 2 && at(shot, off.left() + frame, off.center().y()) != ground)
        ++frame;
    // Where the picture stands: the first column of the unticked row after
    // the frame that is not the menu's ground.
    int pictureLeft = -1;
    // Scans columns left to right, and each column top to bottom inside the frame. For example, if
    // column 24 holds the first non-background pixel, pictureLeft is 24.
    for (int x = off.left() + frame; x < off.right() && pictureLeft < 0; ++x)
        for (int y = off.top() + frame; y <= off.bottom() - frame && pictureLeft < 0; ++y)
            if (at(shot, x, y) != ground)
                pictureLeft = x - off.left();
    // There must be background between the frame and the picture, or there is no room for a mark.
    ASSERT_GT(pictureLeft, frame);

    // The picture is the same in both rows, unframed...
    const int rows = on.height() - frame;
    // The columns come from the unticked row, and the ticked row must match them pixel for pixel,
    // so a tick may not frame, shift or tint the picture.
    for (int dx = pictureLeft; dx < pictureLeft + pictureWidth; ++dx)
        for (int dy = frame; dy < rows; ++dy)
            ASSERT_EQ(at(shot, on.left() + dx, on.top() + dy), at(shot, off.left() + dx, off.top() + dy))
                << "picture differs at " << dx << "," << dy;
    // ...and before it the ticked row has a mark that stands out from the
    // ground, the unticked row nothing.
    int markPixels = 0;
    // The strip left of the picture must be pure background in the unticked row. In the ticked
    // row, pixels whose contrast::ratio against the background is at least 3.0 count as mark.
    for (int dx = frame; dx < pictureLeft; ++dx) {
        for (int dy = frame; dy < rows; ++dy) {
            EXPECT_EQ(at(shot, off.left() + dx, off.top() + dy), ground);
            markPixels += contrast::ratio(at(shot, on.left() + dx, on.top() + dy), ground) >= 3.0;
        }
    }
    // At least 8 such pixels must appear; a few stray antialiased pixels alone would not pass.
    EXPECT_GE(markPixels, 8) << "no check mark before the picture";
}

class SelfDrawnMenu : public StatusMenuFixture, public ::testing::WithParamInterface<DrawnMenuCase> {};

} // namespace

TEST_P(SelfDrawnMenu, ATickedEntryShowsACheckMarkBesideItsPicture)
{
    appearance.dark = GetParam().dark;
    // Loads the picture from the resources of the built bundle; the path prefix is fixed at
    // compile time.
    const auto picture = std::make_shared<const QImage>(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/")
                                                        + QString::fromLatin1(GetParam().picture)
                                                        + QStringLiteral(".png"));
    // A failed load gives a null image, so a wrong name fails here rather than in the pixel
    // checks.
    ASSERT_FALSE(picture->isNull());
    // Both entries share the same picture object and title, so the only difference between them is
    // their state.
    auto entryWith = [&](std::int64_t state) {
        auto item = std::make_shared<MyCocoaMenuItemMBS>(QString(), QString());
        item->CreateMenuItem(langInteractive(), QString());
        item->setState(state);
        item->setImage(std::make_shared<NSImageMBS>(picture));
        return item;
    };
    const auto ticked = entryWith(1), unticked = entryWith(0);
    auto menu = std::make_shared<NSMenuMBS>(QString());
    menu->addItem(ticked);
    menu->addItem(unticked);
    // The menu is attached to a local status item before its Qt menu is read; the item lives to
    // the end of the test.
    MyCocoaStatusItemMBS item;
    item.setMenu(menu);
    expectMarkBesidePicture(menu->qtMenu(), ticked->qtAction(), unticked->qtAction(), picture->width(),
                            GetParam().dark);
}

// On a Wayland desktop a process of its own draws the menu it reads from the
// bus: the same ticks beside the same pictures, in the shade the host sees
// the menu in, whatever the application's own appearance.
TEST_P(SelfDrawnMenu, TheMenuProcessShowsTheSameMarks)
{
    // Sets the application's appearance opposite to the one asked of fill, so the shade can only
    // come from fill's dark argument.
    appearance.dark = !GetParam().dark;
    const QString path = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/")
                         + QString::fromLatin1(GetParam().picture) + QStringLiteral(".png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    const QImage picture = QImage::fromData(png);
    ASSERT_FALSE(picture.isNull());
    platform::menupopup::Entry root;
    // State 1 is added first, so actions.at(0) is the ticked entry (id 11) and actions.at(1) the
    // unticked one (id 10).
    for (int state : {1, 0}) {
        platform::menupopup::Entry entry;
        entry.id = 10 + state;
        // The icon is passed as the PNG file's bytes, and the tick as a checkmark toggle with
        // state 1 or 0.
        entry.properties = {{QStringLiteral("label"), langInteractive()},
                            {QStringLiteral("icon-data"), png},
                            {QStringLiteral("toggle-type"), QStringLiteral("checkmark")},
                            {QStringLiteral("toggle-state"), state}};
        root.children << entry;
    }
    QMenu menu;
    platform::menupopup::fill(menu, root, GetParam().dark);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    expectMarkBesidePicture(&menu, actions.at(0), actions.at(1), picture.width(), GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Appearance, SelfDrawnMenu,
                         ::testing::Values(DrawnMenuCase{false, "Screencapture16"},
                                           DrawnMenuCase{true, "Screencapture_w16"},
                                           DrawnMenuCase{false, "cursor16"},
                                           DrawnMenuCase{true, "cursor_white16"}),
                         [](const ::testing::TestParamInfo<DrawnMenuCase>& info) {
                             // For example, {true, "Screencapture_w16"} is named
                             // DarkScreencapturew16.
                             return std::string(info.param.dark ? "Dark" : "Light")
                                 + QString::fromLatin1(info.param.picture).remove(QLatin1Char('_')).toStdString();
                         });

// Of an entry that offers hosts its picture on a rim, the menu process, which
// knows the shade it draws the menu in, shows the plain picture; an entry
// with one picture shows that one.
TEST(MenuProcess, ShowsThePlainPictureWhereAnEntryOffersOne)
{
    // A plain TEST without the fixture: it touches no Module1 globals and no doubles.
    const QString resources = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/");
    const QImage quit(resources + QStringLiteral("quit16.png"));
    const QImage mail(resources + QStringLiteral("mail16.png"));
    ASSERT_FALSE(quit.isNull());
    ASSERT_FALSE(mail.isNull());
    // Ink for a light menu, since fill below is called with dark false.
    const QColor ink = platform::trayimages::inkFor(false);
    const QByteArray plain = platform::trayimages::png(quit, ink);
    const QByteArray rimmed = platform::trayimages::hostMenuPng(quit, ink, 1);
    // The two encodings must differ, or the check of which one is shown could not tell them apart.
    ASSERT_NE(plain, rimmed);
    platform::menupopup::Entry root;
    // The first entry offers both a rimmed icon-data and a plain picture under plainIconData; the
    // second offers only icon-data.
    platform::menupopup::Entry both{1, {{QStringLiteral("label"), langQuit()}, {QStringLiteral("icon-data"), rimmed},
                                        {QString::fromLatin1(platform::DBusMenu::plainIconData), plain}}, {}};
    platform::menupopup::Entry one{2, {{QStringLiteral("label"), langSendScrCaptureAsEmail()},
                                       {QStringLiteral("icon-data"), platform::trayimages::png(mail, ink)}}, {}};
    root.children << both << one;
    QMenu menu;
    platform::menupopup::fill(menu, root, false);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    // Compared as a pixmap holds them, premultiplied.
    auto held = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    // A 16x16 pixmap at scale 1.0, converted to premultiplied ARGB, so both sides are compared in
    // the same format.
    auto shown = [&](const QAction* action) { return held(action->icon().pixmap(QSize(16, 16), 1.0).toImage()); };
    // The plain picture must be shown, not the rimmed one offered for hosts.
    EXPECT_EQ(shown(actions.at(0)), held(QImage::fromData(plain)));
    // The expected picture is the mail16 file itself, so its PNG made with the light ink must
    // decode to the same premultiplied pixels.
    EXPECT_EQ(shown(actions.at(1)), held(mail));
}

TEST_F(StatusMenu, WithoutATrayItSaysSoOnceAndGoesOn)
{
    // The tray is a process-wide singleton, so its told-no-tray flag carries over from earlier
    // cases in the same run.
    platform::TrayItem& tray = platform::TrayItem::instance();
    if (tray.host() != platform::TrayItem::Host::None)
        GTEST_SKIP() << "this desktop has a tray";
    // Said once for the whole time without a tray, also when an earlier case
    // of this process already said it.
    const int expected = tray.toldNoTray() ? 0 : 1;
    ::testing::internal::CaptureStderr();
    // Two builds check that the message is not repeated per build.
    buildStatusMenu();
    buildStatusMenu();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(QString::fromStdString(err).count("No system tray is available"), expected) << err;
    EXPECT_TRUE(tray.toldNoTray());
    // Without a tray the status item is not placed, yet the build still gives it a menu and goes
    // on.
    EXPECT_FALSE(Module1::e->inStatusBar());
    EXPECT_NE(Module1::e->menu(), nullptr);
}
