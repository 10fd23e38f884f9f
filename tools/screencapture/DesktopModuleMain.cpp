// Loaded at run time by the capture tool for what needs the GUI toolkit or
// the session bus: the selection overlay, the Screenshot portal and the
// clipboard keeper. A plain capture on X never loads it.
#include "ClipboardKeeper.h"
#include "DesktopModuleEntry.h"
#include "PortalScreenshot.h"
#include "QImageConversion.h"
#include "SelectionOverlay.h"

#include <QApplication>
#include <QScreen>

namespace {

using namespace capturetool;

QCoreApplication* makeApplication(int* argc, char** argv, bool widgets)
{
    if (widgets)
        return new QApplication(*argc, argv);
    return new QGuiApplication(*argc, argv);
}

QList<DesktopScreen> screens(bool siblingsOfPrimary)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    QList<QScreen*> all = siblingsOfPrimary ? (primary ? primary->virtualSiblings() : QList<QScreen*>())
                                            : QGuiApplication::screens();
    if (!siblingsOfPrimary && primary && all.removeAll(primary) > 0)
        all.prepend(primary);
    QList<DesktopScreen> result;
    for (QScreen* screen : all)
        result.append({screen, screen->geometry(), screen->devicePixelRatio()});
    return result;
}

bool select(const Image& desktop, const QList<OverlayScreen>& screens, const QList<QRect>& windows,
            bool windowsOnly, Selection* selection)
{
    const std::optional<Selection> picked = selectArea(wrapAsQImage(desktop), screens, windows, windowsOnly);
    if (!picked)
        return false;
    *selection = *picked;
    return true;
}

Image screenshot(QString* error)
{
    return toImage(portalScreenshot(error));
}

const DesktopModuleFunctions kFunctions{makeApplication, screens, select, screenshot, serveClipboard};

} // namespace

extern "C" __attribute__((visibility("default"))) const DesktopModuleFunctions* fennrow_desktop_module()
{
    return &kFunctions;
}
