// A preferences write that cannot reach the disk is said on standard error,
// and so is a preferences file that is no file at all. The file is found by
// the bytes of its path, in a home whose name is no text too.

#include "platform/Preferences.h"

#include "support/ByteHome.h"
#include "support/DamagedPreferences.h"
#include "support/FifoAtPath.h"
#include "support/QtPrinting.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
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
    QString text() { return QString::fromUtf8(bytes()); }
    QByteArray bytes()
    {
        restore();
        QFile read(file_.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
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

// Sets an environment variable while it lives; unset when `value` is null.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

const QByteArray fileName = QByteArray(platform::BundleIdentifier) + ".conf";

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

// A write over a damaged file keeps what could be read and the new value, and
// being a write that succeeds, says nothing; also when it is the first to
// meet the damage.
TEST(PreferencesWrite, AWriteOverADamagedFileSucceedsWithoutAWord)
{
    TempHome home;
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    for (const DamagedPreferences& damaged : damagedPreferences()) {
        SCOPED_TRACE(damaged.what);
        for (const bool readFirst : {false, true}) {
            home.writeFile(QDir(home.path()).relativeFilePath(file), damaged.bytes);
            if (readFirst) {
                EXPECT_FALSE(read("UseColorIcons").isValid()) << "a damaged file gives nothing";
            }
            {
                CapturedStderr err;
                write("EnableNotify", false);
                EXPECT_EQ(err.bytes(), QByteArray()) << readFirst;
            }
            EXPECT_EQ(read("EnableNotify").toString(), QStringLiteral("false"));
            EXPECT_EQ(read("UseColorIcons").toString(), QStringLiteral("true"));
        }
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

// Where the preferences go while the paths are text: the folder Qt names, so
// the files written so far are found. A relative XDG_CONFIG_HOME would move
// with the working folder, and is ignored as the base directory rules say.
TEST(PreferencesWrite, TheConfigurationFolderOfTextPathsIsTheOneQtNames)
{
    TempHome home;
    const QByteArray homeBytes = QFile::encodeName(home.path());
    struct Case {
        const char* what;
        QByteArray home;
        QByteArray config; // null: unset
        QByteArray expected; // empty: the one Qt names
    };
    const Case cases[] = {
        {"unset", homeBytes, {}, {}},
        {"empty", homeBytes, "", {}},
        {"absolute", homeBytes, homeBytes + "/elsewhere", {}},
        {"absolute, with a trailing slash", homeBytes, homeBytes + "/elsewhere/", {}},
        {"home with a trailing slash and a double one", homeBytes + "//", {}, {}},
        {"relative", homeBytes, "relative/config", homeBytes + "/.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv setHome("HOME", c.home);
        const ScopedEnv setConfig("XDG_CONFIG_HOME", c.config);
        const QString expected = c.expected.isEmpty()
                                     ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                     : QFile::decodeName(c.expected);
        EXPECT_EQ(QDir::cleanPath(platform::preferencesFile(QStringLiteral("example.domain"))),
                  QDir::cleanPath(expected + QStringLiteral("/example.domain.conf")));
    }
}

// A home, or a configuration folder, whose name is no text: the preferences,
// the window frames among them, are written into it and read back from it,
// and no folder named by the name's text form is made beside it.
TEST(PreferencesWrite, AConfigurationFolderWhoseNameIsNoTextKeepsThePreferences)
{
    const ByteFolder elsewhere("c\xF6nfig");
    ASSERT_TRUE(elsewhere.made());
    struct Case {
        const char* what;
        QByteArray config; // null: unset
    };
    const Case cases[] = {
        {"in the home", {}},
        {"XDG_CONFIG_HOME", elsewhere.path() + "/s\xE9ttings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteHome home;
        const ScopedEnv setConfig("XDG_CONFIG_HOME", c.config);
        const QByteArray file = (c.config.isNull() ? home.path() + "/.config" : c.config) + '/' + fileName;
        EXPECT_EQ(platform::preferencesItem(QString::fromLatin1(platform::BundleIdentifier)).NativeBytes(), file);

        {
            CapturedStderr err;
            EXPECT_FALSE(read("UseColorIcons").isValid()) << "nothing there yet";
            write("UseColorIcons", true);
            EXPECT_EQ(err.bytes(), QByteArray());
        }
        // How a window keeps its frame: written when the settings go.
        platform::openPreferences(QString::fromLatin1(platform::BundleIdentifier), platform::PreferencesAccess::Write)
            ->setValue(QStringLiteral("WindowFrames/Preferences"), QByteArray("frame"));

        const QByteArray written = ByteHome::read(file);
        EXPECT_TRUE(written.contains("UseColorIcons=true")) << written.constData();
        EXPECT_TRUE(written.contains("[WindowFrames]\nPreferences=")) << written.constData();
        EXPECT_EQ(home.homeAndSiblings(), QList<QByteArray>{"j\xF6rg"});
        EXPECT_EQ(ByteHome::names(elsewhere.path().left(elsewhere.path().lastIndexOf('/'))),
                  QList<QByteArray>{"c\xF6nfig"});

        EXPECT_EQ(read("UseColorIcons").toString(), QStringLiteral("true"));
        EXPECT_EQ(platform::openPreferences(QString::fromLatin1(platform::BundleIdentifier),
                                            platform::PreferencesAccess::Read)
                      ->value(QStringLiteral("WindowFrames/Preferences"))
                      .toByteArray(),
                  QByteArray("frame"));
        write("UseColorIcons", false);
        EXPECT_EQ(read("UseColorIcons").toString(), QStringLiteral("false"));
    }
}

// Reading makes nothing: a home without its configuration folder keeps
// having none.
TEST(PreferencesWrite, ReadingInAHomeWhoseNameIsNoTextMakesNoFolder)
{
    const ByteHome home;
    CapturedStderr err;
    EXPECT_FALSE(read("EnableNotify").isValid());
    EXPECT_FALSE(platform::openPreferences(QString::fromLatin1(platform::BundleIdentifier),
                                           platform::PreferencesAccess::Read)
                     ->contains(QStringLiteral("WindowFrames/Preferences")));
    EXPECT_EQ(err.bytes(), QByteArray());
    EXPECT_EQ(ByteHome::names(home.path()), QList<QByteArray>{});
    EXPECT_EQ(home.homeAndSiblings(), QList<QByteArray>{"j\xF6rg"});
}

// The FIFO is found by the bytes of its path too, and the messages name that
// path as it is.
TEST(PreferencesWrite, AFifoInAHomeWhoseNameIsNoTextIsNeitherReadNorWritten)
{
    const ByteHome home;
    const QByteArray file = home.path() + "/.config/" + fileName;
    // A read and a write that succeed first: each failure is said once until
    // the next success.
    write("UseColorIcons", true);
    EXPECT_EQ(read("UseColorIcons").toString(), QStringLiteral("true"));
    ASSERT_EQ(::unlink(file.constData()), 0);
    const FifoAtPath fifo(file);
    ASSERT_TRUE(fifo.made());

    QElapsedTimer took;
    took.start();
    {
        CapturedStderr err;
        EXPECT_FALSE(read("UseColorIcons").isValid());
        EXPECT_EQ(err.bytes(), "Fennrow Screen Capture: cannot read the preferences file " + file
                                   + ", which is not a regular file; the defaults apply\n");
    }
    {
        CapturedStderr err;
        write("EnableNotify", true);
        EXPECT_EQ(err.bytes(), "Fennrow Screen Capture: cannot write the preferences file " + file
                                   + ", which is not a regular file\n");
    }
    EXPECT_EQ(platform::openPreferences(QString::fromLatin1(platform::BundleIdentifier),
                                        platform::PreferencesAccess::Write),
              nullptr);
    EXPECT_LT(took.elapsed(), 3000) << "held up by the FIFO";
    EXPECT_TRUE(fifo.stillThere());
    EXPECT_EQ(home.homeAndSiblings(), QList<QByteArray>{"j\xF6rg"});
}

// A configuration folder that cannot be made (a file stands where one of its
// folders belongs): reading gives the defaults without a word, and a write
// keeps nothing, is said with the path as it is, and makes nothing elsewhere.
TEST(PreferencesWrite, AConfigurationFolderWhoseNameIsNoTextThatCannotBeMadeIsSaid)
{
    const ByteHome home;
    write("EnableNotify", true); // succeeds: a failure is said once until the next success
    const ByteFolder elsewhere("c\xF6nfig");
    ASSERT_TRUE(elsewhere.made());
    const QByteArray blocking = elsewhere.path() + "/file";
    const int fd = ::open(blocking.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const ScopedEnv setConfig("XDG_CONFIG_HOME", blocking + "/settings");

    CapturedStderr err;
    EXPECT_FALSE(read("EnableNotify").isValid());
    write("EnableNotify", true);
    EXPECT_EQ(err.bytes(), "Fennrow Screen Capture: cannot write the preferences file " + blocking + "/settings/"
                               + fileName + "\n");
    EXPECT_EQ(ByteHome::names(elsewhere.path()), QList<QByteArray>{"file"});
    EXPECT_EQ(ByteHome::names(elsewhere.path().left(elsewhere.path().lastIndexOf('/'))),
              QList<QByteArray>{"c\xF6nfig"});
}
