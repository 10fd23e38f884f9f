/*
 * Exercises the desktop side of the capture module: making and revealing the capture folder under
 * the user's Pictures folder, counting its visible entries onto the Dock badge, switching the Dock
 * icon, choosing the interface language, checking for notifications and opening the bundle's
 * documents. Tests run in a home of their own and read back what was handed to the desktop, the
 * message boxes and the document opener. Module1 keeps its state in shared statics, so
 * CheckOutputFolder must set OutputFolder before the folder commands find anything. The
 * byte-folder test resets OutputFolder at its end.
 */
#include "core/App.h"
#include "core/Module1.h"

#include "platform/DockAndFinder.h"
#include "platform/Notifications.h"

#include "support/ByteHome.h"
#include "support/Doubles.h"
#include "support/TempHome.h"
#include "support/Translation.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using platform::FolderItem;

namespace {

// Name of the capture folder made inside Pictures; folder() joins it to the temporary home's
// Pictures path.
const QString folderName = QStringLiteral("Fennrow Screen Capture");

// Gives each test its own home, and records the messages shown and the calls made to the desktop
// while it runs.
struct CaptureFolder : ::testing::Test {
    TempHome home;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    QString folder() const { return home.pictures() + QLatin1Char('/') + folderName; }
};

} // namespace

TEST_F(CaptureFolder, IsCreatedWhenMissing)
{
    // With no folder yet, the check creates it and stores its path in OutputFolder without showing
    // a message.
    Module1::CheckOutputFolder();
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(Module1::OutputFolder.NativePath(), folder());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CaptureFolder, AnExistingFolderOrPlainFileCountsAsPresent)
{
    // A regular file under the folder's name counts as present: the check neither replaces it nor
    // complains, and OutputFolder still names that path.
    home.writeFile(QStringLiteral("Pictures/") + folderName, "not a folder");
    Module1::CheckOutputFolder();
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    EXPECT_EQ(Module1::OutputFolder.NativePath(), folder());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CaptureFolder, ThatCannotBeCreatedEndsTheApplicationAfterItsMessage)
{
    // A plain file where the Pictures folder should be: no folder can be made in it.
    QDir(home.pictures()).removeRecursively();
    // With Pictures a plain file, no folder can be made beneath it, so the check must fail.
    home.writeFile(QStringLiteral("Pictures"), "in the way");
    bool after = false;
    // The check runs inside dispatch so the quit that follows its message can stop the block;
    // after stays false because the check never returns to it.
    platform::dispatch([&] {
        Module1::CheckOutputFolder();
        after = true;
    });
    ASSERT_EQ(messages.shown.size(), 1);
    // The message quotes the folder path with each blank escaped by a backslash, wrapped in the
    // quotation marks shown.
    EXPECT_EQ(messages.shown.first(), QStringLiteral("Can't create folder: «") + home.pictures() + "/Fennrow\\ Screen\\ Capture»");
    EXPECT_TRUE(platform::quitting());
    EXPECT_FALSE(after);
}

TEST_F(CaptureFolder, FinderCommands)
{
    // With OutputFolder still unset, ShowInFinder opens nothing and does not create the folder
    // itself.
    Module1::ShowInFinder(); // before any check: nothing, no folder made
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));

    Module1::CheckOutputFolder();
    Module1::ShowInFinder();
    EXPECT_EQ(desktop.opened, QStringList{folder()});

    // Once the folder is deleted, ShowInFinder neither opens it again nor remakes it, and shows no
    // message either.
    QDir(folder()).removeRecursively();
    Module1::ShowInFinder();
    EXPECT_EQ(desktop.opened.size(), 1) << "a deleted folder is neither opened nor made again";
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CaptureFolder, RevealingAFile)
{
    Module1::CheckOutputFolder();
    const QString file = home.writeFile(QStringLiteral("Pictures/") + folderName + QStringLiteral("/shot.png"));

    // A null item and a path that does not exist are both ignored, selecting nothing and showing
    // no message.
    Module1::ShowFileInFinder(FolderItem());
    Module1::ShowFileInFinder(FolderItem(file + QStringLiteral(".gone")));
    EXPECT_TRUE(desktop.selected.isEmpty());

    Module1::ShowFileInFinder(FolderItem(file));
    EXPECT_EQ(desktop.selected, QStringList{file});
    EXPECT_TRUE(messages.shown.isEmpty());

    // With answer false the desktop reports failure, and the failed reveal shows one message
    // naming the capture folder.
    desktop.answer = false;
    Module1::ShowFileInFinder(FolderItem(file));
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Could not show folder in finder: ") + folder()})
        << "the message names the capture folder, not the file";
    // answer is set false again before ShowInFinder, whose failure adds the second message.
    desktop.answer = false;
    Module1::ShowInFinder();
    EXPECT_EQ(messages.shown.size(), 2);
}

