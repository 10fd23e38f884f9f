#include "core/App.h"

void App::Event_Opening()
{
}

void App::Event_Activated()
{
}
