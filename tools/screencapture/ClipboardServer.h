#pragma once

#include "Image.h"

#include <QString>

namespace capturetool {

// The argument that starts the tool as the clipboard's keeper.
inline constexpr char kServeClipboardArgument[] = "--serve-clipboard";

// Puts `image` on the clipboard so that it stays pasteable after this
// process has ended: a detached copy of the tool takes the image on its
// standard input, owns the clipboard and keeps serving it until another
// client takes the clipboard or the display goes away. Returns once the
// keeper owns the clipboard; false with `error` set when it could not.
bool handToClipboard(const Image& image, QString* error);

} // namespace capturetool
