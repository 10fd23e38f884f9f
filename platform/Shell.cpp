#include "platform/Shell.h"

#include "platform/Bundle.h"
#include "platform/FolderItem.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The bundle's helpers folder as a PATH entry, for the life of one command.
// A PATH entry cannot hold a ':' (the separator) and the environment cannot
// carry bytes that are no text; so where the folder's own path will not do,
// the entry names the folder through a descriptor the command inherits.
class HelpersOnPath {
public:
    explicit HelpersOnPath(const FolderItem& folder)
    {
        const QByteArray native = folder.NativeBytes();
        if (native.isEmpty())
            return;
        if (!native.contains(':') && QString::fromUtf8(native).toUtf8() == native) {
            entry_ = QString::fromUtf8(native);
            return;
        }
#ifdef Q_OS_LINUX
        // Not close-on-exec: the shell and what it runs see the folder at
        // /proc/self/fd/<n>, with the same number in every process.
        fd_ = ::open(native.constData(), O_PATH | O_DIRECTORY);
        if (fd_ >= 0)
            entry_ = QStringLiteral("/proc/self/fd/") + QString::number(fd_);
#endif
    }
    ~HelpersOnPath()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HelpersOnPath(const HelpersOnPath&) = delete;
    HelpersOnPath& operator=(const HelpersOnPath&) = delete;

    const QString& entry() const { return entry_; }

private:
    QString entry_;
    int fd_ = -1;
};

// Keeps the first ShellOutputLimit bytes of what it is given and counts the rest.
class OutputHead {
public:
    void take(const QByteArray& chunk)
    {
        const qint64 room = std::max<qint64>(0, ShellOutputLimit - head_.size());
        if (chunk.size() <= room) {
            head_ += chunk;
            return;
        }
        qsizetype cut = room;
        // Never keep half a character.
        if (droppedBytes_ == 0)
            while (cut > 0 && (static_cast<unsigned char>(chunk.at(cut)) & 0xC0) == 0x80)
                --cut;
        head_ += chunk.left(cut);
        const QByteArrayView rest = QByteArrayView(chunk).sliced(cut);
        droppedBytes_ += rest.size();
        droppedLines_ += rest.count('\n');
    }

    void fill(ShellResult& result) const
    {
        result.output = QString::fromUtf8(head_);
        result.droppedBytes = droppedBytes_;
        result.droppedLines = droppedLines_;
    }

private:
    QByteArray head_;
    qint64 droppedBytes_ = 0;
    qint64 droppedLines_ = 0;
};

} // namespace

ShellResult runShell(const QString& commandLine)
{
    QProcess process;
    const HelpersOnPath helpers(Bundle::HelpersFolder());
    if (!helpers.entry().isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   helpers.entry() + QLatin1Char(':') + env.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")));
        process.setProcessEnvironment(env);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    if (!process.waitForStarted(-1))
        return {127, process.errorString()};

    // Read as the output comes, so a command that prints without end costs
    // no more memory than the head kept of it.
    OutputHead head;
    for (;;) {
        const bool more = process.waitForReadyRead(-1);
        while (process.bytesAvailable() > 0)
            head.take(process.read(64 * 1024));
        if (!more)
            break; // ended, or its output closed
    }
    process.waitForFinished(-1);
    while (process.bytesAvailable() > 0)
        head.take(process.read(64 * 1024));

    ShellResult result;
    head.fill(result);
    // A shell that died of a signal did not succeed, whatever QProcess reports.
    result.exitCode = process.exitStatus() == QProcess::CrashExit ? 128 + 9 : process.exitCode();
    return result;
}

} // namespace platform
