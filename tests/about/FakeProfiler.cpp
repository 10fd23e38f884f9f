/*
 * Test helpers that change process environment variables for one scope and build canned hardware
 * profiler output. FakeProfiler writes the given stdout and stderr bytes into files in its
 * temporary folder, writes a shell script named system_profiler there that replays them, and puts
 * that folder first on PATH; NoProfiler narrows PATH to two system folders; Utf8Locale forces
 * LC_ALL. Each destructor restores what its constructor saved, so guards held as scoped locals
 * unwind in reverse order.
 */
#include "FakeProfiler.h"

#include <QFile>

FakeProfiler::FakeProfiler(const QByteArray& output, const QByteArray& errorOutput) : oldPath_(qgetenv("PATH"))
{
    QFile out(dir_.filePath(QStringLiteral("out")));
    out.open(QIODevice::WriteOnly);
    out.write(output);
    out.close();
    QFile err(dir_.filePath(QStringLiteral("err")));
    err.open(QIODevice::WriteOnly);
    err.write(errorOutput);
    err.close();

    const QByteArray dir = dir_.path().toUtf8();
    QFile script(dir_.filePath(QStringLiteral("system_profiler")));
    script.open(QIODevice::WriteOnly);
    // The script exits with status 1 for any first argument other than SPHardwareDataType, before
    // leaving any mark; otherwise it creates the empty ran file, then prints the stderr bytes
    // before the stdout bytes.
    script.write("#!/bin/sh\n"
                 "[ \"$1\" = SPHardwareDataType ] || exit 1\n"
                 ": > '" + dir + "/ran'\n"
                 "cat '" + dir + "/err' >&2\n"
                 "cat '" + dir + "/out'\n");
    script.close();
    // Without the owner execute bit, the shell's search through PATH would not run the script.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Prepending puts this script ahead of any other system_profiler on the saved PATH.
    qputenv("PATH", dir + ':' + oldPath_);
}

FakeProfiler::~FakeProfiler()
{
    qputenv("PATH", oldPath_);
}

bool FakeProfiler::ran() const
{
    // True only after a run with the expected argument, because the ran file is created after the
    // argument check.
    return QFile::exists(dir_.filePath(QStringLiteral("ran")));
}

NoProfiler::NoProfiler() : oldPath_(qgetenv("PATH"))
{
    qputenv("PATH", "/usr/bin:/bin");
}

NoProfiler::~NoProfiler()
{
    qputenv("PATH", oldPath_);
}

Utf8Locale::Utf8Locale() : wasSet_(qEnvironmentVariableIsSet("LC_ALL")), old_(qgetenv("LC_ALL"))
{
    qputenv("LC_ALL", "C.UTF-8");
}

Utf8Locale::~Utf8Locale()
{
    // An LC_ALL that was unset before is unset again instead of being left as an empty value.
    if (wasSet_)
        qputenv("LC_ALL", old_);
    else
        qunsetenv("LC_ALL");
}

// processorLine is inserted verbatim after the model line, so it must bring its own indentation
// and trailing newline; the serial number and hardware UUID lines follow the memory line.
QByteArray hardwareOverview(const QByteArray& processorLine, const QByteArray& modelName)
{
    return "Hardware:\n"
           "\n"
           "    Hardware Overview:\n"
           "\n"
           "      Model Name: " + modelName + "\n"
           + processorLine
           + "      Processor Speed: 2,3 GHz\n"
             "      Number of Processors: 1\n"
             "      Total Number of Cores: 4\n"
             "      Memory: 16 GB\n"
             "      Serial Number (system): C02XK1ABCDEF\n"
             "      Hardware UUID: 01234567-89AB-CDEF-0123-456789ABCDEF\n"
             "\n";
}
