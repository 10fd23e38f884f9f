#pragma once

#include "CaptureOptions.h"

namespace capturetool {

// Takes the capture the options ask for and delivers it; returns the exit
// status. Errors go to standard error as one line; a cancelled selection
// ends with status 1 and says nothing. `argc`/`argv` are the program's, for
// the toolkit when an interactive selection needs it.
int runCapture(const CaptureOptions& options, int& argc, char** argv);

} // namespace capturetool
