#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace capturetool {

// Why `path` cannot take a capture, or empty when it can: its folder must
// exist and be writable, and nothing may have the name yet (a file, a
// folder, a link, a pipe or a device: a capture never replaces anything).
QString unwritableReason(const QString& path);

// What goes into one file: its bytes, or a function that writes them to a
// descriptor (false with errno set when it cannot), so that a large file
// need not be held whole in memory first. The function may be run twice.
struct FileContent {
    FileContent(const QByteArray& bytes) : data(bytes) {}
    FileContent(const char* bytes) : data(bytes) {}
    FileContent(std::function<bool(int fd)> writer) : write(std::move(writer)) {}
    QByteArray data;
    std::function<bool(int fd)> write;
};

// Writes all `size` bytes to `fd`; false with errno set when it cannot.
bool writeBytes(int fd, const char* data, size_t size);

// Writes every file or none, never replacing anything that has one of the
// names by the time the file is put in place (another capture that got
// there first keeps its file; this one fails naming it). Each file is
// written unnamed where the file system allows (O_TMPFILE) and linked into
// place once all are complete, otherwise under a temporary name that is
// removed on every failure and on SIGINT, SIGTERM and SIGHUP. A temporary
// name starts with kTemporaryPrefix and the writer's process id, so what a
// killed writer leaves is recognised and removed by a later one.
// `error` names the file and the system's reason ("No space left on device").
bool writeAll(const QList<QPair<QString, FileContent>>& files, QString* error);

inline constexpr char kTemporaryPrefix[] = ".screencapture-tmp-";

// Environment switches for tests: the first makes the writer use temporary
// names as on a file system without O_TMPFILE; the second stops the process
// (SIGSTOP) once every file is written and none is in place yet.
inline constexpr char kNoTmpfileVariable[] = "FENNROW_SCREENCAPTURE_NO_TMPFILE";
inline constexpr char kStopBeforeCommitVariable[] = "FENNROW_SCREENCAPTURE_STOP_BEFORE_COMMIT";

} // namespace capturetool
