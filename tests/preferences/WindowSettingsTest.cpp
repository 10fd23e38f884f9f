#include "capture/MyCocoaStatusItemMBS.h"
#include "core/MainMenuBar.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "core/WindowSettings.h"

#include "platform/Preferences.h"
#include "support/DamagedPreferences.h"
#include "support/Doubles.h"
#include "support/QtPrinting.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>

using platform::CheckBox;

namespace {

class PreferencesWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.writeFile("Pictures/Fennrow Screen Capture/a.png");
        home.writeFile("Pictures/Fennrow Screen Capture/b.png");
        Module1::OutputFolder = platform::FolderItem(home.pictures() + "/Fennrow Screen Capture");
    }

    QString file() const { return home.path() + "/.config/example.tamrix.FennrowScreenCapture.conf"; }
    QString fileText() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool nothingWritten() const
    {
        const QSettings s(file(), QSettings::IniFormat);
        for (const char* key : {"UseColorIcons", "DockIconVisible", "FileExtension", "EnableNotify"})
            if (s.contains(key))
                return false;
        return true;
    }
    // The four keys as written, "UseColorIcons DockIconVisible FileExtension EnableNotify".
    QString written() const
    {
        const QString text = fileText();
        QStringList values;
        for (const char* key : {"UseColorIcons", "DockIconVisible", "FileExtension", "EnableNotify"}) {
            const qsizetype at = text.indexOf(QLatin1String(key) + QLatin1Char('='));
            values << (at < 0 ? QStringLiteral("?") : text.mid(at).section(QLatin1Char('='), 1).section('\n', 0, 0));
        }
        return values.join(QLatin1Char(' '));
    }
    // A click of the user on a check box's box.
    static void click(CheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    static void choose(platform::PopupMenu* popup, int row)
    {
        popup->setCurrentIndex(row);
        emit popup->activated(row);
    }
    // The user moves the window: the window system moves it and says so.
    static void drag(platform::Window& w, QPoint to)
    {
        struct Watch : QObject {
            bool moved = false;
            bool eventFilter(QObject*, QEvent* event) override
            {
                moved = moved || (event->type() == QEvent::Move && event->spontaneous());
                return false;
            }
        } watch;
        w.installEventFilter(&watch);
        w.windowHandle()->setPosition(to);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.moved; })) << "no move reported";
        w.removeEventFilter(&watch);
    }
    static int windowMenuItems() { return MainMenuBar::instance().Child("WindowMenu")->Count(); }

    TempHome home;
    doubles::Desktop desktop;
    doubles::NotificationService notifications;
    doubles::PictureLoader pictures;
    doubles::Appearance appearance{false};
    doubles::MessageBox messages;
};

} // namespace

TEST_F(PreferencesWindow, FirstOpeningShowsTheDefaultsAndWritesNothing)
{
    WindowSettings& w = WindowSettings::instance();
    EXPECT_EQ(w.Title(), "Preferences");
    EXPECT_EQ(w.Width(), 421);
    EXPECT_EQ(w.Height(), 170);
    EXPECT_FALSE(w.Resizable());
    EXPECT_TRUE(w.isVisible());

    struct Place {
        const char* name;
        QRect bounds;
        QString text;
    };
    const Place layout[] = {
        {"cbDockIconVisible", {64, 60, 337, 20}, "Show app icon in Dock"},
        {"cbUseColorIcons", {64, 25, 337, 20}, "Display app icon in color"},
        {"cvApp", {20, 20, 32, 32}, {}},
        {"Label1", {84, 130, 100, 20}, "Output format"},
        {"PopupMenu1", {204, 130, 123, 20}, {}},
        {"cbDockIconVisible1", {64, 95, 345, 20}, "View notifications in notification center"},
    };
    for (const Place& p : layout) {
        const platform::Control* c = w.control<platform::Control>(p.name);
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(QRect(c->Left(), c->Top(), c->Width(), c->Height()), p.bounds) << p.name;
        EXPECT_TRUE(c->Visible()) << p.name;
    }
    EXPECT_EQ(w.cbDockIconVisible()->Caption(), layout[0].text);
    EXPECT_EQ(w.cbUseColorIcons()->Caption(), layout[1].text);
    EXPECT_EQ(w.Label1()->Text(), layout[3].text);
    EXPECT_EQ(w.Label1()->TextColor(), platform::Color(0x000000));
    EXPECT_EQ(w.cbDockIconVisible1()->Caption(), layout[5].text);

    EXPECT_FALSE(w.cbDockIconVisible()->Value());
    EXPECT_FALSE(w.cbUseColorIcons()->Value());
    EXPECT_FALSE(w.cbDockIconVisible1()->Value());
    ASSERT_EQ(w.PopupMenu1()->RowCount(), 8);
    const char* rows[][2] = {{"BMP", ".bmp"}, {"GIF", ".gif"}, {"JPG", ".jpg"}, {"JPEG 2000", ".jp2"},
                             {"PDF", ".pdf"}, {"PNG", ".png"}, {"PS", ".ps"},   {"TIF", ".tif"}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w.PopupMenu1()->RowTextAt(i), rows[i][0]);
        EXPECT_EQ(w.PopupMenu1()->RowTagAt(i).toString(), rows[i][1]);
    }
    EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "PNG");
    EXPECT_EQ(w.cvApp()->Backdrop(), Screencapture32()) << "the colour picture, though the status icon is not";

    ASSERT_EQ(windowMenuItems(), 1);
    EXPECT_EQ(MainMenuBar::instance().Child("WindowMenu")->Item(0)->Text(), "Preferences");
    EXPECT_TRUE(Module1::DataLoaded);
    EXPECT_TRUE(nothingWritten());
    EXPECT_TRUE(desktop.policies.isEmpty());
}

