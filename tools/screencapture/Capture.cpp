#include "Capture.h"

#include "ClipboardServer.h"
#include "DesktopActions.h"
#include "ImageEncoder.h"
#include "OutputFiles.h"
#include "OverlayLoader.h"
#include "X11Screen.h"

#include <QMap>

#include <chrono>
#include <cstdio>
#include <thread>

namespace capturetool {

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "screencapture: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int runCapture(const CaptureOptions& options, int& argc, char** argv)
{
    if (!options.clipboard) {
        for (const QString& file : options.files) {
            const QString reason = unwritableReason(file);
            if (!reason.isEmpty())
                return fail(reason);
        }
    }
    QString error;
    const std::unique_ptr<X11Screen> display = X11Screen::open(&error);
    if (!display)
        return fail(error);

    if (options.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(options.delaySeconds));

    const QList<ScreenArea> screens = display->screens();
    const std::optional<CursorImage> cursor = options.cursor ? display->cursor() : std::nullopt;
    QMap<int, QImage> roots;
    auto rootImage = [&](int root) -> QImage {
        if (!roots.contains(root))
            roots.insert(root, display->grabRoot(root, &error));
        return roots.value(root);
    };

    QList<QImage> images;
    bool toClipboard = options.clipboard;
    if (options.interactive || options.windowOnly) {
        const int root = screens.first().root;
        QImage desktop = rootImage(root);
        if (desktop.isNull())
            return fail(error);
        makeOpaque(desktop); // shown on screen by the overlay
        if (cursor)
            drawCursor(desktop, ScreenArea{root, desktop.rect()}, *cursor);
        const QList<QRect> windows = display->windows(root);

        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); // one overlay pixel per screen pixel
        error.clear();
        const std::optional<Selection> selection =
            selectAreaWithOverlay(argc, argv, desktop, windows, options.windowOnly, &error);
        if (!selection)
            return error.isEmpty() ? 1 : fail(error); // cancelled: nothing to say
        const QRect area = selection->area.intersected(desktop.rect());
        if (area.isEmpty())
            return 1;
        images.append(desktop.copy(area));
        toClipboard = toClipboard || selection->toClipboard;
    } else {
        // One image per named file, screen by screen; one file, the main
        // display, or the clipboard take the main display.
        QList<ScreenArea> wanted = screens;
        if (options.mainDisplayOnly || toClipboard || options.files.size() <= 1)
            wanted = {screens.first()};
        else
            wanted = wanted.mid(0, options.files.size());
        for (const ScreenArea& area : wanted) {
            const QImage root = rootImage(area.root);
            if (root.isNull())
                return fail(error);
            QImage image = cutOut(root, area);
            if (cursor)
                drawCursor(image, area, *cursor);
            images.append(image);
        }
    }
    if (!options.silent)
        playCaptureSound();

    if (toClipboard) {
        if (!handToClipboard(images.first(), &error))
            return fail(error);
        return 0;
    }

    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < images.size() && i < options.files.size(); ++i) {
        const QByteArray data = encodeImage(images.at(i), options.format, &error);
        if (data.isEmpty())
            return fail(error);
        files.append({options.files.at(i), data});
    }
    if (!writeAll(files, &error))
        return fail(error);

    QStringList written;
    for (const auto& file : files)
        written.append(file.first);
    if (options.mail && !openMailWith(written, &error))
        return fail(error);
    if (options.openViewer && !openInViewer(written, &error))
        return fail(error);
    return 0;
}

} // namespace capturetool
