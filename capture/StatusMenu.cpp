// The status item and its menu. (Built out next.)
#include "core/App.h"

void App::CreateMenu()
{
}

void App::AddMenu()
{
}
