#pragma once

#include <QString>

// The two inputs of a version check.
namespace ModuleUpdater {

// The running version, "major.minor.patch".
inline QString CurAppVersion;
// The address of the version description file.
inline QString AppUpdateURL;

// Sets CurAppVersion from the application's version data, then AppUpdateURL.
// The environment variable FENNROW_UPDATE_URL replaces the built-in address.
void InitUpdateValues();

} // namespace ModuleUpdater
