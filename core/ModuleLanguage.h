/*
 * Lists every translatable text once, as entries of a macro that takes another macro. This header
 * expands the list into accessor declarations, and ModuleLanguage.cpp expands it into definitions,
 * so one new entry gives both. Each entry pairs an accessor name with its English text; the name
 * also forms the lookup key, so renaming an entry changes the key that translations must use. The
 * accessor returns its text unchanged, including the trailing spaces of langAbout and
 * langOpenScrFolder and the "##APP##" marker in the two capture-tool texts.
 */
#pragma once

#include <QString>

// The texts a translation can replace. Each accessor looks up the key
// "ModuleLanguage.<name>" in the given language (empty: the user's) and
// falls back to its English text.
namespace ModuleLanguage {

// The maker's web and mail addresses are English defaults like any other
// text, so a translation can point to pages in its own language.
#define FENNROW_MODULE_LANGUAGE(X)                                                                                    \
    X(langAppInfoURL, "https://tamrix.example/apps/fsc/")                                                             \
    X(langOpenHomepage, "Open @Tamrix homepage")                                                                      \
    X(langNewInThisRelease, "New in this release")                                                                    \
    X(langMnuWindow, "Window")                                                                                        \
    X(langMnuHelpBook, "Fennrow Screen Capture Help")                                                                 \
    X(langMnuProductPage, "Product information")                                                                      \
    X(langMnuReportProblem, "Report Problem")                                                                         \
    X(langMnuRequestFeature, "Feature Request")                                                                       \
    X(langProductPageWeb, "https://tamrix.example/apps/fsc/")                                                         \
    X(langAbout, "About ")                                                                                            \
    X(langMoreApps, "More apps from @Tamrix")                                                                         \
    X(langSettings, "Preferences")                                                                                    \
    X(langQuit, "Quit application")                                                                                   \
    X(langAppsURL, "https://apps.tamrix.example/developer/tamrix/")                                                   \
    X(langAppName, "Fennrow Screen Capture")                                                                          \
    X(langCopyToClipboard, "Copy to clipboard")                                                                       \
    X(langCaptureCursor, "Capture cursor")                                                                            \
    X(langInteractive, "Interactive")                                                                                 \
    X(langOnlyTheMainDisplay, "Use only the main display")                                                            \
    X(langSendScrCaptureAsEmail, "Send screen capture as email")                                                      \
    X(langCaptureSoundOff, "Capture sound off")                                                                       \
    X(langOpenInPreview, "Open in preview")                                                                           \
    X(langCaptureSingleWindow, "Capture single window")                                                               \
    X(langWithoutShadow, "Without shadow")                                                                            \
    X(langCaptureWindowWithoutAttachedWindow, "Capture window without attached window")                               \
    X(langCaptureScreenWithSelectedWindowArea, "Capture the screen with selected window area")                        \
    X(langTakeScreenCapture, "Take screen capture")                                                                   \
    X(langDisplayInColor, "Display app icon in color")                                                                \
    X(langShowIconInDock, "Show app icon in Dock")                                                                    \
    X(langAppInfoTextString,                                                                                          \
      "Take screenshots easily.\n"                                                                                    \
      "\n"                                                                                                            \
      "Features\n"                                                                                                    \
      "\u2022 Take a screenshot of the entire screen\n"                                                               \
      "\u2022 Take a screenshot of a single window\n"                                                                 \
      "\u2022 Take a screenshot in the size of a single window\n"                                                     \
      "\u2022 Take a screenshot interactively\n"                                                                      \
      "\u2022 Copy screenshot to clipboard\n"                                                                         \
      "\u2022 Open screenshot in preview\n"                                                                           \
      "\u2022 Send screenshot by email\n"                                                                             \
      "\u2022 Screenshots are saved in a separate folder in the Photos folder\n"                                      \
      "\u2022 Notifications are displayed in the notification center\n"                                               \
      "\n"                                                                                                            \
      "Options\n"                                                                                                     \
      "\u2022 Take screenshot with mouse pointer\n"                                                                   \
      "\u2022 Mute\n"                                                                                                 \
      "\u2022 Take screenshot without window shadows\n"                                                               \
      "\u2022 Take screenshot of single window without attached windows\n"                                            \
      "\u2022 Self-timer with delay of 3, 5, 10, and 15 seconds\n"                                                    \
      "\n"                                                                                                            \
      "\u2022 Output format\n"                                                                                        \
      "\u2022 BMP\n"                                                                                                  \
      "\u2022 GIF\n"                                                                                                  \
      "\u2022 JPG\n"                                                                                                  \
      "\u2022 JPEG2000\n"                                                                                             \
      "\u2022 PDF\n"                                                                                                  \
      "\u2022 PNG\n"                                                                                                  \
      "\u2022 PS\n"                                                                                                   \
      "\u2022 TIF")                                                                                                   \
    X(langTimerDelay, "Take the picture after a delay of")                                                            \
    X(lang10Sec, "10 Seconds")                                                                                        \
    X(lang3Sec, "3 Seconds")                                                                                          \
    X(lang5Sec, "5 Seconds")                                                                                          \
    X(lang15Sec, "15 Seconds")                                                                                        \
    X(langOpenScrFolder, "Show screen capture folder in finder ")                                                     \
    X(langOutputFormat, "Output format")                                                                              \
    X(langEnableNotify, "View notifications in notification center")                                                  \
    X(langScrCreated, "Screen capture was created")                                                                   \
    X(langScrCopiedToClip, "Screen capture was copied to the clipboard")                                              \
    X(langScrToMail, "Screen capture was attached to a new email")                                                    \
    X(langScrToPreview, "Screen capture was opened in \u201EPreview\u201C")                                           \
    X(langInteractiveToolTip,                                                                                         \
      "CTRL key = Copy to Clipboard\n"                                                                                \
      "Space Key = toggle between mouse and window selection\n"                                                       \
      "ESC key = Cancel screen capture")                                                                              \
    X(langScrToolNotFound,                                                                                            \
      "The basic operation system screen capture utility cannot be found\n"                                           \
      "##APP## \n"                                                                                                    \
      "must be terminated")                                                                                           \
    X(langScrToolNotExecutable,                                                                                       \
      "The basic operation system screen capture utility cannot be executed\n"                                        \
      "##APP## \n"                                                                                                    \
      "must be terminated")                                                                                           \
    X(langScrFileClick, "Click here to show file in finder")                                                          \
    X(langNewInThisReleaseHelp, "New in this release.pdf")                                                            \
    X(langHelpBookName, "Fennrow Screen Capture.pdf")                                                                 \
    X(langTamrixEmail, "fsc@tamrix.example")                                                                      \
    X(langTamrixURL, "tamrix.example")                                                                                \
    X(langPrivacyPolicy, "Privacy Policy")                                                                            \
    X(langPrivacyPolicyURL, "https://tamrix.example/security/")                                                       \
    X(langClickToClose, "Click to close view")                                                                        \
    X(langAppInfoHT, "For more information scroll down or click on text")                                             \
    X(langCaptureTouchbar, "Capture Touchbar")                                                                        \
    X(langTamrixURLLong, "https://tamrix.example")                                                                    \
    X(langNewsURL, "https://tamrix.example/news/")                                                                    \
    X(langNews, "@Tamrix News")                                                                                       \
    X(langMailToHT, "Send e-mail to @Tamrix")                                                                         \
    X(langTamrixSiteURL, "https://tamrix.example")

// Each entry becomes a declaration whose language defaults to empty, so callers may write
// langQuit() and get the user's language. The English text is unused here, but it must be a string
// literal, because the definition wraps it in QStringLiteral.
#define FENNROW_DECLARE_TEXT(name, english) QString name(const QString& language = {});
// Entry names must be distinct: a duplicate would be defined twice in ModuleLanguage.cpp, which
// does not compile.
FENNROW_MODULE_LANGUAGE(FENNROW_DECLARE_TEXT)
#undef FENNROW_DECLARE_TEXT

} // namespace ModuleLanguage
