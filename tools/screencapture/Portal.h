#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace capturetool {

// Whether we run in a Wayland session, where the X root (if any) is
// XWayland's and shows none of the native windows.
bool isWaylandSession();

// Asks the desktop's Screenshot portal for a picture of the whole desktop
// and waits for its answer. Needs a QCoreApplication. Null with `error` set
// to one line naming what is missing when the portal is absent, refuses,
// or the user cancels. The file the portal wrote for us is removed.
QImage portalScreenshot(QString* error);

// Where each screen lies on the portal's picture. `layout` holds the
// screens' geometries in the compositor's logical units, in screen order;
// the picture shows their bounding box at one scale, which may be fractional.
QList<QRect> portalScreenRects(const QList<QRect>& layout, const QSize& picture);

} // namespace capturetool
