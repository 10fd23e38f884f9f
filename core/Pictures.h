/*
 * Declares one global accessor per picture by X-macro: FENNROW_PICTURES applies its argument X to
 * every name in the list, and this header passes a macro that turns each name into a function
 * declaration, while core/Pictures.cpp passes one that turns it into a definition. Each definition
 * keeps its own function-local static slot. It hands that slot, with the name turned into a string
 * by the preprocessor, to cached, which asks platform::BundlePicture for the picture only while
 * the slot is empty. The function name is therefore also the bundle name the picture is looked up
 * by, letter for letter. Because a failed load leaves the slot empty, the next call to the same
 * accessor asks the bundle again.
 */
#pragma once

#include "platform/Pictures.h"

// Every icon and backdrop of the application, one accessor per bundle
// picture. A picture is loaded on the first request that finds it and kept
// for the rest of the run.
#define FENNROW_PICTURES(X)                                                                                           \
    X(TamrixLogoV3White128)                                                                                           \
    X(TamrixLogoV3Black128)                                                                                           \
    X(Screencapture_bw16)                                                                                             \
    X(Screencapture16)                                                                                                \
    X(Paste16)                                                                                                        \
    X(cursor16)                                                                                                       \
    X(mail16)                                                                                                         \
    X(sound16)                                                                                                        \
    X(Preview16)                                                                                                      \
    X(NoShadow16)                                                                                                     \
    X(uhr16)                                                                                                          \
    X(dikette16)                                                                                                      \
    X(Folder16)                                                                                                       \
    X(help16)                                                                                                         \
    X(settings16)                                                                                                     \
    X(quit16)                                                                                                         \
    X(Screencapture_bw32)                                                                                             \
    X(Screencapture32)                                                                                                \
    X(Screencapture256_About)                                                                                         \
    X(Screencapture128_About)                                                                                         \
    X(settings_white16)                                                                                               \
    X(help_white16)                                                                                                   \
    X(Screencapture_w16)                                                                                              \
    X(Screencapture_w32)                                                                                              \
    X(cursor_white16)                                                                                                 \
    X(sound_white16)                                                                                                  \
    X(uhr_white16)                                                                                                    \
    X(Folder_white16)                                                                                                 \
    X(quit_white16)                                                                                                   \
    X(Screencapture_wbw32)                                                                                            \
    X(Screencapture_wbw16)                                                                                            \
    X(TamrixQuadrat_n16)                                                                                              \
    X(TamrixQuadrat_nw16)                                                                                             \
    X(EMail_sw16)

// Each entry becomes a free function in the global namespace, so every name must be a valid
// identifier that clashes with no other global name. A name listed twice still declares cleanly
// here, but it gives two definitions in core/Pictures.cpp, which does not compile.
#define FENNROW_DECLARE_PICTURE(name) platform::PictureRef name();
// Adding one X(name) line to the list is enough for a new picture: this expansion declares it and
// the one in core/Pictures.cpp defines it, with no further edit in either file.
FENNROW_PICTURES(FENNROW_DECLARE_PICTURE)
#undef FENNROW_DECLARE_PICTURE