TEST_F(CaptureFolder, BadgeCountsVisibleFilesOnly)
{
    Module1::CheckOutputFolder();
    // Counted while the folder is still empty, the badge label is an empty string rather than 0,
    // so badges starts with QString().
    Module1::SetDockScrCount();
    for (const char* name : {"a.png", "b.png", "notes.txt", ".hidden"})
        home.writeFile(QStringLiteral("Pictures/") + folderName + QLatin1Char('/') + QLatin1String(name));
    QDir(folder()).mkdir(QStringLiteral("sub"));
    // Trace: a.png, b.png and notes.txt count, while .hidden and the subfolder sub do not, giving
    // 3. The label also reaches the dock tile.
    Module1::SetDockScrCount();
    EXPECT_EQ(desktop.badges, (QStringList{QString(), QStringLiteral("3")}));
    EXPECT_EQ(NSApplicationMBS::dockTile().badgeLabel(), "3");
}

// What counts on the badge, by kind of entry: files of every kind that are
// not hidden; a link counts as what it leads to.
TEST_F(CaptureFolder, BadgeCountByKindOfEntry)
{
    // Each case builds one kind of entry in an emptied capture folder and gives the label expected
    // after counting.
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> make;
        const char* label;
    };
    const auto file = [](const char* name) {
        return [name](const QString& f) { QFile(f + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly); };
    };
    // The link target text has %F replaced by the capture folder, so a target can sit beside it in
    // Pictures or be missing altogether.
    const auto link = [](const char* target, const char* name) {
        return [=](const QString& f) {
            QFile::link(QString::fromUtf8(target).replace(QStringLiteral("%F"), f), f + QLatin1Char('/') + QLatin1String(name));
        };
    };
    // Worked out: a dangling link and a pipe each count 1. A link to a folder and a name made only
    // of points count nothing, like hidden entries and subfolders.
    const std::vector<Case> cases{
        {"empty folder", [](const QString&) {}, ""},
        {"plain file", file("a.png"), "1"},
        {"file of any name", file("notes"), "1"},
        {"hidden file", file(".a.png"), ""},
        {"name of points only", file("..."), ""},
        {"subfolder", [](const QString& f) { QDir(f).mkdir(QStringLiteral("sub")); }, ""},
        {"hidden subfolder", [](const QString& f) { QDir(f).mkdir(QStringLiteral(".sub")); }, ""},
        {"link to a file", link("%F/../target.txt", "l.png"), "1"},
        {"link to a folder", link("%F/..", "dir-link"), ""},
        {"link to nothing", link("%F/gone", "dangling"), "1"},
        {"hidden link", link("%F/../target.txt", ".l"), ""},
        {"pipe", [](const QString& f) { ::mkfifo(QFile::encodeName(f + QStringLiteral("/fifo")).constData(), 0600); }, "1"},
    };
    // The target shared by the file links lives in Pictures, outside the capture folder, so it is
    // never counted itself.
    home.writeFile(QStringLiteral("Pictures/target.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is removed and remade before every case, so each count sees only that case's
        // entry.
        QDir(folder()).removeRecursively();
        Module1::CheckOutputFolder();
        c.make(folder());
        Module1::SetDockScrCount();
        EXPECT_EQ(desktop.badges.last(), QLatin1String(c.label));
    }
}

