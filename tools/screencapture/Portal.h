#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace capturetool {

// Whether we run in a Wayland session, where the X root (if any) is
// XWayland's and shows none of the native windows.
bool isWaylandSession();

// Where each screen lies on the portal's picture. `layout` holds the
// screens' geometries in the compositor's logical units, in screen order;
// the picture shows their bounding box at one scale, which may be fractional.
QList<QRect> portalScreenRects(const QList<QRect>& layout, const QSize& picture);

} // namespace capturetool
