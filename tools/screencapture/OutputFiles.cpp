#include "OutputFiles.h"
#include "PathBytes.h"


#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace capturetool {

namespace {

// A path as the file system's bytes: whole, its folder (made absolute) and
// its last name.
struct PathParts {
    QByteArray whole;
    QByteArray folder;
    QByteArray name;
};

PathParts splitPath(const QString& path)
{
    PathParts parts;
    parts.whole = encodePath(path);
    QByteArray absolute = parts.whole;
    if (!absolute.startsWith('/')) {
        char here[PATH_MAX];
        absolute = QByteArray(getcwd(here, sizeof here) ? here : ".") + '/' + absolute;
    }
    const qsizetype slash = absolute.lastIndexOf('/');
    parts.folder = slash == 0 ? QByteArray("/") : absolute.left(slash);
    parts.name = absolute.mid(slash + 1);
    return parts;
}

// Names the signal handler removes: temporary files, and files already put
// in place when a later one of the same capture is still to come. Plain
// arrays, as a handler may only read what needs no allocation.
constexpr int kMaxTracked = 32;
char trackedNames[kMaxTracked][PATH_MAX];
volatile sig_atomic_t trackedCount = 0;

bool track(const QByteArray& path)
{
    const int slot = trackedCount;
    if (slot >= kMaxTracked || path.size() >= PATH_MAX)
        return false;
    std::memcpy(trackedNames[slot], path.constData(), size_t(path.size()) + 1);
    trackedCount = slot + 1;
    return true;
}

void untrack(const QByteArray& path)
{
    for (int i = 0; i < trackedCount; ++i) {
        if (path == trackedNames[i])
            trackedNames[i][0] = '\0'; // unlink("") fails harmlessly
    }
}

extern "C" void removeTrackedAndDie(int signal)
{
    for (int i = 0; i < trackedCount; ++i) {
        if (trackedNames[i][0])
            unlink(trackedNames[i]);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handler for as long as files are being written; signals the
// caller ignores stay ignored.
class SignalGuard {
public:
    SignalGuard()
    {
        trackedCount = 0;
        struct sigaction action {};
        action.sa_handler = removeTrackedAndDie;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) {
            sigaction(kCleanedSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN)
                sigaction(kCleanedSignals[i], &action, nullptr);
        }
    }
    ~SignalGuard()
    {
        trackedCount = 0;
        for (int i = 0; i < 3; ++i)
            sigaction(kCleanedSignals[i], &previous_[i], nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    struct sigaction previous_[3];
};

// A read-only file system refuses every writer, whatever the folder's
// permissions: said as such, in the same words whatever the locale.
const QString kReadOnly = QStringLiteral("read-only file system");

QString systemReason(int error)
{
    if (error == EROFS)
        return kReadOnly;
    return QString::fromLocal8Bit(std::strerror(error));
}

QString alreadyThere(const QString& path)
{
    return QStringLiteral("cannot write %1: a file of that name already exists").arg(path);
}

bool writeFully(int fd, const FileContent& content)
{
    return content.write ? content.write(fd) : writeBytes(fd, content.data.constData(), size_t(content.data.size()));
}

} // namespace

bool writeBytes(int fd, const char* data, size_t size)
{
    const char* p = data;
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

namespace {

// Unnamed files are put in place through /proc; without it they cannot be
// linked (short of a privilege), so temporary names are used instead.
bool unnamedFilesUsable()
{
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    const char* off = std::getenv(kNoTmpfileVariable);
    return linkable && !(off && *off);
}

// Removes the temporary files of writers that were killed outright: named
// as ours, their process gone and untouched for a while (a live writer in
// another process namespace finishes in seconds).
void removeStaleTemporaries(int folder)
{
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return;
    }
    const size_t prefixLength = std::strlen(kTemporaryPrefix);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kTemporaryPrefix, prefixLength) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name + prefixLength, &end, 10);
        if (pid <= 0 || *end != '-' || pid == getpid())
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (now.tv_sec - info.st_mtim.tv_sec < 300)
            continue;
        unlinkat(folder, entry->d_name, 0);
    }
    closedir(dir);
}

struct Pending {
    QString path;
    QByteArray folderPath; // with a trailing slash
    QByteArray name;
    int folder = -1;
    int fd = -1;
    QByteArray temporaryName; // empty for an unnamed file
    bool placed = false;

    QByteArray full(const QByteArray& leaf) const { return folderPath + leaf; }
};

// Creates a temporary file of ours in the folder.
int createTemporary(Pending& file)
{
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d-%08x", kTemporaryPrefix, int(getpid()), unsigned(random()));
        // Tracked before it exists, so that no moment is left uncovered.
        if (!track(file.full(name))) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = openat(file.folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.temporaryName = name;
            return fd;
        }
        const int reason = errno;
        untrack(file.full(name));
        if (reason != EEXIST) {
            errno = reason;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Opens where the data goes before it gets its name: an unnamed file where
// the file system has them, else a temporary name.
bool openPending(Pending& file, QString* error)
{
    file.folder = open(file.folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(errno));
        return false;
    }
    if (unnamedFilesUsable()) {
        file.fd = openat(file.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd >= 0)
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(errno));
            return false;
        }
    }
    removeStaleTemporaries(file.folder);
    file.fd = createTemporary(file);
    if (file.fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(errno));
        return false;
    }
    return true;
}

