#pragma once

#include "Image.h"

#include <QString>

namespace capturetool {

// Puts the image on a Wayland desktop's clipboard as PNG, through
// wl-copy, which keeps serving it after we end (a Wayland client without a
// focused window cannot own the clipboard itself; XWayland's clipboard
// reaches only X programs). False with `error` set when it cannot.
bool handToWaylandClipboard(const Image& image, QString* error);

} // namespace capturetool
