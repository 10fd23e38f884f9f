/*
 * Checks the MainMenuBar singleton's fixed tree of File, Edit and an empty Window menu, and the
 * translated texts and shortcuts it shows once attached to a QMenuBar. It also checks
 * WindowMenuItem, which matches its window by identity, shows that window when chosen, and leaves
 * the Window menu when the window closes. Translations are loaded and unloaded around each check,
 * so each language is seen on its own.
 */
#include "core/MainMenuBar.h"
#include "core/WindowMenuItem.h"

#include "platform/SystemServices.h"
#include "platform/Window.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* menu;
    const char* name;
    const char* text;
    const char* shortcut;
};

// Rows in menu order; "-" marks a separator and an empty shortcut means the item has none.
const Row tree[] = {
    {"FileMenu", "FileQuit", "&Quit", "Cmd+Q"},       {"EditMenu", "EditUndo", "&Undo", "Cmd+Z"},
    {"EditMenu", "EditSeparator1", "-", ""},          {"EditMenu", "EditCut", "Cu&t", "Cmd+X"},
    {"EditMenu", "EditCopy", "&Copy", "Cmd+C"},       {"EditMenu", "EditPaste", "&Paste", "Cmd+V"},
    {"EditMenu", "EditClear", "&Delete", ""},         {"EditMenu", "EditSeparator2", "-", ""},
    {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A"},
};

// A bare window type, so the window tests depend only on platform::Window.
struct Plain : platform::Window {};

} // namespace

TEST(MainMenuBar, FileEditAndAnEmptyWindowMenuBuiltOnce)
{
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_EQ(&bar, &MainMenuBar::instance());
    ASSERT_EQ(bar.Count(), 3);
    EXPECT_EQ(bar.Item(0)->Name(), "FileMenu");
    EXPECT_EQ(bar.Item(0)->Text(), "&File");
    EXPECT_EQ(bar.Item(1)->Name(), "EditMenu");
    EXPECT_EQ(bar.Item(1)->Text(), "&Edit");
    EXPECT_EQ(bar.Item(2)->Name(), "WindowMenu");
    EXPECT_EQ(bar.Item(2)->Text(), "Window");
    EXPECT_EQ(bar.Item(2)->Count(), 0);

    // Separate running indexes for File (index[0]) and Edit (index[1]), since the rows of both
    // menus share one table.
    int index[2] = {0, 0};
    for (const Row& row : tree) {
        const bool file = QLatin1String(row.menu) == QLatin1String("FileMenu");
        const auto item = bar.Child(QLatin1String(row.menu))->Item(index[file ? 0 : 1]++);
        EXPECT_EQ(item->Name(), row.name);
        EXPECT_EQ(item->Text(), row.text);
        EXPECT_EQ(item->Shortcut(), row.shortcut) << row.name;
        EXPECT_TRUE(item->AutoEnabled());
        EXPECT_TRUE(item->Visible());
    }
    // The counts show that the menus hold exactly the tree's rows and nothing more.
    EXPECT_EQ(bar.Child("FileMenu")->Count(), 1);
    EXPECT_EQ(bar.Child("EditMenu")->Count(), 8);
    EXPECT_EQ(bar.Child("FileMenu")->Item(0)->kind(), platform::MenuItem::Kind::Quit);
    EXPECT_TRUE(bar.Child("EditMenu")->Child("EditSeparator1")->isSeparator());
}

TEST(MainMenuBar, FileAndEditShowThePlatformsTextsInTheUsersLanguage)
{
    MainMenuBar& bar = MainMenuBar::instance(); // its Window menu's title is settled here, once
    // Each call attaches the bar to a fresh QMenuBar and lists only the first two menus, File and
    // Edit, as menu title then "text|shortcut" or "-" per item.
    const auto shown = [&bar] {
        QMenuBar widget;
        bar.attach(&widget);
        QStringList out;
        for (int i = 0; i < 2; ++i) {
            const QAction* menu = widget.actions().at(i);
            out << menu->text();
            for (const QAction* a : menu->menu()->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('|') + a->shortcut().toString());
        }
        return out;
    };
    const QString translations = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations");

    ASSERT_TRUE(platform::LoadTranslations(translations, {QStringLiteral("de-DE")}));
    // The stored Cmd shortcuts show here as Ctrl; the Delete item shows an empty shortcut after
    // the bar.
    EXPECT_EQ(shown(), (QStringList{
                           "&Datei", "&Beenden|Ctrl+Q", "&Bearbeiten", "&R\u00FCckg\u00E4ngig|Ctrl+Z", "-",
                           "Aus&schneiden|Ctrl+X", "&Kopieren|Ctrl+C", "&Einf\u00FCgen|Ctrl+V", "&L\u00F6schen|", "-",
                           "&Alles ausw\u00E4hlen|Ctrl+A",
                       }));
    // Unloaded so that the English load below starts without the German texts.
    platform::UnloadTranslations();

    platform::LoadTranslations(translations, {QStringLiteral("en-GB")});
    EXPECT_EQ(shown(), (QStringList{
                           "&File", "&Quit|Ctrl+Q", "&Edit", "&Undo|Ctrl+Z", "-", "Cu&t|Ctrl+X", "&Copy|Ctrl+C",
                           "&Paste|Ctrl+V", "&Delete|", "-", "Select &All|Ctrl+A",
                       }));
    platform::UnloadTranslations();
}

TEST(WindowMenuItem, IsWindowIsIdentityNotTitle)
{
    Plain& a = *new Plain;
    Plain& b = *new Plain;
    a.setTitle("Preferences");
    b.setTitle("Preferences");
    WindowMenuItem item(&a);
    // Two windows with the same title show that matching goes by the window object, never by its
    // title; a null window matches nothing.
    EXPECT_TRUE(item.IsWindow(&a));
    EXPECT_FALSE(item.IsWindow(&b));
    EXPECT_FALSE(item.IsWindow(nullptr));
}

TEST(WindowMenuItem, ChoosingShowsTheWindowAndAClosedWindowsItemLeavesTheMenu)
{
    auto& window = platform::singleInstance<Plain>();
    auto item = std::make_shared<WindowMenuItem>(&window);
    const auto windowMenu = MainMenuBar::instance().Child("WindowMenu");
    windowMenu->Append(item);
    // Hidden first, so that visibility after choosing shows the item brought it back.
    window.hide();

    EXPECT_FALSE(item->Event_MenuItemSelected()) << "not reported as handled";
    EXPECT_TRUE(window.isVisible());

    window.close();
    // Closing the window removes its item from the Window menu at once.
    EXPECT_EQ(windowMenu->Count(), 0);
    // Runs the deferred deletion so the window object is really destroyed before the item is
    // chosen again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An item still held somewhere does nothing once its window is gone.
    platform::dispatch([&] { item->choose(); });
    EXPECT_FALSE(platform::quitting());
    // The item's window pointer became null when the window was deleted, which is why choosing it
    // did nothing.
    EXPECT_TRUE(item->mWindow.isNull());
}
