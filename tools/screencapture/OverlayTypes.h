#pragma once

#include <QRect>

#include <cmath>

class QScreen;

namespace capturetool {

// What the user picked over the frozen screen.
struct Selection {
    QRect area;               // in the frozen picture's pixels
    bool toClipboard = false; // Ctrl was held when the selection was made
};

// One screen of the overlay and the part of the frozen picture it shows,
// in the picture's pixels.
struct OverlayScreen {
    QScreen* screen = nullptr;
    QRect source;
};

// One of the toolkit's screens: its geometry in the toolkit's logical
// units and its pixel ratio.
struct DesktopScreen {
    QScreen* screen = nullptr;
    QRect geometry;
    double devicePixelRatio = 1;
};

// Where a screen of Qt's `logical` geometry and pixel ratio `dpr` lies on
// the X root: the toolkit keeps a screen's top left in root pixels and
// divides only its size.
inline QRect nativeScreenGeometry(const QRect& logical, double dpr)
{
    return QRect(logical.topLeft(),
                 QSize(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr))));
}

} // namespace capturetool
