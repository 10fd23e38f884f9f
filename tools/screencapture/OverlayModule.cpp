// Loaded at run time by the capture tool when the user selects an area or
// a window: the widget toolkit costs every other capture its start-up.
#include "OverlayModuleEntry.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) bool fennrow_select_area(int* argc, char** argv,
                                                                          const QImage* desktop,
                                                                          const QList<QRect>* windows,
                                                                          bool windowsOnly,
                                                                          capturetool::Selection* selection)
{
    QApplication app(*argc, argv);
    const std::optional<capturetool::Selection> picked = capturetool::selectArea(*desktop, *windows, windowsOnly);
    if (!picked)
        return false;
    *selection = *picked;
    return true;
}
