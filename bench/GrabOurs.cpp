// Our capture tool's grab of the whole screen in a process of its own: it
// connects to the X server, grabs the screen as the tool does (into the
// tool's own image), and writes nothing.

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
