// (Built out next.)
#include "about/ModuleErrorAndFeature.h"

namespace ModuleErrorAndFeature {

void MakeBuildString(int)
{
}

void MakePlatformString()
{
}

void SendFeatureRequest()
{
}

void SendSupportRequest()
{
}

} // namespace ModuleErrorAndFeature
