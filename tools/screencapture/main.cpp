// A capture tool for X11: takes the options the application passes and
// writes the screen, a window or a selected area as an image file or to
// the clipboard.

#include "Capture.h"
#include "CaptureOptions.h"
#include "ClipboardServer.h"
#include "DesktopModule.h"
#include "PathBytes.h"
#include "ToolOutput.h"

#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    using namespace capturetool;
    if (argc == 2 && std::strcmp(argv[1], kServeClipboardArgument) == 0) {
        QString error;
        const std::unique_ptr<DesktopModule> desktop = DesktopModule::load(&error);
        return desktop ? desktop->serveClipboard(argc, argv) : 1;
    }

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodePath(QByteArray(argv[i])));
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "screencapture: %s\n", parsed.error.toLocal8Bit().constData());
        return 1;
    }
    if (parsed.options->help) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    keepLibraryOutputAway();
    return runCapture(*parsed.options, argc, argv);
}
