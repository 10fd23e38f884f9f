#pragma once

#include "OverlayTypes.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace capturetool {

// Shows the frozen `desktop` full-screen on every screen, each screen its
// part of it at full resolution whatever the toolkit's scaling, and lets
// the user drag a rectangle, or pick one of `windows` (top-level windows in
// the picture's pixels, bottom to top; where none is known, a whole
// screen). Space switches between the two unless `windowsOnly`; Esc cancels
// (no value). Needs a QApplication.
std::optional<Selection> selectArea(const QImage& desktop, const QList<OverlayScreen>& screens,
                                    const QList<QRect>& windows, bool windowsOnly);

} // namespace capturetool
