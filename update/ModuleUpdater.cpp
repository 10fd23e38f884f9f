/*
 * Sets the two inputs of a version check: the running version joined from major, minor and bug
 * numbers, and the description file's address.
 */
#include "update/ModuleUpdater.h"

#include "core/App.h"

namespace ModuleUpdater {

void InitUpdateValues()
{
    const platform::VersionData& version = App::instance().versionData();
    CurAppVersion = QString::number(version.majorVersion) + QLatin1Char('.') + QString::number(version.minorVersion)
                    + QLatin1Char('.') + QString::number(version.bugVersion);

    const QString replacement = qEnvironmentVariable("FENNROW_UPDATE_URL");
    // An empty variable counts as unset, so the built-in address is used.
    AppUpdateURL = replacement.isEmpty() ? QStringLiteral("https://updates.tamrix.example/updates/fsc.plist") : replacement;
}

} // namespace ModuleUpdater
