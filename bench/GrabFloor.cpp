// The least a full-screen capture costs: a process that connects to the X
// server, grabs the whole screen as the capture tool does, and writes
// nothing.

#include "X11Screen.h"

#include <cstdio>

int main()
{
    QString error;
    const auto display = capturetool::X11Screen::open(&error);
    const capturetool::Image root = display ? display->grabRoot(0, &error) : capturetool::Image();
    if (root.isNull()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