// Every count lists the folder the path names now: each change shows at the
// next count, whatever happened to the folder, its parent or a link to it.
TEST_F(CaptureFolder, BadgeFollowsEveryChangeOfTheFolder)
{
    Module1::CheckOutputFolder();
    // f and pictures are path strings taken once; the steps change what lies at those paths, never
    // the strings.
    const QString f = folder();
    const QString pictures = home.pictures();
    const auto write = [](const QString& in, const QString& name) {
        QDir().mkpath(in);
        QFile(in + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
    };
    // capture mirrors a real capture: the check runs first, remaking the folder when missing, then
    // the file is written.
    const auto capture = [&](const QString& name) {
        Module1::CheckOutputFolder(); // as every capture does first
        write(f, name);
    };
    // pointLink replaces whatever is at f with a symbolic link, so the capture folder path
    // resolves through it.
    const auto pointLink = [&](const QString& target) {
        QFile::remove(f);
        QFile::link(target, f);
    };
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    const QString another = home.path() + QStringLiteral("/another");
    // The folder starts with a.png, so the first count gives 1.
    capture(QStringLiteral("a.png"));

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* label;
    };
    // Steps run in order and each builds on the last. After b.png is added and .c is renamed to c,
    // three visible files give 3. Removing a.png then leaves 2.
    const std::vector<Step> steps{
        {"first count", [] {}, "1"},
        {"unchanged", [] {}, "1"},
        {"file added", [&] { write(f, QStringLiteral("b.png")); }, "2"},
        {"hidden file made visible", [&] { write(f, QStringLiteral(".c")); QFile::rename(f + "/.c", f + "/c"); }, "3"},
        {"file removed", [&] { QFile::remove(f + "/a.png"); }, "2"},
        {"file moved out", [&] { QFile::rename(f + "/b.png", pictures + "/b.png"); }, "1"},
        {"folder removed", [&] { QDir(f).removeRecursively(); }, ""},
        {"folder made anew", [&] { capture(QStringLiteral("d.png")); write(f, QStringLiteral("e.png")); }, "2"},
        {"folder renamed away", [&] { QDir().rename(f, f + QStringLiteral(" old")); }, ""},
        {"capture into a new folder", [&] { capture(QStringLiteral("f.png")); }, "1"},
        {"folder replaced by one with other files", [&] {
             // A second folder with two files takes the old one's path by renames, so the next
             // count must read 2, not the 1 of the folder moved away.
             write(f + QStringLiteral(" new"), QStringLiteral("g.png"));
             write(f + QStringLiteral(" new"), QStringLiteral("h.png"));
             QDir().rename(f, f + QStringLiteral(" older"));
             QDir().rename(f + QStringLiteral(" new"), f);
         }, "2"},
        {"Pictures folder replaced", [&] {
             // The whole Pictures folder is swapped for one holding a capture folder with a single
             // file, so the count is 1.
             QDir().rename(pictures, pictures + QStringLiteral(" old"));
             write(another + QLatin1Char('/') + folderName, QStringLiteral("i.png"));
             QDir().rename(another, pictures);
         }, "1"},
        {"Pictures folder renamed away", [&] { QDir().rename(pictures, pictures + QStringLiteral(" gone")); }, ""},
        {"capture into the Pictures folder made anew", [&] { capture(QStringLiteral("j.png")); }, "1"},
        {"capture folder made a link", [&] {
             // Four files in the link's target give 4 once f is a link to that folder.
             for (const char* name : {"k.png", "l.png", "m.png", "n.png"})
                 write(elsewhere + QStringLiteral("/one"), QLatin1String(name));
             QDir(f).removeRecursively();
             pointLink(elsewhere + QStringLiteral("/one"));
         }, "4"},
        {"link pointed elsewhere", [&] {
             // Pointing the link at a folder with one file drops the count to 1; a capture through
             // the link then adds a second file.
             write(elsewhere + QStringLiteral("/two"), QStringLiteral("o.png"));
             pointLink(elsewhere + QStringLiteral("/two"));
         }, "1"},
        {"capture through the link", [&] { capture(QStringLiteral("p.png")); }, "2"},
        {"link pointed at nothing", [&] { pointLink(elsewhere + QStringLiteral("/three")); }, ""},
    };
    // After each change the badge is counted again, and only its latest label is compared.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Module1::SetDockScrCount();
        EXPECT_EQ(desktop.badges.last(), QLatin1String(step.label));
    }
}

