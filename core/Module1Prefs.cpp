/*
 * Reads and writes the same four preference keys. readPrefs takes each stored value only where it
 * has the expected type and content, so bad or absent values keep the defaults. writePrefs stores
 * the current flags and PrefsFileExtension, but only once the preferences window has filled its
 * controls.
 */
#include "core/Module1.h"

#include "platform/Preferences.h"

#include <QStringList>

namespace Module1 {

namespace {

QVariant storedValue(const QString& key)
{
    return CFPreferencesMBS().CopyAppValue(CFGlobalsMBS::NewCFStringMBS(key), kCFPreferencesCurrentApplication);
}

// A Boolean as the preferences file gives it back: a Boolean, or the text the
// file holds it as. Anything else leaves the flag alone.
void readFlag(const QString& key, bool& flag)
{
    const QVariant value = storedValue(key);
    if (value.typeId() == QMetaType::Bool) {
        flag = value.toBool();
    } else if (value.typeId() == QMetaType::QString) {
        // Only these exact texts count; "TRUE" or "1" leave the flag as it was.
        if (value.toString() == QLatin1String("true"))
            flag = true;
        else if (value.toString() == QLatin1String("false"))
            flag = false;
    }
}

} // namespace

void readPrefs()
{
    readFlag(QStringLiteral("UseColorIcons"), UseColorIcons);
    readFlag(QStringLiteral("DockIconVisible"), DockIconVisible);
    readFlag(QStringLiteral("EnableNotify"), EnableNotify);
    // Only an extension the format menu offers.
    static const QStringList extensions{QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".jpg"),
                                        QStringLiteral(".jp2"), QStringLiteral(".pdf"), QStringLiteral(".png"),
                                        QStringLiteral(".ps"),  QStringLiteral(".tif")};
    const QVariant extension = storedValue(QStringLiteral("FileExtension"));
    // Setting both makes a later writePrefs store the same format. ".PNG" or ".jpeg" are not in
    // the list and keep the defaults.
    if (extension.typeId() == QMetaType::QString && extensions.contains(extension.toString()))
        FileExtension = PrefsFileExtension = extension.toString();
}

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
    // Stores the preferences window's choice, not the format the status menu may have switched to.
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("FileExtension")),
                      CFGlobalsMBS::NewCFStringMBS(PrefsFileExtension), kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS(QStringLiteral("EnableNotify")),
                      CFGlobalsMBS::NewCFBooleanMBS(EnableNotify), kCFPreferencesCurrentApplication);
}

} // namespace Module1
