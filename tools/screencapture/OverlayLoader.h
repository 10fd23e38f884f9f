#pragma once

#include "SelectionOverlay.h"

#include <QString>

namespace capturetool {

// Runs selectArea() from the overlay module beside the executable, which
// brings the widget toolkit with it. No value when the user cancelled, or
// when the module cannot be loaded (then `error` says so).
std::optional<Selection> selectAreaWithOverlay(int& argc, char** argv, const QImage& desktop,
                                               const QList<QRect>& windows, bool windowsOnly, QString* error);

} // namespace capturetool
