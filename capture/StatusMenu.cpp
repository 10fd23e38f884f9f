// The status item and its menu. Every build makes a new status item and a
// whole new menu from the global capture state; nothing edits a menu in place.
#include "capture/MyCocoaMenuItemMBS.h"
#include "capture/MyCocoaStatusItemMBS.h"
#include "capture/MyNSMenuMBS.h"
#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "core/Pictures.h"
#include "update/UpdateLanguage.h"

#include "platform/SystemServices.h"

#include <cstdint>
#include <stdexcept>

namespace {

using Text = QString (*)(const QString& language);
using Picture = platform::PictureRef (*)();

// One entry with a title. `checked` is asked only where the row has a check
// rule; a row without a picture has neither picture function.
struct Row {
    // Produces the entry's caption. makeEntry calls it with an empty language, so the accessor
    // answers in the user's language; the output-format rows use fixed, which ignores the
    // language.
    Text title;
    // The number the command dispatcher reads to pick the action. Tags are not in menu order
    // (Privacy Policy is 41 and Capture Touchbar is 42), so a new row needs a tag no other row
    // uses.
    std::int64_t tag;
    // Read once per build: true gives the entry state 1 and false gives state 0. A row without a
    // rule never has its state set.
    bool (*checked)() = nullptr;
    // makeEntry tests only this pointer before calling whichever of the pair the menu's appearance
    // selects, so a row that sets light must also set dark.
    Picture light = nullptr;
    Picture dark = nullptr;
    // Only the Interactive entry sets one.
    Text toolTip = nullptr;
};

// Bound at compile time to one of the global capture flags, it reads the flag's current value, so
// each menu build shows the flags as they are at that moment.
template <const bool& flag>
bool isSet()
{
    return flag;
}

// With the default ScrTimer of 0, no delay row is checked; with ScrTimer 10, only the row using
// delayIs<10> is.
template <std::int64_t seconds>
bool delayIs()
{
    return Module1::ScrTimer == seconds;
}

// An exact, case-sensitive match against the dotted extension: ".png" checks the PNG row, while
// ".PNG" would check none.
template <const char* extension>
bool formatIs()
{
    return Module1::FileExtension == QLatin1String(extension);
}

// The output-format names are the same in every language.
template <const char* name>
QString fixed(const QString&)
{
    return QString::fromLatin1(name);
}

// Labels pair by position with the extensions below, so "JPEG 2000" goes with ".jp2".
constexpr char bmp[] = "BMP", gif[] = "GIF", jpg[] = "JPG", jp2[] = "JPEG 2000", pdf[] = "PDF", png[] = "PNG",
               ps[] = "PS", tif[] = "TIF";
constexpr char dotBmp[] = ".bmp", dotGif[] = ".gif", dotJpg[] = ".jpg", dotJp2[] = ".jp2", dotPdf[] = ".pdf",
               dotPng[] = ".png", dotPs[] = ".ps", dotTif[] = ".tif";

using namespace ModuleLanguage;

// Tags 33 to 36; there is no row for a delay of 0.
const Row delayRows[] = {
    {lang3Sec, 33, delayIs<3>},
    {lang5Sec, 34, delayIs<5>},
    {lang10Sec, 35, delayIs<10>},
    {lang15Sec, 36, delayIs<15>},
};

const Row formatRows[] = {
    {fixed<bmp>, 24, formatIs<dotBmp>}, {fixed<gif>, 25, formatIs<dotGif>}, {fixed<jpg>, 26, formatIs<dotJpg>},
    {fixed<jp2>, 27, formatIs<dotJp2>}, {fixed<pdf>, 28, formatIs<dotPdf>}, {fixed<png>, 29, formatIs<dotPng>},
    {fixed<ps>, 30, formatIs<dotPs>},   {fixed<tif>, 31, formatIs<dotTif>},
};

// Creates the entry empty, then gives it its caption, enables it and tags it. It adds a state,
// tool tip and picture only where the row supplies them, and calls the picture function anew on
// every build.
std::shared_ptr<MyCocoaMenuItemMBS> makeEntry(const Row& row)
{
    auto item = std::make_shared<MyCocoaMenuItemMBS>(QString(), QString());
    item->CreateMenuItem(row.title(QString()), QString());
    item->setEnabled(true);
    item->setTag(row.tag);
    if (row.checked)
        item->setState(row.checked() ? 1 : 0);
    if (row.toolTip)
        item->setToolTip(row.toolTip(QString()));
    if (row.light) {
        // The menu's appearance: a tray host may draw the menu in its own theme.
        const Picture picture = platform::StatusMenuIsDark() ? row.dark : row.light;
        item->setImage(std::make_shared<NSImageMBS>(picture()));
    }
    return item;
}

// Records the entry in App::instance().items before adding it, so that list holds every titled
// entry of the menu in use, submenu entries included. Separators go through addSeparator and are
// never recorded.
void add(NSMenuMBS& menu, const std::shared_ptr<MyCocoaMenuItemMBS>& item)
{
    App::instance().items.push_back(item);
    menu.addItem(item);
}

void addSeparator(NSMenuMBS& menu)
{
    auto item = std::make_shared<MyCocoaMenuItemMBS>(QString(), QString());
    item->CreateSeparator();
    menu.addItem(item);
}

// N is deduced from the array, so a row added to delayRows or formatRows needs no change here.
template <std::size_t N>
std::shared_ptr<NSMenuMBS> makeSubmenu(const Row (&rows)[N])
{
    auto submenu = std::make_shared<NSMenuMBS>(QString());
    for (const Row& row : rows)
        add(*submenu, makeEntry(row));
    return submenu;
}

// The header's row has no check rule, so it carries no state. makeSubmenu has already recorded the
// submenu's entries, so they come before the header in App::instance().items.
void addHeader(NSMenuMBS& menu, const std::shared_ptr<NSMenuMBS>& submenu, const Row& row)
{
    auto header = makeEntry(row);
    header->setSubmenu(submenu);
    add(menu, header);
}

} // namespace

