#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace capturetool {

// What the user picked over the frozen screen.
struct Selection {
    QRect area;               // in desktop (root window) coordinates
    bool toClipboard = false; // Ctrl was held when the selection was made
};

// Shows the frozen `desktop` full-screen on every screen and lets the user
// drag a rectangle, or pick one of `windows` (top-level windows, bottom to
// top). Space switches between the two unless `windowsOnly`; Esc cancels
// (no value). Needs a QApplication on the X11 platform.
std::optional<Selection> selectArea(const QImage& desktop, const QList<QRect>& windows, bool windowsOnly);

} // namespace capturetool
