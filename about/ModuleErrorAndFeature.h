#pragma once

#include <QString>

// The build, platform and processor lines, the hardware report, and the
// support mails that quote them.
namespace ModuleErrorAndFeature {

inline QString BuildString;
inline QString PlatformString;
inline QString CPUString;
inline QString ReportString;

// Mode 0 builds the short form of BuildString, any other mode the long form.
void MakeBuildString(int mode);
// Sets PlatformString, then CPUString; may wait for a hardware query.
void MakePlatformString();
// Rebuilds ReportString; waits for the hardware query.
void GetHWDetails();
void SendFeatureRequest();
void SendSupportRequest();

// The toolchain that built the application, fixed at build time; the long
// build form ends with it.
QString ToolchainRelease();

} // namespace ModuleErrorAndFeature
