#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <cmath>
#include <optional>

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

// Shows the frozen `desktop` full-screen on every screen, each screen its
// part of it at full resolution whatever the toolkit's scaling, and lets
// the user drag a rectangle, or pick one of `windows` (top-level windows in
// the picture's pixels, bottom to top; where none is known, a whole
// screen). Space switches between the two unless `windowsOnly`; Esc cancels
// (no value). Needs a QApplication.
std::optional<Selection> selectArea(const QImage& desktop, const QList<OverlayScreen>& screens,
                                    const QList<QRect>& windows, bool windowsOnly);

// Where a screen of Qt's `logical` geometry and pixel ratio `dpr` lies on
// the X root: the toolkit keeps a screen's top left in root pixels and
// divides only its size. (Here, not in the overlay's module: the tool
// maps the screens before it hands them to the overlay.)
inline QRect nativeScreenGeometry(const QRect& logical, qreal dpr)
{
    return QRect(logical.topLeft(),
                 QSize(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr))));
}

} // namespace capturetool