TEST_F(PreferencesWindow, TheDockBoxShowsOrHidesTheIconAndWrites)
{
    WindowSettings& w = WindowSettings::instance();
    click(w.cbDockIconVisible());
    EXPECT_TRUE(Module1::DockIconVisible);
    EXPECT_EQ(desktop.policies, QList<long>{0});
    EXPECT_EQ(written(), "false true .png false");
    EXPECT_EQ(desktop.badges, QStringList{"2"}) << "the badge is refreshed";

    click(w.cbDockIconVisible());
    EXPECT_FALSE(Module1::DockIconVisible);
    EXPECT_EQ(desktop.policies, (QList<long>{0, 2}));
    EXPECT_EQ(written(), "false false .png false");
    EXPECT_EQ(desktop.badges.size(), 1) << "no badge refresh when the icon goes";
}

TEST_F(PreferencesWindow, TheColourBoxPicksTheIconForTheAppearance)
{
    struct Case {
        bool dark;
        bool check;
        platform::PictureRef (*picture)();
        platform::PictureRef (*statusIcon)();
        const char* written;
    };
    const Case cases[] = {
        {true, true, Screencapture_w32, Screencapture_w16, "true false .png false"},
        {false, true, Screencapture32, Screencapture16, "true false .png false"},
        {true, false, Screencapture_wbw32, Screencapture_wbw16, "false false .png false"},
        {false, false, Screencapture_bw32, Screencapture_bw16, "false false .png false"},
    };
    WindowSettings& w = WindowSettings::instance();
    for (const Case& c : cases) {
        appearance.dark = c.dark;
        if (w.cbUseColorIcons()->Value() == c.check)
            w.cbUseColorIcons()->setValue(!c.check);
        const std::shared_ptr<MyCocoaStatusItemMBS> before = Module1::e;
        click(w.cbUseColorIcons());
        EXPECT_EQ(Module1::UseColorIcons, c.check);
        EXPECT_EQ(w.cvApp()->Backdrop(), c.picture()) << c.dark << c.check;
        EXPECT_EQ(written(), c.written);
        // The status item is made anew, with the icon of the new style and its menu.
        ASSERT_NE(Module1::e, nullptr);
        EXPECT_NE(Module1::e, before) << "the status item is rebuilt";
        ASSERT_NE(Module1::e->image(), nullptr);
        EXPECT_EQ(Module1::e->image()->picture(), c.statusIcon());
        EXPECT_NE(Module1::e->menu(), nullptr) << "with its menu";
    }
}

TEST_F(PreferencesWindow, AFormatChoiceIsWhatTheNextLaunchBeginsWithAndLaterWritesKeepIt)
{
    WindowSettings& w = WindowSettings::instance();
    choose(w.PopupMenu1(), 2);
    EXPECT_EQ(written(), "false false .jpg false");
    EXPECT_EQ(Module1::FileExtension, ".png") << "the extension in use stays";
    EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "JPG");

    // Later changes of every check box keep the choice, also after the status
    // menu has changed the format in use.
    click(w.cbDockIconVisible1());
    EXPECT_EQ(written(), "false false .jpg true");
    Module1::FileExtension = ".gif";
    click(w.cbDockIconVisible());
    EXPECT_EQ(written(), "false true .jpg true");
    click(w.cbUseColorIcons());
    EXPECT_EQ(written(), "true true .jpg true");
    EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "JPG");
    EXPECT_EQ(Module1::FileExtension, ".gif");

    // A new instance shows the choice, so choosing the format in use again is
    // a change that is written.
    w.close();
    WindowSettings& next = WindowSettings::instance();
    EXPECT_EQ(next.PopupMenu1()->SelectedRowText(), "JPG");
    choose(next.PopupMenu1(), 5);
    EXPECT_EQ(written(), "true true .png true");
    choose(next.PopupMenu1(), 7);
    EXPECT_EQ(written(), "true true .tif true");

    // The next launch begins with it.
    Module1::FileExtension = Module1::PrefsFileExtension = ".png";
    Module1::readPrefs();
    EXPECT_EQ(Module1::FileExtension, ".tif");
}