// ShowOrHideAppIcon(true) records policy 0 and false records 2; the opening tests read 2 as a
// hidden Dock icon.
TEST(DockIcon, PolicyFollowsTheFlag)
{
    doubles::Desktop desktop;
    Module1::ShowOrHideAppIcon(true);
    Module1::ShowOrHideAppIcon(false);
    EXPECT_EQ(desktop.policies, (QList<long>{0, 2}));
}

TEST(PreferredLanguage, TheFirstOneTheApplicationHasInLowerCase)
{
    // The bundle has English (its own texts) and German.
    App::instance().setExecutableFile(
        platform::FolderItem(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture")));
    // Trace: for fr-FR, de-AT, en-US the bundle has no French, so de-AT, the first language it
    // has, is taken and lower-cased. Underscores are kept, as en_gb shows.
    const std::pair<QStringList, QString> cases[] = {
        {{"de-CH", "en-US"}, "de-ch"},
        {{"en-US", "de-DE"}, "en-us"},
        {{"en_GB", "en", "de"}, "en_gb"},
        {{"fr-FR", "de-AT", "en-US"}, "de-at"},
        {{"fr-FR", "en-GB", "de-DE"}, "en-gb"},
        {{"zh-Hant-TW"}, "zh-hant-tw"}, // none it has: the first one preferred
        {{}, ""},
    };
    for (const auto& [languages, country] : cases) {
        SCOPED_TRACE(languages.join(QLatin1Char(',')).toStdString());
        // A new Locale is made for each case before GetCurrentCountry reads the preference list
        // again.
        doubles::Locale locale(languages);
        Module1::GetCurrentCountry();
        EXPECT_EQ(Module1::CurrentCountry, country);
    }
}

TEST(Notifications, ActivateNotifyChecksTheServiceOnlyWhenEnabled)
{
    doubles::MessageBox messages;
    // The service starts unavailable, but with EnableNotify false ActivateNotify does not consult
    // it, so no message and no quit follow.
    doubles::NotificationService service(false);
    Module1::EnableNotify = false;
    platform::dispatch([] { Module1::ActivateNotify(); });
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(platform::quitting());

    service.isAvailable = true;
    Module1::EnableNotify = true;
    platform::dispatch([] { Module1::ActivateNotify(); });
    EXPECT_TRUE(messages.shown.isEmpty());

    // Unavailable with notifications enabled: one message is shown, then the run quits and the
    // rest of the block does not run.
    service.isAvailable = false;
    bool after = false;
    platform::dispatch([&] {
        Module1::ActivateNotify();
        after = true;
    });
    EXPECT_EQ(messages.shown, QStringList{"NSUserNotification is not available."});
    EXPECT_TRUE(platform::quitting());
    EXPECT_FALSE(after);
}

TEST(Notifications, ClipboardNotification)
{
    // NotifyInfo puts its argument in the informative text under a fixed title, with an action
    // button but no subtitle or button title.
    const auto n = Module1::NotifyInfo(QStringLiteral("Screen capture was copied to the clipboard"));
    EXPECT_EQ(n->Title, "Screen capture was created");
    EXPECT_EQ(n->informativeText, "Screen capture was copied to the clipboard");
    EXPECT_TRUE(n->hasActionButton);
    EXPECT_TRUE(n->subTitle.isEmpty());
    EXPECT_TRUE(n->actionButtonTitle.isEmpty());
}

TEST(BundleDocuments, OpenFromResourcesByTheirLocalisedNames)
{
    QTemporaryDir bundle;
    // The executable path sits in an empty temporary bundle, so only the paths under
    // Contents/Resources handed to the opener are checked.
    App::instance().setExecutableFile(FolderItem(bundle.path() + QStringLiteral("/Contents/MacOS/Fennrow Screen Capture")));
    const QString resources = bundle.path() + QStringLiteral("/Contents/Resources/");
    doubles::DocumentOpener opener;

    Module1::ShowHelpBook();
    Module1::ShowNewInThisRelease();
    EXPECT_EQ(opener.opened, (QStringList{resources + "Fennrow Screen Capture.pdf", resources + "New in this release.pdf"}));

    QTemporaryDir translations;
    // A German translation of langHelpBookName alone changes the help book's file name;
    // UnloadTranslations afterwards brings the English names back.
    ASSERT_TRUE(compileTranslation(translations.path(), QStringLiteral("de"), QStringLiteral(R"(<context><name>ModuleLanguage</name>
<message><source>langHelpBookName</source><translation>Hilfe.pdf</translation></message>
</context>
)")));
    ASSERT_TRUE(platform::LoadTranslations(translations.path(), {QStringLiteral("de")}));
    Module1::ShowHelpBook();
    EXPECT_EQ(opener.opened.last(), resources + "Hilfe.pdf");
    platform::UnloadTranslations();
}

namespace {

// Takes the file: addresses the desktop's opener is given, in place of the
// program it would start, in the text form that program gets.
class FileAddresses : public QObject {
    Q_OBJECT

public:
    // Registering for the file scheme makes QDesktopServices::openUrl pass file: addresses to open
    // here; the destructor removes the handler again.
    FileAddresses() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileAddresses() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList asked;

public slots:
    // Keeps each address in its text form, in the order the calls came.
    void open(const QUrl& url) { asked << url.toString(); }
};

} // namespace

// Unpacked into a folder whose name is text, is no valid UTF-8, or holds ':'
// beside such bytes, the bundle hands the desktop addresses that name its
// documents and the capture folder, and speaks the language the user prefers.
TEST(BundleInAFolderOfBytes, HandsTheDesktopAddressesOfItsOwnFiles)
{
    // The three folder names are raw bytes, and paths are compared as bytes, so names that are not
    // valid UTF-8 must survive the trip into a file: address and back.
    for (const QByteArray& folderName : {QByteArray("B\xC3\xBCndel"), QByteArray("j\xF6rg"), QByteArray("a:b\xE9:c")}) {
        SCOPED_TRACE(folderName.toHex().toStdString());
        const ByteFolder byteFolder(folderName);
        ASSERT_TRUE(byteFolder.made());
        const QByteArray& folder = byteFolder.path();
        const QByteArray bundle = folder + "/Fennrow Screen Capture.app";
        // The bundle is linked into the byte-named folder, so the paths handed out run through
        // that folder while the files stay reachable.
        ASSERT_EQ(::symlink(FENNROW_BUNDLE_DIR, bundle.constData()), 0);
        App::instance().setExecutableFile(
            FolderItem::FromNativeBytes(bundle + "/Contents/MacOS/Fennrow Screen Capture"));
        const QByteArray captures = folder + "/Fennrow Screen Capture";
        ASSERT_EQ(::mkdir(captures.constData(), 0755), 0);
        // OutputFolder is set directly from the raw bytes, not through CheckOutputFolder.
        Module1::OutputFolder = FolderItem::FromNativeBytes(captures);

        FileAddresses addresses;
        Module1::ShowHelpBook();
        Module1::ShowNewInThisRelease();
        Module1::ShowInFinder();
        // The expected order follows the calls: help book, release notes, then the capture folder.
        const QList<QByteArray> expected = {bundle + "/Contents/Resources/Fennrow Screen Capture.pdf",
                                            bundle + "/Contents/Resources/New in this release.pdf", captures};
        ASSERT_EQ(addresses.asked.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Each address is turned back into a byte path, which must equal the expected bytes
            // and name an existing file.
            const QByteArray named = ByteHome::pathOfFileUrl(addresses.asked[i]);
            EXPECT_EQ(named.toStdString(), expected[i].toStdString()) << addresses.asked[i].toStdString();
            EXPECT_TRUE(ByteHome::exists(named)) << addresses.asked[i].toStdString();
        }

        // The bundle's German texts must still be found through the byte-named path.
        doubles::Locale locale({QStringLiteral("de"), QStringLiteral("en")});
        Module1::GetCurrentCountry();
        EXPECT_EQ(Module1::CurrentCountry.toStdString(), "de") << "the bundle's German texts are found";
    }
    // Leaves OutputFolder null again, as the defaults check in GlobalState expects.
    Module1::OutputFolder = FolderItem();
}

#include "DesktopIntegrationTest.moc"
