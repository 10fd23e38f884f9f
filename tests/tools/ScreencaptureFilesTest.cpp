// The capture tool's files when captures race for a name or the tool is
// ended while it writes: nothing replaced, nothing half-written left.

#include "ToolSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace {

// Both ways of writing: unnamed files, and temporary names as on a file
// system without them.
class ScreencaptureFiles : public ::testing::TestWithParam<bool> {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }

    // Starts the tool so that it stops once its file is written and not yet
    // in place, and waits until it has.
    std::unique_ptr<QProcess> startStopped(const QString& path)
    {
        auto tool = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FENNROW_SCREENCAPTURE_STOP_BEFORE_COMMIT"), QStringLiteral("1"));
        if (GetParam())
            env.insert(QStringLiteral("FENNROW_SCREENCAPTURE_NO_TMPFILE"), QStringLiteral("1"));
        tool->setProcessEnvironment(env);
        tool->setStandardInputFile(QProcess::nullDevice());
        tool->start(tooltest::helper(QStringLiteral("screencapture")), {QStringLiteral("-x"), path});
        EXPECT_TRUE(tool->waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (!stopped(tool->processId()) && timer.elapsed() < 20000)
            QTest::qWait(20);
        EXPECT_TRUE(stopped(tool->processId()));
        return tool;
    }

    static bool stopped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.mid(end + 2, 1) == "T";
    }

    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Writers, ScreencaptureFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TemporaryNames" : "UnnamedFiles"; });

bool isScreenPng(const QString& path)
{
    QImage image;
    return image.load(path, "PNG") && image.size() == QSize(1920, 1080);
}

} // namespace

TEST_P(ScreencaptureFiles, CapturesRacingForANameNeverReplaceEachOther)
{
    const QString shot = file(QStringLiteral("shot.png"));
    {
        // Both have passed every check when they continue together.
        auto first = startStopped(shot);
        auto second = startStopped(shot);
        kill(pid_t(first->processId()), SIGCONT);
        kill(pid_t(second->processId()), SIGCONT);
        ASSERT_TRUE(first->waitForFinished(20000) && second->waitForFinished(20000));
        const int firstCode = first->exitCode(), secondCode = second->exitCode();
        EXPECT_EQ(firstCode + secondCode, 1) << "one succeeds, the other reports";
        QProcess& loser = firstCode == 1 ? *first : *second;
        EXPECT_EQ(QString::fromLocal8Bit(loser.readAllStandardError()),
                  QStringLiteral("screencapture: cannot write %1: a file of that name already exists\n").arg(shot));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("shot.png")});
        EXPECT_TRUE(isScreenPng(shot));
    }
    {
        // Under different names both are written whole.
        auto first = startStopped(file(QStringLiteral("a.png")));
        auto second = startStopped(file(QStringLiteral("b.png")));
        kill(pid_t(second->processId()), SIGCONT);
        kill(pid_t(first->processId()), SIGCONT);
        ASSERT_TRUE(first->waitForFinished(20000) && second->waitForFinished(20000));
        EXPECT_EQ(first->exitCode(), 0);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(entries(), (QStringList{"a.png", "b.png", "shot.png"}));
        for (const char* name : {"a.png", "b.png", "shot.png"})
            EXPECT_TRUE(isScreenPng(file(QLatin1String(name)))) << name;
    }
}

TEST_P(ScreencaptureFiles, EndedWhileWritingLeavesNoPartialFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        auto tool = startStopped(file(QStringLiteral("shot.png")));
        kill(pid_t(tool->processId()), signal);
        kill(pid_t(tool->processId()), SIGCONT);
        ASSERT_TRUE(tool->waitForFinished(20000));
        EXPECT_EQ(tool->exitStatus(), QProcess::CrashExit) << signal;
        EXPECT_EQ(entries(), QStringList{}) << signal;
    }

    // A killed writer cannot clean up: what it leaves is named as ours, and
    // a later capture into the folder removes it once it is stale.
    auto killed = startStopped(file(QStringLiteral("shot.png")));
    const qint64 killedPid = killed->processId();
    kill(pid_t(killedPid), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(20000));
    const QStringList left = entries();
    if (!GetParam()) {
        EXPECT_EQ(left, QStringList{}); // an unnamed file goes with its writer
        return;
    }
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(QStringLiteral(".screencapture-tmp-%1-").arg(killedPid)));
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(file(left.first())).constData(), hourAgo, 0), 0);

    const tooltest::ToolRun run = tooltest::runHelper(QStringLiteral("screencapture"), {QStringLiteral("-x"), file(QStringLiteral("next.png"))},
                                                      {QStringLiteral("FENNROW_SCREENCAPTURE_NO_TMPFILE=1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("next.png")});
}

// A folder whose name is no UTF-8 (a home folder from an older system): the
// capture lands in that folder, not in one whose name was decoded and
// encoded again. The name reaches the tool as bytes, through the shell.
TEST(ScreencaptureBytes, AFolderNamedInLatin1GetsTheCapture)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/j\xf6rg";
    ASSERT_EQ(mkdir(folder.constData(), 0700), 0);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("exec \"$0\" -x \"$1/j$(printf '\\366')rg/shot.png\""),
                tooltest::helper(QStringLiteral("screencapture")), dir.path()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    struct stat info {};
    EXPECT_EQ(stat((folder + "/shot.png").constData(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    int entries = 0;
    if (DIR* listing = opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent* entry = readdir(listing))
            entries += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        closedir(listing);
    }
    EXPECT_EQ(entries, 1) << "no second folder";
    // The toolkit cannot name these bytes to remove them.
    unlink((folder + "/shot.png").constData());
    rmdir(folder.constData());
}
