/*
 * Checks FolderItem against a real /bin/sh and the file system. ShellPath must give one word that
 * the shell turns back into the exact path, both for awkward text names and for byte names that
 * are not valid UTF-8, and FromShellPath must undo it. Child, Parent and Name must keep those
 * bytes and give null items at the edges. CreateFolder, Exists, IsFolder, IsExecutable and
 * PicturesFolder are checked on real folders, the last one under temporary homes.
 */
#include "platform/FolderItem.h"

#include "support/ByteHome.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::FolderItem;

namespace {

// What /bin/sh makes of `word` when it stands alone on a command line.
QString shellReads(const QString& word)
{
    // The word is put after printf '%s' unquoted, so the shell's own quoting, expansion and
    // splitting decide the output. If the word split into two, printf would join the parts without
    // the space and the compare would fail. printf adds no newline, and the output is read raw, so
    // a trailing line feed survives.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + word});
    sh.waitForFinished();
    return QString::fromUtf8(sh.readAllStandardOutput());
}

// Each name needs a different kind of quoting: spaces, both quote marks, expansions, backslashes,
// line feeds (a trailing one too), non-ASCII letters, glob and control characters, a dash and a
// tab.
const QStringList awkwardNames = {
    QStringLiteral("Fennrow Screen Capture"),
    QStringLiteral("it's \"quoted\""),
    QStringLiteral("$HOME and `date` and $(id)"),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("line\nfeed"),
    QStringLiteral("trailing newline\n"),
    QStringLiteral("Bildschirmfotos äöü 日本"),
    QStringLiteral("*?[a-z]{1,2};&|<>#~!=()"),
    QStringLiteral("-starts-with-dash"),
    QStringLiteral("tab\there"),
};

} // namespace

TEST(FolderItemShellPath, IsOneWordTheShellReadsBackAsThePath)
{
    for (const QString& name : awkwardNames) {
        const FolderItem item(QStringLiteral("/tmp/x/") + name);
        EXPECT_EQ(shellReads(item.ShellPath()), item.NativePath()) << name.toStdString();
        EXPECT_EQ(FolderItem::FromShellPath(item.ShellPath()), item) << name.toStdString();
    }
}

TEST(FolderItemShellPath, NamesTheSameFileForAShellCommand)
{
    QTemporaryDir dir;
    for (const QString& name : awkwardNames) {
        const FolderItem file = FolderItem(dir.path()).Child(name);
        ASSERT_FALSE(file.isNull()) << name.toStdString();
        // Using the word as a redirection target shows that the shell names the very file
        // NativePath names, not just an equal string.
        const int status = QProcess::execute(QStringLiteral("/bin/sh"),
                                             {QStringLiteral("-c"), QStringLiteral("echo hi > ") + file.ShellPath()});
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(QFile::exists(file.NativePath())) << name.toStdString();
    }
}

TEST(FolderItemShellPath, LeavesPlainPathsAlone)
{
    EXPECT_EQ(FolderItem(QStringLiteral("/home/me/Pictures/a_b-c.png")).ShellPath(), "/home/me/Pictures/a_b-c.png");
    // Plain paths pass unchanged. Spaces are escaped with a backslash each rather than quoted.
    EXPECT_EQ(FolderItem(QStringLiteral("/home/me/Fennrow Screen Capture")).ShellPath(),
              "/home/me/Fennrow\\ Screen\\ Capture");
}

// ---- names that are no UTF-8 ----------------------------------------------------

namespace {

// The bytes /bin/sh makes of `word`.
QByteArray shellBytes(const QString& word)
{
    // Kept as raw bytes, because these names would not survive a decode to QString.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + word});
    sh.waitForFinished();
    return sh.readAllStandardOutput();
}

// Names that are not valid UTF-8, some also holding shell-special characters or a line feed.
const QList<QByteArray> byteNames = {
    "j\xF6rg",
    "\xFF\xFE",
    "mixed \xC3\xA4 and \xE4",
    "ends in half a character \xC3",
    "overlong \xC0\xAF slash",
    "surrogate \xED\xA0\x80",
    "it's \xF6 $(id) `date` \"q\"",
    "line\nfeed \xF6",
};

} // namespace

