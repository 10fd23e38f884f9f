// The capture-tool check and the capture. (Built out next.)
#include "core/App.h"

void App::Check4Screencapture()
{
}

void App::TakeScreenshot()
{
}
