/*
 * Detects a Wayland session and maps the compositor's screen layout onto the portal's single
 * picture, scaling the layout's bounding box to the picture's size on each axis.
 */
#include "Portal.h"

#include <cmath>

namespace capturetool {

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QList<QRect> portalScreenRects(const QList<QRect>& layout, const QSize& picture)
{
    QRect bounds;
    for (const QRect& screen : layout)
        bounds = bounds.united(screen);
    QList<QRect> result;
    // Without a usable scale, every screen is given the whole picture.
    if (bounds.isEmpty() || picture.isEmpty()) {
        for (qsizetype i = 0; i < layout.size(); ++i)
            result.append(QRect(QPoint(0, 0), picture));
        return result;
    }
    const double sx = double(picture.width()) / bounds.width();
    const double sy = double(picture.height()) / bounds.height();
    for (const QRect& screen : layout) {
        // Edges are rounded, not sizes, so neighbours meet without a gap.
        const int left = int(std::lround((screen.left() - bounds.left()) * sx));
        const int top = int(std::lround((screen.top() - bounds.top()) * sy));
        const int right = int(std::lround((screen.left() + screen.width() - bounds.left()) * sx));
        const int bottom = int(std::lround((screen.top() + screen.height() - bounds.top()) * sy));
        // A 1920-wide screen at x 1920, in a 3840-wide layout shown on a 5760-pixel picture, has
        // scale 1.5: its edges fall at 2880 and 5760, so it covers columns 2880..5759.
        result.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), picture)));
    }
    return result;
}

} // namespace capturetool
