// A preferences write that cannot reach the disk is said on standard error,
// and so is a preferences file that is no file at all.

#include "platform/Preferences.h"

#include "support/FifoAtPath.h"
#include "support/QtPrinting.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Standard error, caught in a file while the object lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    QString text()
    {
        restore();
        QFile read(file_.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

QVariant read(const char* key)
{
    return CFPreferencesMBS().CopyAppValue(CFGlobalsMBS::NewCFStringMBS(QString::fromLatin1(key)),
                                           kCFPreferencesCurrentApplication);
}

void write(const char* key, bool value)
{
    CFPreferencesMBS().SetAppValue(CFGlobalsMBS::NewCFStringMBS(QString::fromLatin1(key)),
                                   CFGlobalsMBS::NewCFBooleanMBS(value), kCFPreferencesCurrentApplication);
}

} // namespace

TEST(PreferencesWrite, AFailedWriteIsReportedOnceUntilAWriteSucceeds)
{
    TempHome home;
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    const QString line = QStringLiteral("cannot write the preferences file ") + file;

    ASSERT_TRUE(QDir().mkpath(file)) << "the settings path is a folder";
    {
        CapturedStderr err;
        write("EnableNotify", true);
        write("ShowDockIcon", false);
        const QString said = err.text();
        EXPECT_EQ(said.count(line), 1) << said.toStdString();
        EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    }

    ASSERT_TRUE(QDir(file).removeRecursively());
    {
        CapturedStderr err;
        write("EnableNotify", true);
        EXPECT_EQ(err.text(), QString()) << "a write that succeeds says nothing";
    }
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("EnableNotify")).toBool(), true);

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    {
        CapturedStderr err;
        write("EnableNotify", false);
        EXPECT_EQ(err.text().count(line), 1) << "a new failure after a success is said again";
    }
}

// A FIFO where the file belongs would hold up every read and write until
// someone opened its other end. It is never opened: reading gives the
// defaults and writing keeps nothing, each said once, and the FIFO stays.
TEST(PreferencesWrite, AFifoAtTheFilesPathIsNeitherReadNorWritten)
{
    TempHome home;
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    // Reads and writes that succeed first: each failure is said once until
    // the next success.
    read("UseColorIcons");
    write("UseColorIcons", false);
    ASSERT_TRUE(QFile::remove(file));
    const FifoAtPath fifo(QFile::encodeName(file));
    ASSERT_TRUE(fifo.made());

    QElapsedTimer took;
    took.start();
    {
        CapturedStderr err;
        EXPECT_FALSE(read("UseColorIcons").isValid());
        EXPECT_FALSE(read("FileExtension").isValid());
        const QString said = err.text();
        EXPECT_EQ(said,
                  QStringLiteral("Fennrow Screen Capture: cannot read the preferences file %1, which is not a regular "
                                 "file; the defaults apply\n")
                      .arg(file));
    }
    {
        CapturedStderr err;
        write("EnableNotify", true);
        write("DockIconVisible", true);
        EXPECT_EQ(err.text(), QStringLiteral("Fennrow Screen Capture: cannot write the preferences file %1, which is "
                                             "not a regular file\n")
                                  .arg(file));
    }
    EXPECT_LT(took.elapsed(), 3000) << "held up by the FIFO";
    EXPECT_TRUE(fifo.stillThere());
}

// A link to a regular file is kept as the user made it: read and written
// through.
TEST(PreferencesWrite, ALinkToARegularFileIsReadAndWrittenThrough)
{
    TempHome home;
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const QString target = home.path() + QStringLiteral("/kept.conf");
    home.writeFile(QStringLiteral("kept.conf"), "[General]\nUseColorIcons=true\n");
    ASSERT_TRUE(QFile::link(target, file));

    CapturedStderr err;
    EXPECT_EQ(read("UseColorIcons").toString(), QStringLiteral("true"));
    write("EnableNotify", true);
    EXPECT_EQ(err.text(), QString());
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
    EXPECT_EQ(QSettings(target, QSettings::IniFormat).value(QStringLiteral("EnableNotify")).toBool(), true);
}