TEST_F(PreferencesWindow, TheNotificationsBox)
{
    WindowSettings& w = WindowSettings::instance();
    click(w.cbDockIconVisible1());
    EXPECT_TRUE(Module1::EnableNotify);
    EXPECT_EQ(written(), "false false .png true");
    EXPECT_TRUE(messages.shown.isEmpty());

    click(w.cbDockIconVisible1());
    EXPECT_FALSE(Module1::EnableNotify);
    EXPECT_EQ(written(), "false false .png false");

    // Without notifications on this system, checking the box ends the
    // application after the message; nothing after it runs.
    notifications.isAvailable = false;
    click(w.cbDockIconVisible1());
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(platform::quitting());
    EXPECT_EQ(written(), "false false .png false") << "the write after the check never ran";
}

TEST_F(PreferencesWindow, NewInstanceWithColourOrDockFlagOnRunsTheHandlersWithoutWriting)
{
    Module1::UseColorIcons = true;
    Module1::DockIconVisible = true;
    appearance.dark = true;
    WindowSettings& w = WindowSettings::instance();
    EXPECT_TRUE(w.cbUseColorIcons()->Value());
    EXPECT_EQ(w.cvApp()->Backdrop(), Screencapture_w32());
    EXPECT_TRUE(w.cbDockIconVisible()->Value());
    EXPECT_EQ(desktop.policies, QList<long>{0}) << "the Dock icon is shown again";
    // The rebuilt status item and the Dock box each refresh the badge.
    EXPECT_EQ(desktop.badges, (QStringList{"2", "2"}));
    EXPECT_TRUE(nothingWritten());
}

// Notifications left on, on a system that now has no notification service:
// the window opens with the box ticked, whether it is the first opening since
// the launch read the setting back or a later one, and the user can untick it.
// Only the user's own tick checks for the service.
TEST_F(PreferencesWindow, ANotificationsSettingWithoutServiceOpensTheWindowForUnticking)
{
    notifications.isAvailable = false;
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later opening" : "the first opening since the launch");
        home.writeFile(".config/example.tamrix.FennrowScreenCapture.conf", "[General]\nEnableNotify=true\n");
        Module1::EnableNotify = false;
        Module1::readPrefs(); // the launch
        ASSERT_TRUE(Module1::EnableNotify);
        Module1::DataLoaded = later;

        platform::dispatch([] { WindowSettings::instance().Show(); }); // the status menu's entry
        EXPECT_FALSE(platform::quitting());
        EXPECT_TRUE(messages.shown.isEmpty());
        WindowSettings& w = WindowSettings::instance();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(windowMenuItems(), 1) << "the opening ran to its end";
        EXPECT_TRUE(w.cbDockIconVisible1()->Value());
        EXPECT_TRUE(Module1::DataLoaded);

        click(w.cbDockIconVisible1());
        EXPECT_FALSE(Module1::EnableNotify);
        EXPECT_EQ(written(), "false false .png false");
        EXPECT_FALSE(platform::quitting());

        if (later) {
            // The user's own tick still ends the application after the message.
            click(w.cbDockIconVisible1());
            EXPECT_EQ(messages.shown, QStringList{"NSUserNotification is not available."});
            EXPECT_TRUE(platform::quitting());
            EXPECT_EQ(written(), "false false .png false") << "the write after the check never ran";
        }
        w.Close();
    }
}

TEST_F(PreferencesWindow, LaterInstanceWithNotificationsOnAvailable)
{
    Module1::DataLoaded = true;
    Module1::EnableNotify = true;
    WindowSettings& w = WindowSettings::instance();
    EXPECT_TRUE(w.cbDockIconVisible1()->Value());
    EXPECT_TRUE(Module1::EnableNotify);
    EXPECT_EQ(written(), "false false .png true");
}

