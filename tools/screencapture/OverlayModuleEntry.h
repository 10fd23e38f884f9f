#pragma once

#include "SelectionOverlay.h"

class QGuiApplication;

// The overlay module's entry points. The first starts the widget toolkit
// with the tool's arguments (its application, which the caller owns); the
// second runs selectArea() under it and is false when the user cancelled.
using MakeApplicationFunction = QGuiApplication*(int* argc, char** argv);
using SelectAreaFunction = bool(const QImage* desktop, const QList<capturetool::OverlayScreen>* screens,
                                const QList<QRect>* windows, bool windowsOnly, capturetool::Selection* selection);
#define FENNROW_OVERLAY_MODULE_NAME "screencapture-overlay.so"
#define FENNROW_OVERLAY_MAKE_APPLICATION "fennrow_make_application"
#define FENNROW_OVERLAY_SELECT_AREA "fennrow_select_area"
