#pragma once

#include <QString>

// The build, platform and processor lines, the hardware report, and the
// support mails that quote them.
namespace ModuleErrorAndFeature {

inline QString BuildString;
inline QString PlatformString;
inline QString CPUString;
inline QString ReportString;

void MakeBuildString(int mode);
void MakePlatformString();
void SendFeatureRequest();
void SendSupportRequest();

} // namespace ModuleErrorAndFeature
