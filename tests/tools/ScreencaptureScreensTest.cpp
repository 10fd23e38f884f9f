// One file per screen, on an X server of the test's own with two screens of
// different sizes (each its own root window: Xvfb cannot place two
// monitors side by side on one root).

#include "ToolSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tooltest::ToolRun;
using tooltest::runHelper;

namespace {

class TwoScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setStandardInputFile(QProcess::nullDevice());
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                      QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("800x600x24")});
        ASSERT_TRUE(server.waitForStarted());
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QByteArray number = server.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << server.readAllStandardError().toStdString();
        display = QStringLiteral("DISPLAY=:") + QString::fromLatin1(number);
    }

    void TearDown() override
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    ToolRun capture(const QStringList& arguments)
    {
        return runHelper(QStringLiteral("screencapture"), QStringList{QStringLiteral("-x")} + arguments,
                         {display, QStringLiteral("XAUTHORITY=")});
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    QProcess server;
    QString display;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TwoScreens, OneFilePerScreenInScreenOrder)
{
    const ToolRun run = capture({file("a_1.png"), file("a_2.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(file("a_1.png")).size(), QSize(640, 480));
    EXPECT_EQ(QImage(file("a_2.png")).size(), QSize(800, 600));
}

TEST_F(TwoScreens, MoreFilesThanScreensWritesOnlyTheScreens)
{
    ASSERT_EQ(capture({file("1.bmp"), file("2.bmp"), file("3.bmp")}).exitCode, 0);
    EXPECT_EQ(QImage(file("2.bmp")).size(), QSize(800, 600));
    EXPECT_FALSE(QFile::exists(file("3.bmp")));
}

TEST_F(TwoScreens, MainDisplayOrASingleFileTakeTheMainScreen)
{
    ASSERT_EQ(capture({QStringLiteral("-m"), file("m_1.png"), file("m_2.png")}).exitCode, 0);
    EXPECT_EQ(QImage(file("m_1.png")).size(), QSize(640, 480));
    EXPECT_FALSE(QFile::exists(file("m_2.png")));

    ASSERT_EQ(capture({file("single.png")}).exitCode, 0);
    EXPECT_EQ(QImage(file("single.png")).size(), QSize(640, 480));
}
