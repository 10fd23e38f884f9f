#include "platform/Shell.h"

#include "platform/Bundle.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace platform {

ShellResult runShell(const QString& commandLine)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString helpers = Bundle::HelpersFolder().NativePath();
    if (!helpers.isEmpty())
        env.insert(QStringLiteral("PATH"), helpers + QLatin1Char(':') + env.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    if (!process.waitForStarted(-1))
        return {127, process.errorString()};
    process.waitForFinished(-1);

    ShellResult result;
    result.output = QString::fromUtf8(process.readAll());
    // A shell that died of a signal did not succeed, whatever QProcess reports.
    result.exitCode = process.exitStatus() == QProcess::CrashExit ? 128 + 9 : process.exitCode();
    return result;
}

} // namespace platform