TEST_F(PreferencesWindow, ShowingTheOpenWindowRunsNoHandlerAndEachNewInstanceAddsOneMenuItem)
{
    WindowSettings& w = WindowSettings::instance();
    Module1::FileExtension = ".gif"; // the status menu changed the format meanwhile
    Module1::DockIconVisible = true;
    WindowSettings& again = WindowSettings::instance();
    again.Show();
    EXPECT_EQ(&w, &again);
    EXPECT_EQ(windowMenuItems(), 1);
    EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "PNG");
    EXPECT_FALSE(w.cbDockIconVisible()->Value());
    EXPECT_TRUE(desktop.policies.isEmpty());
    EXPECT_TRUE(nothingWritten());

    // Choosing its Window-menu item brings it to the front and adds nothing.
    w.hide();
    MainMenuBar::instance().Child("WindowMenu")->Item(0)->choose();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(windowMenuItems(), 1);

    // Closed, its item leaves the menu; the next instance adds its own.
    w.close();
    EXPECT_EQ(windowMenuItems(), 0);
    WindowSettings& next = WindowSettings::instance();
    EXPECT_NE(&next, &w);
    EXPECT_EQ(windowMenuItems(), 1);
    EXPECT_TRUE(next.cbDockIconVisible()->Value()) << "the new instance reads the state afresh";
    EXPECT_EQ(next.PopupMenu1()->SelectedRowText(), "PNG") << "the format the next launch begins with";
}

// The window's frame is no setting: a damaged preferences file gives the
// defaults, and opening, moving and closing the window leave it as it is,
// however Qt comes to report the damage, until the user changes a setting.
TEST_F(PreferencesWindow, ADamagedPreferencesFileIsLeftAloneUntilASettingChanges)
{
    for (const DamagedPreferences& damaged : damagedPreferences()) {
        SCOPED_TRACE(damaged.what);
        Module1::UseColorIcons = Module1::DockIconVisible = Module1::EnableNotify = false;
        Module1::FileExtension = Module1::PrefsFileExtension = QStringLiteral(".png");
        home.writeFile(".config/example.tamrix.FennrowScreenCapture.conf", damaged.bytes);
        const auto left = [&] {
            QFile f(file());
            return f.open(QIODevice::ReadOnly) && f.readAll() == damaged.bytes;
        };

        Module1::readPrefs(); // as the launch does
        EXPECT_FALSE(Module1::UseColorIcons || Module1::DockIconVisible || Module1::EnableNotify)
            << "a damaged file gives the defaults";
        EXPECT_EQ(Module1::PrefsFileExtension, ".png");
        for (const int x : {100, 140}) {
            WindowSettings& w = WindowSettings::instance();
            EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "PNG");
            drag(w, {x, 80});
            EXPECT_TRUE(left()) << "moved to " << x;
            w.Close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(left()) << "closed at " << x;
        }
        WindowSettings& w = WindowSettings::instance();
        click(w.cbDockIconVisible());
        EXPECT_EQ(written(), "false true .png false");
        w.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Some editors begin a file with a byte-order mark. Qt reads past it, so the
// file is read as any other; what is written back keeps every key, without
// the mark.
TEST_F(PreferencesWindow, AFileThatBeginsWithAByteOrderMarkIsReadAndKept)
{
    home.writeFile(".config/example.tamrix.FennrowScreenCapture.conf",
                   "\xEF\xBB\xBF[General]\nUseColorIcons=true\nDockIconVisible=true\nFileExtension=.jpg\n"
                   "EnableNotify=true\n");
    Module1::readPrefs();
    EXPECT_TRUE(Module1::UseColorIcons && Module1::DockIconVisible && Module1::EnableNotify);
    EXPECT_EQ(Module1::PrefsFileExtension, ".jpg");
    WindowSettings& w = WindowSettings::instance();
    EXPECT_EQ(w.PopupMenu1()->SelectedRowText(), "JPG");
    drag(w, {100, 80});
    EXPECT_EQ(written(), "true true .jpg true");
    EXPECT_TRUE(QSettings(file(), QSettings::IniFormat).contains(QStringLiteral("WindowFrames/Preferences")))
        << "the frame is kept";
    EXPECT_TRUE(fileText().startsWith(QLatin1String("[General]\n"))) << fileText().toStdString();
}

// A frame already kept is not written again: closing the window where it
// stands leaves the file untouched.
TEST_F(PreferencesWindow, AFrameAlreadyKeptIsNotWrittenAgain)
{
    WindowSettings::instance().move(120, 90);
    WindowSettings::instance().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The file's inode and time of change: a write replaces the file.
    const auto stamp = [this] {
        struct stat st {};
        if (::stat(QFile::encodeName(file()).constData(), &st) != 0)
            return std::tuple<ino_t, time_t, long>{};
        return std::tuple{st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    };
    const auto kept = stamp();
    ASSERT_NE(std::get<0>(kept), 0u);

    WindowSettings& again = WindowSettings::instance();
    EXPECT_EQ(again.pos(), QPoint(120, 90)) << "the kept frame comes back";
    again.Close();
    EXPECT_EQ(stamp(), kept) << "the file was written anew";
}
