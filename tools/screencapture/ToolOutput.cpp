#include "ToolOutput.h"

#include "OutputFiles.h"

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace capturetool {

namespace {

// Where the tool's own lines go: the standard error it was given.
int toolError = STDERR_FILENO;

void dropToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg)
        return;
    // The toolkit ends the process after a fatal message: say why in one
    // line, as every other failure does, and end with the same status.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (message.contains(QLatin1String("platform plugin")) && !platform.isEmpty())
        printError(QStringLiteral("the GUI toolkit cannot start on the platform %1 (QT_QPA_PLATFORM)").arg(platform));
    else
        printError(QStringLiteral("the GUI toolkit failed: ") + message.section(QLatin1Char('\n'), 0, 0));
    _exit(1);
}

} // namespace

void keepLibraryOutputAway()
{
    const char* debug = std::getenv(kDebugVariable);
    if (debug && *debug)
        return;
    qInstallMessageHandler(dropToolkitMessage);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer's report goes to the standard error: it stays there.
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0 && dup2(null, STDOUT_FILENO) >= 0 && dup2(null, STDERR_FILENO) >= 0)
        toolError = saved;
    else if (saved >= 0)
        close(saved);
    if (null >= 0)
        close(null);
#endif
}

void printError(const QString& message)
{
    const QByteArray line = "screencapture: " + message.toLocal8Bit() + '\n';
    writeBytes(toolError, line.constData(), size_t(line.size()));
}

} // namespace capturetool