TEST(FolderItemBytes, NamesThatAreNoTextKeepTheirBytes)
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    for (const QByteArray& name : byteNames) {
        // Percent-encoded so that a failure message shows the bytes in readable ASCII.
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        const FolderItem item = FolderItem::FromNativeBytes(base + '/' + name);
        EXPECT_EQ(shellBytes(item.ShellPath()), item.NativeBytes()) << "the shell makes the same bytes";
        EXPECT_EQ(FolderItem::FromShellPath(item.ShellPath()), item) << "and reads back as the same item";
        // Parent and Child work on the bytes, so the base and the name come back byte for byte.
        EXPECT_EQ(item.Parent().NativeBytes(), base);
        EXPECT_EQ(item.Child(QStringLiteral("x")).NativeBytes(), base + '/' + name + "/x");

        // The folder must be made at these exact bytes, and the shell's write must land inside it.
        EXPECT_FALSE(item.Exists());
        EXPECT_EQ(item.CreateFolder(), 0);
        EXPECT_TRUE(item.IsFolder());
        const FolderItem file = item.Child(QStringLiteral("shot.png"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo hi > ") + file.ShellPath()}), 0);
        EXPECT_TRUE(file.Exists()) << "the shell wrote where the item is";
        EXPECT_EQ(ByteHome::names(item.NativeBytes()), QList<QByteArray>{"shot.png"});
    }
    // One entry per name, so no two names were mapped onto the same folder.
    EXPECT_EQ(ByteHome::names(base).size(), byteNames.size()) << "one folder per name, none made twice";
    ByteHome::removeContents(base);
}

TEST(FolderItemBytes, PicturesFolderOfAHomeWhoseNameIsNoText)
{
    ByteHome home;
    const FolderItem pictures = FolderItem::PicturesFolder();
    // With no user-dirs.dirs, the folder is Pictures under the home, and it is made. No folder
    // appears beside the home.
    EXPECT_EQ(pictures.NativeBytes(), home.path() + "/Pictures");
    EXPECT_TRUE(pictures.IsFolder());
    EXPECT_EQ(home.homeAndSiblings(), QList<QByteArray>{"j\xF6rg"}) << "no folder made under another name";

    // The comment line is skipped, and $HOME is replaced by the home's bytes.
    home.write(".config/user-dirs.dirs", "# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(FolderItem::PicturesFolder().NativeBytes(), home.path() + "/Bilder");
    // A sibling of the home with a name that is not text, given as an absolute path, is taken as
    // it is and made.
    const QByteArray elsewhere = home.path().left(home.path().lastIndexOf('/')) + "/shots \xE4";
    home.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + elsewhere + "\"\n");
    EXPECT_EQ(FolderItem::PicturesFolder().NativeBytes(), elsewhere);
    EXPECT_TRUE(FolderItem::FromNativeBytes(elsewhere).IsFolder());
}

TEST(FolderItemNavigation, ChildParentAndName)
{
    const FolderItem pictures(QStringLiteral("/home/me/Pictures"));
    const FolderItem folder = pictures.Child(QStringLiteral("Fennrow Screen Capture"));
    EXPECT_EQ(folder.NativePath(), "/home/me/Pictures/Fennrow Screen Capture");
    EXPECT_EQ(folder.Name(), "Fennrow Screen Capture");
    EXPECT_EQ(folder.Parent(), pictures);
    // A child of the root gets a single slash.
    EXPECT_EQ(FolderItem(QStringLiteral("/")).Child(QStringLiteral("tmp")).NativePath(), "/tmp");
    EXPECT_TRUE(FolderItem(QStringLiteral("/")).Parent().isNull());
    EXPECT_TRUE(FolderItem().Child(QStringLiteral("x")).isNull());
    // A name that climbs out of its folder gives a null item instead of a path.
    EXPECT_TRUE(pictures.Child(QStringLiteral("../etc")).isNull());
}

// CreateFolder returns 0 on success and a positive error code otherwise. That covers an existing
// folder, and a missing parent, which is not made on the way.
TEST(FolderItemFiles, CreateFolderReportsTheErrorCode)
{
    QTemporaryDir dir;
    const FolderItem folder = FolderItem(dir.path()).Child(QStringLiteral("new one"));
    EXPECT_FALSE(folder.Exists());
    EXPECT_EQ(folder.CreateFolder(), 0);
    EXPECT_TRUE(folder.Exists());
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_GT(folder.CreateFolder(), 0); // already there
    EXPECT_GT(FolderItem(dir.path()).Child(QStringLiteral("missing")).Child(QStringLiteral("deeper")).CreateFolder(), 0);
}

TEST(FolderItemFiles, PicturesFolderFollowsTheHome)
{
    TempHome home;
    EXPECT_EQ(FolderItem::PicturesFolder().NativePath(), home.pictures());
}

TEST(FolderItemFiles, PicturesFolderIsMadeWhenTheAccountHasNone)
{
    TempHome home;
    // PicturesFolder makes the folder when the account has none.
    QDir(home.pictures()).removeRecursively();
    EXPECT_TRUE(FolderItem::PicturesFolder().IsFolder());
}

TEST(FolderItemFiles, ExecutableTest)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("tool"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    EXPECT_FALSE(FolderItem(script).IsExecutable());
    // Execute permission for the owner alone is enough.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    EXPECT_TRUE(FolderItem(script).IsExecutable());
    EXPECT_FALSE(FolderItem(dir.path()).IsExecutable()); // a folder is no program
}
