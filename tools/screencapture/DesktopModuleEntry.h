#pragma once

#include "Image.h"
#include "OverlayTypes.h"

#include <QList>
#include <QRect>
#include <QString>

class QCoreApplication;

// What the desktop module offers the tool: everything that needs the GUI
// toolkit or the session bus, which a plain capture never loads.
struct DesktopModuleFunctions {
    // The toolkit's application, made with the tool's arguments (the caller
    // owns it): a QApplication where widgets are needed, else a
    // QGuiApplication. The platform is chosen beforehand (QT_QPA_PLATFORM).
    QCoreApplication* (*makeApplication)(int* argc, char** argv, bool widgets);
    // The toolkit's screens: all, the primary first; or those sharing the
    // primary's virtual desktop, in the toolkit's order.
    QList<capturetool::DesktopScreen> (*screens)(bool siblingsOfPrimary);
    // selectArea() over the frozen `desktop`: false when the user cancelled.
    bool (*selectArea)(const capturetool::Image& desktop, const QList<capturetool::OverlayScreen>& screens,
                       const QList<QRect>& windows, bool windowsOnly, capturetool::Selection* selection);
    // The Screenshot portal's picture of the whole desktop; null with
    // `error` set (one line naming what is missing) when there is none.
    capturetool::Image (*portalScreenshot)(QString* error);
    // The clipboard keeper's main(), see serveClipboard().
    int (*serveClipboard)(int argc, char** argv);
};

using DesktopModuleFunction = const DesktopModuleFunctions*();
#define FENNROW_DESKTOP_MODULE_NAME "screencapture-desktop.so"
#define FENNROW_DESKTOP_MODULE_ENTRY "fennrow_desktop_module"