// Writes the data under the final name itself, creating it exclusively:
// for file systems that neither rename without replacing nor link.
bool writeInPlace(Pending& file, const FileContent& data, QString* error)
{
    if (!track(file.full(file.name))) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(ENAMETOOLONG));
        return false;
    }
    const int fd = openat(file.folder, file.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reason = errno;
        untrack(file.full(file.name));
        *error = reason == EEXIST ? alreadyThere(file.path)
                                  : QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(reason));
        return false;
    }
    file.placed = true;
    const bool written = writeFully(fd, data);
    const int reason = errno;
    if (close(fd) != 0 || !written) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(written ? errno : reason));
        return false;
    }
    return true;
}

// Gives the written data its name unless something has it already.
bool place(Pending& file, const FileContent& data, QString* error)
{
    int result = 0;
    if (file.temporaryName.isEmpty()) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file.fd);
        track(file.full(file.name));
        result = linkat(AT_FDCWD, proc.constData(), file.folder, file.name.constData(), AT_SYMLINK_FOLLOW);
    } else {
        track(file.full(file.name));
        result = renameat2(file.folder, file.temporaryName.constData(), file.folder, file.name.constData(),
                           RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            result = linkat(file.folder, file.temporaryName.constData(), file.folder, file.name.constData(), 0);
            if (result == 0)
                unlinkat(file.folder, file.temporaryName.constData(), 0);
            else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
                untrack(file.full(file.name));
                const bool written = writeInPlace(file, data, error);
                unlinkat(file.folder, file.temporaryName.constData(), 0);
                return written;
            }
        }
    }
    if (result != 0) {
        const int reason = errno;
        untrack(file.full(file.name)); // not ours
        *error = reason == EEXIST ? alreadyThere(file.path)
                                  : QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(reason));
        return false;
    }
    file.placed = true;
    return true;
}

void discard(std::vector<Pending>& files)
{
    for (Pending& file : files) {
        if (file.fd >= 0)
            close(file.fd);
        if (file.folder >= 0) {
            if (!file.temporaryName.isEmpty())
                unlinkat(file.folder, file.temporaryName.constData(), 0);
            if (file.placed)
                unlinkat(file.folder, file.name.constData(), 0);
            close(file.folder);
        }
    }
    files.clear();
}

} // namespace

QString unwritableReason(const QString& path)
{
    const PathParts parts = splitPath(path);
    struct stat info {};
    if (stat(parts.whole.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return QStringLiteral("cannot write %1: it is a folder").arg(path);
    if (stat(parts.folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("cannot write %1: no such folder").arg(path);
    if (access(parts.folder.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot write %1: %2")
            .arg(path, errno == EROFS ? kReadOnly : QStringLiteral("permission denied"));
    if (lstat(parts.whole.constData(), &info) == 0)
        return alreadyThere(path);
    return {};
}

bool writeAll(const QList<QPair<QString, FileContent>>& files, QString* error)
{
    SignalGuard guard;
    std::vector<Pending> pending;
    pending.reserve(size_t(files.size()));
    for (const auto& [path, data] : files) {
        const PathParts parts = splitPath(path);
        Pending file;
        file.path = path;
        file.folderPath = parts.folder + '/';
        file.name = parts.name;
        pending.push_back(file);
        Pending& added = pending.back();
        if (!openPending(added, error)) {
            discard(pending);
            return false;
        }
        if (!writeFully(added.fd, data)) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, systemReason(errno));
            discard(pending);
            return false;
        }
        // Errors of delayed writes (network and FUSE file systems) show at close.
        if (!added.temporaryName.isEmpty()) {
            const int fd = added.fd;
            added.fd = -1;
            if (close(fd) != 0) {
                *error = QStringLiteral("cannot write %1: %2").arg(path, systemReason(errno));
                discard(pending);
                return false;
            }
        }
    }
    if (const char* stop = std::getenv(kStopBeforeCommitVariable); stop && *stop)
        raise(SIGSTOP);

    for (qsizetype i = 0; i < qsizetype(pending.size()); ++i) {
        if (!place(pending[size_t(i)], files.at(i).second, error)) {
            discard(pending);
            return false;
        }
        pending[size_t(i)].temporaryName.clear();
    }
    bool closed = true;
    for (Pending& file : pending) {
        if (file.fd >= 0 && close(file.fd) != 0 && closed) {
            closed = false;
            *error = QStringLiteral("cannot write %1: %2").arg(file.path, systemReason(errno));
        }
        file.fd = -1;
    }
    if (!closed) {
        discard(pending);
        return false;
    }
    for (Pending& file : pending)
        close(file.folder);
    return true;
}

} // namespace capturetool
