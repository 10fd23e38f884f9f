// The status-menu command dispatcher. Option, format and delay entries edit
// the capture tool's option string (Module1::ScrParameter) and the flags that
// mirror it; commands call out; every action except quitting ends with a
// fresh status item and menu. An error ends the action where it arises.
#include "capture/MyCocoaMenuItemMBS.h"

#include "about/ModuleErrorAndFeature.h"
#include "about/wAbout.h"
#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "core/WindowSettings.h"

#include "platform/Runtime.h"
#include "platform/SystemServices.h"
#include "update/VersionsCheckWindow.h"

#include <cstdint>
#include <vector>

namespace {

// Option strings are matched exactly: " -c " and " -C " are different options.
void append(const QString& option)
{
    Module1::ScrParameter += option;
}

void removeAll(const QString& option)
{
    Module1::ScrParameter.remove(option, Qt::CaseSensitive);
}

void removeFirst(const QString& option)
{
    const qsizetype at = Module1::ScrParameter.indexOf(option, 0, Qt::CaseSensitive);
    if (at >= 0)
        Module1::ScrParameter.remove(at, option.size());
}

// The eleven capture options, by tag: a flag and the option string it stands for.
struct Option {
    bool* flag;
    const char* text;
};
Option option(std::int64_t tag)
{
    using namespace Module1;
    static const Option options[] = {
        {nullptr, nullptr},
        {&CopyToClipboard, " -c "},
        {&CaptureCursor, " -C "},
        {&InteractiveMode, " -i "},
        {&UseMainDisplay, " -m "},
        {&ScrAsEmail, " -M "},
        {&NoSound, " -x "},
        {&OpenInPreview, " -P "},
        {&CaptureSingleWindow, " -w "},
        {&NoShadow, " -o "},
        {&NoAttachedWindow, " -a "},
        {&CaptureScrArea, " -S "},
    };
    return options[tag];
}

// A flag that becomes true appends its option; one that becomes false takes
// every occurrence of its option out.
void set(std::int64_t tag, bool on)
{
    const Option o = option(tag);
    const QString text = QString::fromLatin1(o.text);
    if (on)
        append(text);
    else
        removeAll(text);
    *o.flag = on;
}

struct Change {
    std::int64_t tag;
    bool on;
};

// What switching an option on changes besides it, in this order. Options
// that cannot be combined switch each other off. A window without its
// attached windows (10) is a single-window capture: that option is appended
// even when it is there already.
const std::vector<Change>& alsoWhenSwitchedOn(std::int64_t tag)
{
    static const std::vector<Change> table[] = {
        {},
        /* 1 */ {{5, false}, {7, false}},
        /* 2 */ {{3, false}, {9, false}, {8, false}},
        /* 3 */ {{2, false}, {4, false}, {5, false}, {9, false}, {11, false}, {8, false}, {10, false}},
        /* 4 */ {{3, false}, {9, false}, {8, false}},
        /* 5 */ {{1, false}, {3, false}, {7, false}},
        /* 6 */ {},
        /* 7 */ {{1, false}, {5, false}},
        /* 8 */ {{3, false}, {11, false}},
        /* 9 */ {{1, false}, {3, false}},
        /* 10 */ {{3, false}, {8, true}},
        /* 11 */ {{1, false}, {3, false}, {4, false}, {9, false}, {8, false}, {10, false}},
    };
    return table[tag];
}

struct Format {
    std::int64_t tag;
    const char* option;
    const char* extension;
};
const Format formats[] = {
    {24, " -t BMP ", ".bmp"}, {25, " -t GIF ", ".gif"}, {26, " -t JPG ", ".jpg"}, {27, " -t JP2 ", ".jp2"},
    {28, " -t PDF ", ".pdf"}, {29, " -t PNG ", ".png"}, {30, " -t PS ", ".ps"},   {31, " -t TIF ", ".tif"},
};

struct Delay {
    std::int64_t tag;
    const char* option;
    std::int64_t seconds;
};
const Delay delays[] = {
    {33, " -T 3 ", 3},
    {34, " -T 5 ", 5},
    {35, " -T 10 ", 10},
    {36, " -T 15 ", 15},
};

// Flips the entry's check mark; true when it was unchecked.
bool toggle(NSMenuItemMBS& item)
{
    const bool wasUnchecked = item.state() == 0;
    item.setState(wasUnchecked ? 1 : 0);
    return wasUnchecked;
}

void chooseOption(NSMenuItemMBS& item, std::int64_t tag)
{
    if (!toggle(item)) {
        set(tag, false);
        return;
    }
    set(tag, true);
    for (const Change& change : alsoWhenSwitchedOn(tag))
        set(change.tag, change.on);
}

void chooseFormat(NSMenuItemMBS& item, const Format& format)
{
    // Choosing the format already in use leaves the option string alone:
    // the latest format option in it stays the one in use.
    if (!toggle(item))
        return;
    append(QString::fromLatin1(format.option));
    Module1::FileExtension = QString::fromLatin1(format.extension);
}

void chooseDelay(NSMenuItemMBS& item, const Delay& delay)
{
    if (toggle(item)) {
        append(QString::fromLatin1(delay.option));
        Module1::ScrTimer = delay.seconds;
        for (const Delay& other : delays) {
            if (other.tag != delay.tag)
                removeFirst(QString::fromLatin1(other.option));
        }
    } else {
        for (const Delay& any : delays)
            removeFirst(QString::fromLatin1(any.option));
        Module1::ScrTimer = 0;
    }
}

void runCommand(std::int64_t tag)
{
    using namespace ModuleLanguage;
    switch (tag) {
    case 0: App::instance().TakeScreenshot(); break;
    case 12: Module1::ShowHelpBook(); break;
    case 13: Module1::ShowNewInThisRelease(); break;
    case 38: Module1::ShowInFinder(); break;
    case 14: platform::ShowURL(langTamrixURLLong(QString())); break;
    case 15: platform::ShowURL(langProductPageWeb(QString())); break;
    case 16: platform::ShowURL(langNewsURL(QString())); break;
    case 18: platform::ShowURL(langAppsURL(QString())); break;
    case 41: platform::ShowURL(langPrivacyPolicyURL(QString())); break;
    case 19: ModuleErrorAndFeature::SendFeatureRequest(); break;
    case 20: ModuleErrorAndFeature::SendSupportRequest(); break;
    case 21: WindowSettings::instance().Show(); break;
    case 22: wAbout::instance().Show(); break;
    // The update window starts its own check as it opens.
    case 40: VersionsCheckWindow::instance().Show(); break;
    case 23: platform::quit(0); // nothing after this runs, the rebuild included
    default: break; // no part of its own (17, 32, 37, 39, 42, ...)
    }
}

} // namespace

void MyCocoaMenuItemMBS::Event_Action()
{
    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();

    const std::int64_t tag = this->tag();
    if (tag >= 1 && tag <= 11) {
        chooseOption(*this, tag);
    } else if (tag >= 24 && tag <= 31) {
        chooseFormat(*this, formats[tag - 24]);
    } else if (tag >= 33 && tag <= 36) {
        chooseDelay(*this, delays[tag - 33]);
    } else {
        runCommand(tag);
    }

    // The menu goes with its status item; this entry stays alive until its
    // action returns (the caller holds it).
    if (const std::shared_ptr<NSMenuMBS> holder = menu())
        holder->removeAllItems();
    App& app = App::instance();
    app.CreateMenu();
    app.AddMenu();
}
