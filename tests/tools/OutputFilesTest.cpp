// How the capture tool puts its files in place: all or none, never over
// anything that has the name, nothing left behind when the disk is full.

#include "OutputFiles.h"

#include "platform/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

using capturetool::kNoTmpfileVariable;
using capturetool::kTemporaryPrefix;
using capturetool::unwritableReason;
using capturetool::writeAll;

namespace {

// A file that cannot be opened reads as empty here rather than stopping the test, so the
// comparison that follows reports it.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Byte i is first + 7 * i, wrapped to a char, so bytes(3, 2) gives 2, 9, 16; different `first`
// values keep files of equal size apart, so swapped contents would show.
QByteArray bytes(qsizetype size, char first)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(first + i * 7);
    return data;
}

// A small tmpfs of the test's own, unmounted again when it goes, also when
// the test stops half-way. Mounting needs root with the right to mount:
// `skipReason` says why not where it cannot be had.
class SmallFileSystem {
public:
    // There are four outcomes: not root sets skipReason; a successful mount sets mounted_; EPERM
    // sets skipReason; any other errno goes to `failure`, which the tests assert is empty. The
    // tmpfs is mounted over the temporary folder itself and holds 64 KiB, so any write of 1 MiB
    // fills it.
    SmallFileSystem()
    {
        if (geteuid() != 0) {
            skipReason = "mounting a tmpfs needs root";
            return;
        }
        if (mount("tmpfs", where().constData(), "tmpfs", 0, "size=64k") == 0)
            mounted_ = true;
        else if (errno == EPERM)
            skipReason = "this root may not mount (a container without the privilege)";
        else
            failure = std::strerror(errno);
    }
    // The destructor body runs before dir_ is destroyed, so the tmpfs is gone and dir_ removes
    // only the empty folder beneath it.
    ~SmallFileSystem()
    {
        if (mounted_)
            umount(where().constData());
    }
    // Two copies would both unmount the same folder.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // This remounts the same tmpfs in place with MS_RDONLY, repeating its size. On false, errno
    // holds the reason, which the caller prints.
    bool makeReadOnly() const
    {
        return mount(nullptr, where().constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

    std::string skipReason;
    std::string failure;

private:
    // This is the folder's path in the file system's encoding, as mount and umount take it.
    QByteArray where() const { return QFile::encodeName(dir_.path()); }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Runs each case once with unnamed files and once with temporary names, as
// on a file system without O_TMPFILE.
class OutputFiles : public ::testing::TestWithParam<bool> {
protected:
    // True sets the variable so the writer uses temporary names, as where O_TMPFILE is missing;
    // false clears it so unnamed files are used. TearDown clears it again so later tests in the
    // process do not inherit it.
    void SetUp() override
    {
        if (GetParam())
            qputenv(kNoTmpfileVariable, "1");
        else
            qunsetenv(kNoTmpfileVariable);
    }
    void TearDown() override { qunsetenv(kNoTmpfileVariable); }

    QString file(const QString& name) const { return dir.filePath(name); }
    // Hidden and system entries such as pipes and devices are listed too, sorted by name, so a
    // leftover temporary or a stray node shows up in comparisons. An empty argument means the
    // test's own folder.
    QStringList entries(const QString& folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// The suffixes name each run after the kind of file the writer uses.
INSTANTIATE_TEST_SUITE_P(Writers, OutputFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TemporaryNames" : "UnnamedFiles"; });

} // namespace

// The umask is set to 022 so a new file gets 0666 & ~022 = 0644. It is restored before any
// assertion can return early, and 07777 drops the file-type bits from st_mode.
TEST_P(OutputFiles, WritesEveryFileWithTheUsualPermissions)
{
    const mode_t mask = umask(022);
    const QByteArray a = bytes(300000, 1), b = bytes(10, 2);
    QString error;
    const bool written = writeAll({{file("a.png"), a}, {file("b.png"), b}}, &error);
    umask(mask);
    ASSERT_TRUE(written) << error.toStdString();
    EXPECT_EQ(contents(file("a.png")), a);
    EXPECT_EQ(contents(file("b.png")), b);
    EXPECT_EQ(entries(), (QStringList{"a.png", "b.png"}));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(file("a.png")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Each taker puts a different kind of entry at shot.png in a folder of its own. needsRoot marks
// the device node, which is skipped without root.
TEST_P(OutputFiles, NeverReplacesWhatHasTheName)
{
    const struct {
        const char* what;
        std::function<bool(const QByteArray&)> make;
        bool needsRoot;
    } takers[] = {
        {"file", [](const QByteArray& p) { QFile f(QFile::decodeName(p)); return f.open(QIODevice::WriteOnly) && f.write("old") == 3; }, false},
        {"pipe", [](const QByteArray& p) { return mkfifo(p.constData(), 0600) == 0; }, false},
        {"link to a file", [](const QByteArray& p) {
             // The link target is relative, so it resolves to shot.png.target next to the link.
             QFile f(QFile::decodeName(p) + QStringLiteral(".target"));
             return f.open(QIODevice::WriteOnly) && f.write("old") == 3 && symlink("shot.png.target", p.constData()) == 0;
         }, false},
        {"dangling link", [](const QByteArray& p) { return symlink("nowhere", p.constData()) == 0; }, false},
        {"folder", [](const QByteArray& p) { return mkdir(p.constData(), 0700) == 0; }, false},
        {"device", [](const QByteArray& p) { return mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true},
    };
    for (const auto& taker : takers) {
        if (taker.needsRoot && geteuid() != 0)
            continue; // only root may make device nodes
        const QString folder = file(QString::fromLatin1(taker.what));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString name = folder + QStringLiteral("/shot.png");
        const QByteArray encoded = QFile::encodeName(name);
        // The taker's return value is checked, so a failure to make the entry stops this test.
        ASSERT_TRUE(taker.make(encoded)) << taker.what;
        struct stat before {};
        // lstat rather than stat, so links are compared as themselves and not as their targets.
        ASSERT_EQ(lstat(encoded.constData(), &before), 0);
        const QStringList was = entries(folder);

        QString error;
        // other.png comes first, so it would be written before the clash is met. Listing the
        // folder afterwards shows that nothing of it was left.
        EXPECT_FALSE(writeAll({{folder + QStringLiteral("/other.png"), "x"}, {name, bytes(5000, 3)}}, &error)) << taker.what;
        EXPECT_EQ(error, QStringLiteral("cannot write %1: a file of that name already exists").arg(name)) << taker.what;
        struct stat after {};
        ASSERT_EQ(lstat(encoded.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << taker.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << taker.what;
        EXPECT_EQ(after.st_size, before.st_size) << taker.what;
        EXPECT_EQ(entries(folder), was) << taker.what; // "other.png" went too: all or none
        // Only the plain file has contents to compare; the pipe would block a read, and the links
        // and the device are covered by the stat checks.
        if (taker.what == std::string("file")) {
            EXPECT_EQ(contents(name), "old");
        }

        // The early check says the same before any capture is made.
        EXPECT_EQ(unwritableReason(name), taker.what == std::string("folder")
                                              ? QStringLiteral("cannot write %1: it is a folder").arg(name)
                                              : error)
            << taker.what;
        // And the application, choosing a capture's name, sees it taken.
        EXPECT_TRUE(platform::FolderItem::FromNativeBytes(encoded).EntryExists()) << taker.what;
    }
    // With nothing at the name, both the early check and the application see it as free.
    const QString free = file(QStringLiteral("free.png"));
    EXPECT_EQ(unwritableReason(free), QString());
    EXPECT_FALSE(platform::FolderItem::FromNativeBytes(QFile::encodeName(free)).EntryExists());
}

// Each case must fail with the system's ENOSPC text for the file that overflowed and leave the
// tmpfs empty. The third case writes 16 slices of 65536 bytes through the descriptor, 1 MiB in
// all, and reports false as soon as writeBytes fails.
TEST_P(OutputFiles, FullDiskNamesTheReasonAndLeavesNothing)
{
    const SmallFileSystem mountPoint;
    if (!mountPoint.skipReason.empty())
        GTEST_SKIP() << mountPoint.skipReason;
    ASSERT_EQ(mountPoint.failure, "");
    const QString small = mountPoint.filePath("small.png"), big = mountPoint.filePath("big.png");

    const struct {
        const char* what;
        QList<QPair<QString, capturetool::FileContent>> files;
        QString failing;
    } cases[] = {
        {"one big file", {{big, bytes(1 << 20, 4)}}, big},
        {"a small one, then a big one", {{small, bytes(1000, 5)}, {big, bytes(1 << 20, 6)}}, big},
        {"a big one written in slices",
         {{big, std::function<bool(int)>([slice = bytes(1 << 16, 7)](int fd) {
               for (int i = 0; i < 16; ++i)
                   if (!capturetool::writeBytes(fd, slice.constData(), size_t(slice.size())))
                       return false;
               return true;
           })}},
         big},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(writeAll(c.files, &error)) << c.what;
        EXPECT_EQ(error, QStringLiteral("cannot write %1: No space left on device").arg(c.failing)) << c.what;
        EXPECT_EQ(entries(mountPoint.path()), QStringList{}) << c.what;
    }
    // What fits is written.
    QString error;
    // The 1000-byte write succeeds after the failed cases, so they freed the space they took.
    EXPECT_TRUE(writeAll({{small, bytes(1000, 7)}}, &error)) << error.toStdString();
}

// As root, folder permissions cannot make the write fail, so a read-only remount is needed. A
// nested path and a top-level path must both give the same message from the early check and from
// the writer.
TEST_P(OutputFiles, ReadOnlyFileSystemIsNamedAsSuch)
{
    const SmallFileSystem mountPoint;
    if (!mountPoint.skipReason.empty())
        GTEST_SKIP() << mountPoint.skipReason;
    ASSERT_EQ(mountPoint.failure, "");
    const QString folder = mountPoint.filePath(QStringLiteral("Captures"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(mountPoint.makeReadOnly()) << std::strerror(errno);
    // Root may write where the folder's permissions forbid it: only the file
    // system itself refuses here.
    for (const QString& path : {folder + QStringLiteral("/shot.png"), mountPoint.filePath(QStringLiteral("top.png"))}) {
        const std::string expected = QStringLiteral("cannot write %1: read-only file system").arg(path).toStdString();
        EXPECT_EQ(unwritableReason(path).toStdString(), expected);
        QString error;
        EXPECT_FALSE(writeAll({{path, bytes(100, 1)}}, &error));
        EXPECT_EQ(error.toStdString(), expected);
    }
}

// The child exits at once and is reaped, so its process id belongs to no running process, barring
// reuse.
TEST_P(OutputFiles, TemporariesOfKilledWritersAreRemovedOnceStale)
{
    if (!GetParam())
        GTEST_SKIP() << "unnamed files leave nothing behind";
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0); // its process id now names nobody

    // Each leftover is named prefix, pid, dash and age, and its access and modification times are
    // set ageSeconds back. The age in the name keeps two leftovers of one pid apart.
    auto leftover = [&](pid_t pid, int ageSeconds) {
        const QString name = QStringLiteral("%1%2-%3").arg(QLatin1String(kTemporaryPrefix)).arg(pid).arg(ageSeconds);
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        utimensat(AT_FDCWD, QFile::encodeName(file(name)).constData(), times, AT_SYMLINK_NOFOLLOW);
        return name;
    };
    const QString stale = leftover(child, 3600);
    const QString recent = leftover(child, 0);         // may still be someone's, elsewhere
    // The parent of the test process is still running, so even an hour-old temporary of its id
    // must stay.
    const QString living = leftover(getppid(), 3600);  // its writer still runs
    QFile unrelated(file(".screencapture-notes"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    QString error;
    // A successful write triggers the cleanup. Only the leftover of a dead process that is an hour
    // old goes; the fresh one, the living one, the unrelated hidden file and the capture itself
    // remain.
    ASSERT_TRUE(writeAll({{file("shot.png"), "data"}}, &error)) << error.toStdString();
    const QStringList left = entries();
    EXPECT_FALSE(left.contains(stale));
    for (const QString& kept : {recent, living, QStringLiteral(".screencapture-notes"), QStringLiteral("shot.png")})
        EXPECT_TRUE(left.contains(kept)) << kept.toStdString();
}
