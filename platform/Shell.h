#pragma once

#include <QString>

namespace platform {

// The outcome of one command line.
struct ShellResult {
    int exitCode = 0;
    QString output; // standard output and standard error, in the order written
};

// Runs `commandLine` through /bin/sh and returns when it has ended. The
// bundle's helper programs come first on the command's PATH.
ShellResult runShell(const QString& commandLine);

} // namespace platform
