#include "core/Module1.h"

#include "platform/Preferences.h"

namespace Module1 {

void writePrefs()
{
    // Nothing is written while the preferences window fills its controls.
    if (!DataLoaded)
        return;
    CFPreferencesMBS prefs;
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("UseColorIcons")),
                      CFGlobalsMBS::NewCFBooleanMBS(UseColorIcons), kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("DockIconVisible")),
                      CFGlobalsMBS::NewCFBooleanMBS(DockIconVisible), kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("FileExtension")),
                      CFGlobalsMBS::NewCFStringMBS(FileExtension), kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("EnableNotify")),
                      CFGlobalsMBS::NewCFBooleanMBS(EnableNotify), kCFPreferencesCurrentApplication);
}

} // namespace Module1
