#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the capture tool, at a path with blanks in it like the
// bundle's own. It records the command line the shell was given and its
// arguments, writes a small file at every argument that is a path, and prints
// $FAKE_CAPTURE_OUTPUT, then $FAKE_CAPTURE_NOISE bytes of complaint lines, and
// exits with $FAKE_CAPTURE_STATUS when they are set ($FAKE_CAPTURE_WRITE=0
// keeps it from writing). FENNROW_SCREENCAPTURE points
// at it while it lives.
class FakeCaptureTool {
public:
    FakeCaptureTool()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("Fennrow Screen Capture.app/Contents/Helpers"));
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        script.write(R"(#!/bin/sh
here=$(dirname "$0")
cat /proc/$PPID/cmdline > "$here/commandline"
printf '%s\0' "$@" > "$here/arguments"
echo run >> "$here/runs"
runs=$(wc -l < "$here/runs")
if [ "${FAKE_CAPTURE_WRITE:-1}" = 1 ]; then
  for a in "$@"; do
    case "$a" in */*) echo "capture $runs" > "$a" ;; esac
  done
fi
[ -n "$FAKE_CAPTURE_OUTPUT" ] && printf '%s' "$FAKE_CAPTURE_OUTPUT"
[ -n "$FAKE_CAPTURE_NOISE" ] && yes 'the tool complains about something' | head -c "$FAKE_CAPTURE_NOISE"
exit "${FAKE_CAPTURE_STATUS:-0}"
)");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("FENNROW_SCREENCAPTURE", path().toUtf8());
    }
    ~FakeCaptureTool()
    {
        // What one test asked of the tool is not the next test's.
        for (const char* name : {"FENNROW_SCREENCAPTURE", "FAKE_CAPTURE_OUTPUT", "FAKE_CAPTURE_NOISE", "FAKE_CAPTURE_STATUS",
                                 "FAKE_CAPTURE_WRITE"})
            qunsetenv(name);
    }

    // Where the tool lives, with blanks.
    QString folder() const { return dir_.path() + QStringLiteral("/Fennrow Screen Capture.app/Contents/Helpers"); }
    QString path() const { return folder() + QStringLiteral("/screencapture"); }

    // The text the shell ran (its "-c" argument), exactly.
    QString commandLine() const
    {
        const QList<QByteArray> argv = read(QStringLiteral("commandline")).split('\0');
        if (argv.size() < 3 || argv.at(1) != "-c")
            return QStringLiteral("<not run through a shell>");
        return QString::fromUtf8(argv.at(2));
    }
    // The arguments the tool received.
    QStringList arguments() const
    {
        QStringList list;
        const QByteArray all = read(QStringLiteral("arguments"));
        for (const QByteArray& a : all.split('\0'))
            list << QString::fromUtf8(a);
        if (!list.isEmpty())
            list.removeLast(); // after the last terminator
        return list;
    }
    int runs() const { return static_cast<int>(read(QStringLiteral("runs")).count('\n')); }

private:
    QByteArray read(const QString& name) const
    {
        QFile file(dir_.path() + QStringLiteral("/Fennrow Screen Capture.app/Contents/Helpers/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};
