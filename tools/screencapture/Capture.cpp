#include "Capture.h"

#include "ClipboardServer.h"
#include "DesktopActions.h"
#include "ImageEncoder.h"
#include "OutputFiles.h"
#include "DesktopModule.h"
#include "Portal.h"
#include "ToolOutput.h"
#include "WaylandClipboard.h"
#include "X11Screen.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>

#include <chrono>
#include <memory>
#include <thread>

namespace capturetool {

namespace {

// The overlay shows the frozen screen one picture pixel per screen pixel
// and reads the pointer in screen pixels. The toolkit's own scaling (for
// other programs' sake) would only blur the one and round the other.
void leaveToolkitScalingOff(bool platformScaleToo)
{
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(name);
    if (platformScaleToo)
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); // X resources such as Xft.dpi
}

int fail(const QString& message)
{
    printError(message);
    return 1;
}

void waitForDelay(const CaptureOptions& options)
{
    if (options.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(options.delaySeconds));
}

// The screens the non-interactive capture takes, by index: one per named
// file, screen by screen; one file, the main display, or the clipboard
// take the main display.
qsizetype screensWanted(const CaptureOptions& options, qsizetype screenCount, bool toClipboard)
{
    if (options.mainDisplayOnly || toClipboard || options.files.size() <= 1)
        return qMin<qsizetype>(1, screenCount);
    return qMin(screenCount, options.files.size());
}

// The part of the frozen `desktop` the user selects over it; null when the
// selection is cancelled or empty. Ctrl held sets `toClipboard`.
Image pickFrom(const DesktopModule& module, const Image& desktop, const QList<OverlayScreen>& screens,
                const QList<QRect>& windows, const CaptureOptions& options, bool* toClipboard)
{
    const std::optional<Selection> selection = module.selectArea(desktop, screens, windows, options.windowOnly);
    if (!selection)
        return {};
    const QRect area = selection->area.intersected(desktop.rect());
    if (area.isEmpty())
        return {};
    *toClipboard = *toClipboard || selection->toClipboard;
    return desktop.copy(area);
}

enum class Desktop { X11, Wayland };

// Plays the sound and hands the images on: to the desktop's clipboard, or
// encoded to the files, then to the mail or the viewer.
int deliver(const CaptureOptions& options, const QList<Image>& images, bool toClipboard, Desktop desktop)
{
    QString error;
    if (images.isEmpty())
        return fail(QStringLiteral("no screen to capture"));
    if (!options.silent)
        playCaptureSound();

    if (toClipboard) {
        const bool handed = desktop == Desktop::Wayland ? handToWaylandClipboard(images.first(), &error)
                                                        : handToClipboard(images.first(), &error);
        if (!handed)
            return fail(error);
        return 0;
    }

    QList<QPair<QString, FileContent>> files;
    for (int i = 0; i < images.size() && i < options.files.size(); ++i) {
        FileContent content = encodeForFile(images.at(i), options.format, &error);
        if (content.data.isEmpty() && !content.write)
            return fail(error);
        files.append({options.files.at(i), content});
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

int captureFromX(const CaptureOptions& options, int& argc, char** argv, const X11Screen& display)
{
    QString error;
    waitForDelay(options);

    const QList<ScreenArea> screens = display.screens();
    const std::optional<CursorImage> cursor = options.cursor ? display.cursor() : std::nullopt;
    // Each root is grabbed once, the cursor drawn on it there: the screens
    // cut out of a root may share its pixels.
    QMap<int, Image> roots;
    auto rootImage = [&](int root) -> Image {
        if (!roots.contains(root)) {
            Image image = display.grabRoot(root, &error);
            if (!image.isNull() && cursor)
                drawCursor(image, ScreenArea{root, image.rect()}, *cursor);
            roots.insert(root, image);
        }
        return roots.value(root);
    };

    QList<Image> images;
    bool toClipboard = options.clipboard;
    if (options.interactive || options.windowOnly) {
        const int root = screens.first().root;
        Image desktop = rootImage(root);
        if (desktop.isNull())
            return fail(error);
        makeOpaque(desktop); // shown on screen by the overlay
        const QList<QRect> windows = display.windows(root);

        const std::unique_ptr<DesktopModule> module = DesktopModule::load(&error);
        if (!module)
            return fail(error);
        qputenv("QT_QPA_PLATFORM", "xcb");
        leaveToolkitScalingOff(true);
        const std::unique_ptr<QCoreApplication> app = module->makeApplication(argc, argv, true);
        const QList<DesktopScreen> qtScreens = module->screens(true);
        QList<OverlayScreen> overlayScreens;
        for (const DesktopScreen& screen : qtScreens) {
            const QRect source = qtScreens.size() == 1 ? desktop.rect()
                                                       : nativeScreenGeometry(screen.geometry, screen.devicePixelRatio);
            overlayScreens.append({screen.screen, source.intersected(desktop.rect())});
        }
        const Image selected = pickFrom(*module, desktop, overlayScreens, windows, options, &toClipboard);
        if (selected.isNull())
            return 1; // cancelled: nothing to say
        images.append(selected);
    } else {
        const qsizetype count = screensWanted(options, screens.size(), toClipboard);
        for (qsizetype i = 0; i < count; ++i) {
            const ScreenArea& area = screens.at(i);
            const Image root = rootImage(area.root);
            if (root.isNull())
                return fail(error);
            images.append(cutOut(root, area));
        }
    }
    return deliver(options, images, toClipboard, Desktop::X11);
}

// The toolkit's platform for the overlay and the screens' layout: the
// compositor itself where it and the toolkit's plugin for it are there,
// else XWayland; empty when there is no display at all (Qt would end the
// whole process, and say so on our standard error, if it found none).
QByteArray guiPlatform()
{
    QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!QDir::isAbsolutePath(socket))
        socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + socket;
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (QFileInfo::exists(socket) && QFileInfo::exists(plugin))
        return "wayland";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return "xcb";
    return {};
}

// A Wayland desktop lets no client read the screen: the Screenshot portal
// takes the picture, and the screens' layout tells where each output lies
// on it.
int captureThroughPortal(const CaptureOptions& options, int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QByteArray platform = guiPlatform();
        if (platform.isEmpty())
            return fail(QStringLiteral("no display (the Wayland compositor cannot be reached and DISPLAY is not set)"));
        qputenv("QT_QPA_PLATFORM", platform);
    }
    waitForDelay(options);
    // A compositor's output scale still applies: the overlay maps it.
    leaveToolkitScalingOff(false);

    // The desktop module brings the toolkit: its widgets only for the overlay.
    const bool interactive = options.interactive || options.windowOnly;
    QString error;
    const std::unique_ptr<DesktopModule> module = DesktopModule::load(&error);
    if (!module)
        return fail(error);
    const std::unique_ptr<QCoreApplication> app = module->makeApplication(argc, argv, interactive);

    const Image desktop = module->portalScreenshot(&error);
    if (desktop.isNull())
        return fail(error);

    const QList<DesktopScreen> screens = module->screens(false);
    QList<QRect> layout;
    for (const DesktopScreen& screen : screens)
        layout.append(screen.geometry);
    const QList<QRect> parts = screens.isEmpty() ? QList<QRect>{desktop.rect()} : portalScreenRects(layout, desktop.size());

    QList<Image> images;
    bool toClipboard = options.clipboard;
    if (interactive) {
        QList<OverlayScreen> overlayScreens;
        for (qsizetype i = 0; i < screens.size(); ++i)
            overlayScreens.append({screens.at(i).screen, parts.at(i)});
        // No Wayland protocol names the windows: the window choice is a
        // whole screen.
        const Image selected = pickFrom(*module, desktop, overlayScreens, {}, options, &toClipboard);
        if (selected.isNull())
            return 1; // cancelled: nothing to say
        images.append(selected);
    } else {
        const qsizetype count = screensWanted(options, parts.size(), toClipboard);
        for (qsizetype i = 0; i < count; ++i)
            images.append(parts.at(i) == desktop.rect() ? desktop : desktop.copy(parts.at(i)));
    }
    return deliver(options, images, toClipboard, Desktop::Wayland);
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
    // On Wayland the X root is XWayland's: black where native windows are.
    if (isWaylandSession())
        return captureThroughPortal(options, argc, argv);
    QString error;
    const std::unique_ptr<X11Screen> display = X11Screen::open(&error);
    if (!display)
        return fail(error);
    if (display->isXWayland())
        return captureThroughPortal(options, argc, argv);
    return captureFromX(options, argc, argv, *display);
}

} // namespace capturetool
