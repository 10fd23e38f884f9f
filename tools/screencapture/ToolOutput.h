#pragma once

#include <QString>

namespace capturetool {

// The tool's output is what the application shows after a failed capture,
// so from here on it holds the tool's own lines only: the toolkit's
// messages are dropped, and what libraries write to the standard streams
// (the toolkit's platform plugins, the Wayland and X libraries) goes to
// /dev/null. A fatal toolkit message ends the tool with one line of its
// own. kDebugVariable set keeps all of it, as it was.
void keepLibraryOutputAway();

// Writes "screencapture: <message>" as one line to the tool's standard error.
void printError(const QString& message);

inline constexpr char kDebugVariable[] = "FENNROW_SCREENCAPTURE_DEBUG";

} // namespace capturetool
