// A preferences write that cannot reach the disk is said on standard error.

#include "platform/Preferences.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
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
