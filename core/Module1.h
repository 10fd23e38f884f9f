#pragma once

#include "platform/FolderItem.h"

#include <QString>

#include <cstdint>
#include <memory>

class MyCocoaStatusItemMBS;
class NSUserNotificationMBS;

// The global capture state, and the operations that tie the application to
// the desktop. Every launch starts from these defaults; the opening event then
// takes the four preferences the user set (readPrefs) where they are valid.
namespace Module1 {

inline QString ScrParameter = QStringLiteral("-d"); // the capture tool's options
inline bool InteractiveMode = true;                 // " -i "
inline bool CopyToClipboard = false;                // " -c "
inline bool CaptureCursor = false;                  // " -C "
inline bool UseMainDisplay = false;                 // " -m "
inline bool ScrAsEmail = false;                     // " -M "
inline bool NoSound = false;                        // " -x "
inline bool OpenInPreview = false;                  // " -P "
inline bool CaptureSingleWindow = false;            // " -w "
inline bool NoShadow = false;                       // " -o "
inline bool NoAttachedWindow = false;               // " -a "
inline bool CaptureScrArea = false;                 // " -S "
inline std::int64_t ScrTimer = 0;                   // delay in seconds: 0, 3, 5, 10 or 15
inline QString FileExtension = QStringLiteral(".png");
// The output format the next launch begins with: the one this launch read
// back, until the preferences window's format pop-up chooses another. Only
// the pop-up changes it; the status menu's format items change the extension
// in use alone.
inline QString PrefsFileExtension = QStringLiteral(".png");
inline bool EnableNotify = false;
inline bool DockIconVisible = false;
inline bool UseColorIcons = false;
inline bool DataLoaded = false; // the preferences window has filled its controls
inline platform::FolderItem OutputFolder;
inline platform::FolderItem CreatedOutFile;
inline std::shared_ptr<MyCocoaStatusItemMBS> e; // the status item
inline QString CurrentCountry;
inline std::int64_t FirstReleaseYear = 2014;

// Desktop integration.
void CheckOutputFolder();
void ShowInFinder();
void ShowFileInFinder(const platform::FolderItem& f);
void ShowHelpBook();
void ShowNewInThisRelease();
void ShowOrHideAppIcon(bool show);
void SetDockScrCount();
void GetCurrentCountry();
void ActivateNotify();
std::shared_ptr<NSUserNotificationMBS> NotifyInfo(const QString& text);
void writePrefs(); // the preferences writer (Module1Prefs.cpp)
void readPrefs();  // takes the stored preferences that are present and valid

} // namespace Module1
