#include "DesktopActions.h"
#include "PathBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace capturetool {

namespace {

// How long a desktop hand-off has to fail. The xdg tools find out within a
// moment that there is no handler; a handler that is found may run for as
// long as the user keeps it open, and is left to run.
constexpr auto kHandOffVerdict = std::chrono::milliseconds(2000);

// A file's address with the bytes of its name, whatever their encoding.
QString fileUrl(const QString& file)
{
    return QStringLiteral("file://")
           + QString::fromLatin1(encodePath(QFileInfo(file).absoluteFilePath()).toPercentEncoding("/"));
}

// The outcome of handing files to a desktop program.
enum class HandOff { Started, NotStarted, Failed };

// Starts `program` in a session of its own, its output kept out of ours (the
// caller may be reading our output until we end), and waits a moment for it
// to fail; `status` is its exit status when it did.
HandOff handOff(const QString& program, const QStringList& arguments, int* status)
{
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        storage.push_back(encodePath(argument));
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int started = posix_spawn(&child, argv.front(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return HandOff::NotStarted;

    const auto deadline = std::chrono::steady_clock::now() + kHandOffVerdict;
    while (std::chrono::steady_clock::now() < deadline) {
        int wstatus = 0;
        const pid_t done = waitpid(child, &wstatus, WNOHANG);
        if (done == child) {
            *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            return *status == 0 ? HandOff::Started : HandOff::Failed;
        }
        if (done < 0)
            return HandOff::Started;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return HandOff::Started; // still running: the handler is up
}

// Why an xdg tool gave up, by its documented exit status.
QString xdgFailure(const QString& tool, int status)
{
    switch (status) {
    case 3:
        return QStringLiteral("%1 found no program to hand the capture to").arg(tool);
    case 4:
        return QStringLiteral("%1 could not hand the capture on").arg(tool);
    default:
        return QStringLiteral("%1 failed (status %2)").arg(tool).arg(status);
    }
}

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
    int status = 0;
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty()) {
        QStringList arguments;
        for (const QString& file : files)
            arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
        switch (handOff(xdgEmail, arguments, &status)) {
        case HandOff::Started:
            return true;
        case HandOff::Failed:
            *error = QStringLiteral("cannot open a new mail: ") + xdgFailure(QStringLiteral("xdg-email"), status);
            return false;
        case HandOff::NotStarted:
            break;
        }
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        QString url = QStringLiteral("mailto:?");
        for (int i = 0; i < files.size(); ++i)
            url += (i ? QStringLiteral("&attach=") : QStringLiteral("attach="))
                   + QString::fromLatin1(encodePath(QFileInfo(files.at(i)).absoluteFilePath()).toPercentEncoding("/"));
        switch (handOff(xdgOpen, {url}, &status)) {
        case HandOff::Started:
            return true;
        case HandOff::Failed:
            *error = QStringLiteral("cannot open a new mail: ") + xdgFailure(QStringLiteral("xdg-open"), status);
            return false;
        case HandOff::NotStarted:
            break;
        }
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
        int status = 0;
        switch (handOff(xdgOpen, {fileUrl(file)}, &status)) {
        case HandOff::Started:
            break;
        case HandOff::Failed:
            *error = QStringLiteral("cannot open the capture: ") + xdgFailure(QStringLiteral("xdg-open"), status);
            return false;
        case HandOff::NotStarted:
            *error = QStringLiteral("cannot start xdg-open");
            return false;
        }
    }
    return true;
}

} // namespace capturetool
