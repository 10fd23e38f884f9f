// Loaded at run time by the capture tool when the user selects an area or
// a window: the widget toolkit costs every other capture its start-up.
#include "OverlayModuleEntry.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) QGuiApplication* fennrow_make_application(int* argc, char** argv)
{
    return new QApplication(*argc, argv);
}

extern "C" __attribute__((visibility("default"))) bool fennrow_select_area(
    const QImage* desktop, const QList<capturetool::OverlayScreen>* screens, const QList<QRect>* windows,
    bool windowsOnly, capturetool::Selection* selection)
{
    const std::optional<capturetool::Selection> picked =
        capturetool::selectArea(*desktop, *screens, *windows, windowsOnly);
    if (!picked)
        return false;
    *selection = *picked;
    return true;
}
