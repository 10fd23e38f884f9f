#include "DesktopActions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace capturetool {

namespace {

// Starts a program that outlives us, its output kept out of ours (the
// caller may be reading our output until we end).
bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

void playCaptureSound()
{
    const QString canberra = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (!canberra.isEmpty()) {
        startDetached(canberra, {QStringLiteral("-i"), QStringLiteral("screen-capture")});
        return;
    }
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    const QString sound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/screen-capture.oga");
    if (!paplay.isEmpty() && QFile::exists(sound))
        startDetached(paplay, {sound});
}

bool openMailWith(const QStringList& files, QString* error)
{
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty()) {
        QStringList arguments;
        for (const QString& file : files)
            arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
        if (startDetached(xdgEmail, arguments))
            return true;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        QString url = QStringLiteral("mailto:?");
        for (int i = 0; i < files.size(); ++i)
            url += (i ? QStringLiteral("&attach=") : QStringLiteral("attach="))
                   + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(files.at(i)).absoluteFilePath(), "/"));
        if (startDetached(xdgOpen, {url}))
            return true;
    }
    *error = QStringLiteral("no mail handler found (xdg-email or xdg-open)");
    return false;
}

bool openInViewer(const QStringList& files, QString* error)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        *error = QStringLiteral("no image viewer found (xdg-open)");
        return false;
    }
    for (const QString& file : files) {
        if (!startDetached(xdgOpen, {QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()})) {
            *error = QStringLiteral("cannot start xdg-open");
            return false;
        }
    }
    return true;
}

} // namespace capturetool
