#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A `system_profiler` of our own, first on PATH for as long as it lives: it
// prints `output` and leaves a mark that it ran.
class FakeProfiler {
public:
    explicit FakeProfiler(const QByteArray& output, const QByteArray& errorOutput = {});
    ~FakeProfiler();
    FakeProfiler(const FakeProfiler&) = delete;
    FakeProfiler& operator=(const FakeProfiler&) = delete;

    bool ran() const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

// PATH without any `system_profiler` for as long as it lives.
class NoProfiler {
public:
    NoProfiler();
    ~NoProfiler();
    NoProfiler(const NoProfiler&) = delete;
    NoProfiler& operator=(const NoProfiler&) = delete;

private:
    QByteArray oldPath_;
};

// The programs started meanwhile run in a UTF-8 locale, as in a desktop
// session, whatever locale the tests run in.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    bool wasSet_;
    QByteArray old_;
};

// A hardware overview in the tool's layout.
QByteArray hardwareOverview(const QByteArray& processorLine, const QByteArray& modelName = "Test Machine");
