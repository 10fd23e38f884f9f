#pragma once

#include "SelectionOverlay.h"

// The overlay module's one entry point: starts the widget toolkit with the
// tool's arguments and runs selectArea(); false when the user cancelled.
using SelectAreaFunction = bool(int* argc, char** argv, const QImage* desktop, const QList<QRect>* windows,
                                bool windowsOnly, capturetool::Selection* selection);
#define FENNROW_OVERLAY_MODULE_NAME "screencapture-overlay.so"
#define FENNROW_OVERLAY_MODULE_ENTRY "fennrow_select_area"
