/*
 * Copies a capture to the Wayland clipboard by encoding it as PNG and writing it to the standard
 * input of a wl-copy process found on PATH. Each failure sets error and returns false: no wl-copy,
 * an empty PNG, no start within five seconds, or no normal exit with status 0 within fifteen
 * seconds.
 */
#include "WaylandClipboard.h"

#include "PngEncoder.h"

#include <QProcess>
#include <QStandardPaths>

namespace capturetool {

bool handToWaylandClipboard(const Image& image, QString* error)
{
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (wlCopy.isEmpty()) {
        *error = QStringLiteral("the Wayland clipboard needs wl-copy (package wl-clipboard)");
        return false;
    }
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        *error = QStringLiteral("cannot encode the capture for the clipboard");
        return false;
    }
    // wl-copy leaves a server behind that must not hold our caller's pipes.
    QProcess copy;
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.setStandardErrorFile(QProcess::nullDevice());
    copy.start(wlCopy, {QStringLiteral("--type"), QStringLiteral("image/png")});
    if (!copy.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start wl-copy");
        return false;
    }
    copy.write(png);
    // Closing the input marks the PNG as complete, so wl-copy can take it and exit.
    copy.closeWriteChannel();
    if (!copy.waitForFinished(15000) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        *error = QStringLiteral("wl-copy could not take the clipboard");
        return false;
    }
    return true;
}

} // namespace capturetool
