// The shell runner: a bounded head of a command's output, and the bundle's
// helpers found by name wherever the bundle is.

#include "platform/FolderItem.h"
#include "platform/Shell.h"

#include "core/App.h"

#include "support/ByteHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::FolderItem;

namespace {

// Expected heads below are sized from this constant; the exactly-the-head case shows it is 65536
// bytes.
constexpr qint64 limit = platform::ShellOutputLimit;

// One run of the shell runner: the command, the head it must keep, how many bytes and
// newline-ended lines past the head it must report as dropped, and its exit status.
struct OutputCase {
    const char* what;
    const char* command;
    QString output;
    qint64 droppedBytes;
    qint64 droppedLines;
    int exitCode;
};

// Counts this process's open file descriptors by listing /proc/self/fd, so a count before and
// after the runs shows whether any pipe or file was left open.
int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(ShellOutput, KeepsABoundedHeadAndCountsTheRest)
{
    const QString xs = QString(limit, QLatin1Char('x'));
    // Worked case: 16 MB of 16-byte lines keeps limit/16 = 4096 lines, drops 16777216 - 65536 =
    // 16711680 bytes, and drops 16711680/16 = 1044480 lines. The last case keeps 65535 x's and
    // drops the two escaped bytes plus " and more\n", 12 bytes in one line, so the head never ends
    // inside a character.
    const std::vector<OutputCase> cases{
        {"short", "printf 'a\\nb\\n'", QStringLiteral("a\nb\n"), 0, 0, 0},
        {"exactly the head", "head -c 65536 /dev/zero | tr '\\0' x", xs, 0, 0, 0},
        {"one byte more", "head -c 65537 /dev/zero | tr '\\0' x", xs, 1, 0, 0},
        {"16 MB of lines, then failure", "yes 0123456789abcde | head -c 16777216; exit 3",
         QString::fromLatin1(QByteArray("0123456789abcde\n").repeated(limit / 16)), 16 * 1024 * 1024 - limit,
         (16 * 1024 * 1024 - limit) / 16, 3},
        {"a character across the cut", "head -c 65535 /dev/zero | tr '\\0' x; printf '\\303\\244 and more\\n'",
         QString(limit - 1, QLatin1Char('x')), 12, 1, 0},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::ShellResult run = platform::runShell(QString::fromLatin1(c.command));
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The sizes are compared first so a mismatch reports two lengths; the content check below
        // carries a short message instead.
        EXPECT_EQ(run.output.size(), c.output.size());
        EXPECT_TRUE(run.output == c.output) << "the head differs";
        EXPECT_EQ(run.droppedBytes, c.droppedBytes);
        EXPECT_EQ(run.droppedLines, c.droppedLines);
    }
}

// The helpers are called by name (the hardware report's pipeline), from a
// bundle wherever the user put it: a ':' cannot be in a PATH entry, and bytes
// that are no text cannot be in the environment's text.
TEST(ShellHelpers, AreFoundByNameWhateverTheBundlesPath)
{
    const std::vector<std::pair<const char*, QByteArray>> places{
        {"plain", "Applications"},
        {"a colon and blanks", "my apps: 2026/Fennrow copy"},
        {"colons only", ":a:b:"},
        {"a Latin-1 byte", "Programme f\xFCr mich"},
    };
    const QByteArray realProfiler = QFile::encodeName(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Helpers/system_profiler"));
    for (const auto& [what, place] : places) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        // The path is built from raw bytes so a place that is not text stays byte for byte in the
        // bundle's path.
        const QByteArray bundle = QFile::encodeName(dir.path()) + '/' + place + "/Fennrow Screen Capture.app";
        const FolderItem helpers = FolderItem::FromNativeBytes(bundle + "/Contents/Helpers");
        const QString probePath = helpers.Child(QStringLiteral("fennrow_probe")).ShellPath();
        // Makes Contents/Helpers and Contents/MacOS, writes a probe script that echoes its
        // arguments, and copies the bundle's system_profiler next to it, all with shell-escaped
        // paths.
        const QString setUp = QStringLiteral("mkdir -p ") + helpers.ShellPath() + QLatin1Char(' ')
                              + helpers.Parent().Child(QStringLiteral("MacOS")).ShellPath()
                              + QStringLiteral(" && printf '#!/bin/sh\\necho \"probe $*\"\\n' > ") + probePath
                              + QStringLiteral(" && chmod +x ") + probePath + QStringLiteral(" && cp ")
                              + platform::shellEscape(realProfiler) + QLatin1Char(' ') + helpers.ShellPath();
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), setUp}), 0);
        // The runner looks up helpers from this executable's bundle, so the executable is set
        // inside the fresh bundle for each place.
        App::instance().setExecutableFile(FolderItem::FromNativeBytes(bundle + "/Contents/MacOS/Fennrow Screen Capture"));
        const int descriptors = openDescriptors();

        // The helper is called by bare name inside a pipeline; the upper-cased echo shows it was
        // found and got both arguments.
        const platform::ShellResult probe = platform::runShell(QStringLiteral("fennrow_probe one two | tr a-z A-Z"));
        EXPECT_EQ(probe.exitCode, 0);
        EXPECT_EQ(probe.output, "PROBE ONE TWO\n");
        const platform::ShellResult report = platform::runShell(
            QStringLiteral("system_profiler SPHardwareDataType | grep -v 'Serial Number' | grep -c 'Hardware Overview:'"));
        EXPECT_EQ(report.output, "1\n");
        EXPECT_EQ(openDescriptors(), descriptors) << "nothing stays open after the run";
        ByteHome::removeContents(QFile::encodeName(dir.path()));
    }
    // Clears the executable so later tests do not look up helpers in a removed bundle.
    App::instance().setExecutableFile(FolderItem());
}
