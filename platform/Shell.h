#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The outcome of one command line.
struct ShellResult {
    int exitCode = 0;
    // The head of standard output and standard error, in the order written,
    // at most ShellOutputLimit bytes of it.
    QString output;
    // What came after the head: read and thrown away, only counted.
    qint64 droppedBytes = 0;
    qint64 droppedLines = 0;
};

// A command can print without end; only this much of its output is kept.
inline constexpr qint64 ShellOutputLimit = 64 * 1024;

// Runs `commandLine` through /bin/sh and returns when it has ended. The
// bundle's helper programs can be called by their bare names, whatever the
// bundle's path.
ShellResult runShell(const QString& commandLine);

} // namespace platform
