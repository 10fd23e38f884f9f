#pragma once

namespace capturetool {

// The keeper's main(): reads a PNG from standard input, takes the
// clipboard, writes one byte to standard output once it owns it, and runs
// until it loses it.
int serveClipboard(int argc, char** argv);

} // namespace capturetool
