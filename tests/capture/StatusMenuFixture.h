#pragma once

#include "support/QtPrinting.h"

// Drives the status menu through its model, the way the desktop's menu
// would: find an entry by tag, run its action through the dispatch boundary.

#include "capture/MyCocoaMenuItemMBS.h"
#include "capture/MyCocoaStatusItemMBS.h"
#include "capture/MyNSMenuMBS.h"
#include "core/App.h"
#include "core/Module1.h"

#include "platform/StatusItem.h"

#include "support/Doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <cstdint>
#include <memory>

// Answers the Touch Bar query for the lifetime of the object.
struct TouchBarDouble final : platform::TouchBar {
    explicit TouchBarDouble(bool present) : present(present) { platform::TouchBar::setInstance(this); }
    ~TouchBarDouble() override { platform::TouchBar::setInstance(nullptr); }
    bool available() override { return present; }
    bool present;
};

inline void buildStatusMenu()
{
    App::instance().CreateMenu();
    App::instance().AddMenu();
}

// The entry with the tag in the current status menu or one of its submenus.
inline std::shared_ptr<NSMenuItemMBS> entry(std::int64_t tag)
{
    if (!Module1::e || !Module1::e->menu())
        return nullptr;
    for (const auto& item : Module1::e->menu()->items()) {
        if (item->isSeparatorItem())
            continue;
        if (item->tag() == tag)
            return item;
        if (item->submenu()) {
            if (auto inner = item->submenu()->itemWithTag(tag))
                return inner;
        }
    }
    return nullptr;
}

// Puts the global capture state back as it was, so the cases of one test
// binary run whole, in any order, each from the same state.
class CaptureStateKeeper {
public:
    CaptureStateKeeper()
        : parameter_(Module1::ScrParameter), flags_{Module1::InteractiveMode, Module1::CopyToClipboard,
                                                    Module1::CaptureCursor,   Module1::UseMainDisplay,
                                                    Module1::ScrAsEmail,      Module1::NoSound,
                                                    Module1::OpenInPreview,   Module1::CaptureSingleWindow,
                                                    Module1::NoShadow,        Module1::NoAttachedWindow,
                                                    Module1::CaptureScrArea,  Module1::EnableNotify,
                                                    Module1::DockIconVisible, Module1::UseColorIcons},
          timer_(Module1::ScrTimer), extension_(Module1::FileExtension)
    {
    }
    ~CaptureStateKeeper()
    {
        Module1::ScrParameter = parameter_;
        bool* const flags[] = {&Module1::InteractiveMode, &Module1::CopyToClipboard, &Module1::CaptureCursor,
                               &Module1::UseMainDisplay,  &Module1::ScrAsEmail,      &Module1::NoSound,
                               &Module1::OpenInPreview,   &Module1::CaptureSingleWindow, &Module1::NoShadow,
                               &Module1::NoAttachedWindow, &Module1::CaptureScrArea, &Module1::EnableNotify,
                               &Module1::DockIconVisible, &Module1::UseColorIcons};
        for (std::size_t i = 0; i < std::size(flags); ++i)
            *flags[i] = flags_[i];
        Module1::ScrTimer = timer_;
        Module1::FileExtension = extension_;
        Module1::e.reset();
        App::instance().items.clear();
    }

private:
    QString parameter_;
    bool flags_[14];
    std::int64_t timer_;
    QString extension_;
};

struct StatusMenuFixture : ::testing::Test {
    CaptureStateKeeper state;
    doubles::Appearance appearance{false};
    doubles::PictureLoader pictures;
    doubles::Desktop desktop;
    doubles::MessageBox messages;
    doubles::UrlOpener urls;
    doubles::DocumentOpener documents;
};