// The icon depends on two settings: UseColorIcons chooses colour or black-and-white, and system
// dark mode chooses the white variant. For example, colour off with dark mode on gives
// Screencapture_wbw16. The new item has no menu until AddMenu runs.
void App::CreateMenu()
{
    auto item = std::make_shared<MyCocoaStatusItemMBS>();
    Module1::e = item; // the previous status item leaves the status bar here
    item->CreateMenu(-1.0f);
    item->setToolTip(langAppName(QString()));
    const bool dark = platform::IsDarkMode();
    const platform::PictureRef icon = Module1::UseColorIcons ? (dark ? Screencapture_w16() : Screencapture16())
                                                             : (dark ? Screencapture_wbw16() : Screencapture_bw16());
    item->setImage(std::make_shared<NSImageMBS>(icon));
    item->setHighlightMode(true);
    // SetDockScrCount lists OutputFolder, which Event_Opening sets through CheckOutputFolder
    // before calling this.
    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();
}

// Builds the whole menu from the current flags, delay and format, and hands it to the status item
// only once it is complete.
void App::AddMenu()
{
    using namespace Module1;
    if (!Module1::e)
        throw std::logic_error("App::AddMenu: no status item to attach the menu to");
    // Only the entries of the menu in use are kept: nothing reads those of
    // earlier menus, and keeping them grew the process with every action.
    App::instance().items.clear();
    auto menu = std::make_shared<MyNSMenuMBS>(QString());
    NSMenuMBS& m = *menu;

    add(m, makeEntry({langTakeScreenCapture, 0, nullptr, Screencapture16, Screencapture_w16}));
    addSeparator(m);
    add(m, makeEntry({langCopyToClipboard, 1, isSet<CopyToClipboard>, Paste16, Paste16}));
    add(m, makeEntry({langCaptureCursor, 2, isSet<CaptureCursor>, cursor16, cursor_white16}));
    add(m, makeEntry({langInteractive, 3, isSet<InteractiveMode>, Screencapture16, Screencapture_w16,
                      langInteractiveToolTip}));
    add(m, makeEntry({langOnlyTheMainDisplay, 4, isSet<UseMainDisplay>, Screencapture16, Screencapture_w16}));
    // This entry appears only where a Touch Bar is available, so positions differ between
    // machines; entries are told apart by tag.
    if (NSTouchBarMBS::Available())
        add(m, makeEntry({langCaptureTouchbar, 42, nullptr, Screencapture16, Screencapture_w16}));
    add(m, makeEntry({langSendScrCaptureAsEmail, 5, isSet<ScrAsEmail>, mail16, mail16}));
    add(m, makeEntry({langCaptureSoundOff, 6, isSet<NoSound>, sound16, sound_white16}));
    add(m, makeEntry({langOpenInPreview, 7, isSet<OpenInPreview>, Preview16, Preview16}));
    add(m, makeEntry({langCaptureSingleWindow, 8, isSet<CaptureSingleWindow>, NoShadow16, NoShadow16}));
    add(m, makeEntry({langWithoutShadow, 9, isSet<NoShadow>, NoShadow16, NoShadow16}));
    add(m, makeEntry({langCaptureWindowWithoutAttachedWindow, 10, isSet<NoAttachedWindow>, NoShadow16, NoShadow16}));
    add(m, makeEntry({langCaptureScreenWithSelectedWindowArea, 11, isSet<CaptureScrArea>, Screencapture16,
                      Screencapture_w16}));
    addHeader(m, makeSubmenu(delayRows), {langTimerDelay, 37, nullptr, uhr16, uhr_white16});
    addHeader(m, makeSubmenu(formatRows), {langOutputFormat, 32, nullptr, dikette16, dikette16});
    add(m, makeEntry({langOpenScrFolder, 38, nullptr, Folder16, Folder_white16}));
    addSeparator(m);
    add(m, makeEntry({langMnuHelpBook, 12, nullptr, help16, help_white16}));
    add(m, makeEntry({langNewInThisRelease, 13, nullptr, Screencapture16, Screencapture_w16}));
    addSeparator(m);
    add(m, makeEntry({langOpenHomepage, 14, nullptr, TamrixQuadrat_n16, TamrixQuadrat_nw16}));
    add(m, makeEntry({langPrivacyPolicy, 41, nullptr, TamrixQuadrat_n16, TamrixQuadrat_nw16}));
    add(m, makeEntry({langNews, 16, nullptr, TamrixQuadrat_n16, TamrixQuadrat_nw16}));
    add(m, makeEntry({langMoreApps, 18, nullptr, TamrixQuadrat_n16, TamrixQuadrat_nw16}));
    add(m, makeEntry({langMnuProductPage, 15, nullptr, Screencapture16, Screencapture_w16}));
    add(m, makeEntry({UpdateLanguage::langAppUpdate, 40, nullptr, Screencapture16, Screencapture_w16}));
    add(m, makeEntry({langMnuRequestFeature, 19, nullptr, EMail_sw16, EMail_sw16}));
    add(m, makeEntry({langMnuReportProblem, 20, nullptr, EMail_sw16, EMail_sw16}));
    addSeparator(m);
    add(m, makeEntry({langSettings, 21, nullptr, settings16, settings_white16}));
    addSeparator(m);
    add(m, makeEntry({langAbout, 22, nullptr, Screencapture16, Screencapture_w16}));
    addSeparator(m);
    add(m, makeEntry({langQuit, 23, nullptr, quit16, quit_white16}));

    // Replaces the menu of the status item created by the last CreateMenu.
    Module1::e->setMenu(menu);
}
