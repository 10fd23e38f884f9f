/*
 * Tests for MenuBar, a tree of named menu items, and the QMenuBar it is attached to. The widget
 * mirrors the tree and follows later appends and removals. Standard menus and commands are
 * translated while the tree keeps the texts it was given, Cmd shortcuts come out as Ctrl, the Quit
 * item quits, and the standard edit items act on the focused text control. A window shows the
 * application's bar above its content.
 */
#include "platform/MenuBar.h"
#include "platform/SystemServices.h"
#include "platform/Window.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds a shared item of the given kind, with its name, text and a shortcut written with Cmd as
// the tree takes it.
std::shared_ptr<MenuItem> item(const QString& name, const QString& text, const QString& shortcut = {},
                               MenuItem::Kind kind = MenuItem::Kind::Standard)
{
    auto i = std::make_shared<MenuItem>(kind);
    i->setName(name);
    i->setText(text);
    i->setShortcut(shortcut);
    return i;
}

// Flattens a Qt menu into "text|shortcut" strings, with "-" for a separator, so that a whole menu
// compares in one expectation.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('|') + a->shortcut().toString());
    return out;
}

// Counts each time the item is chosen, and returns true from the selection event.
struct Chosen : MenuItem {
    bool Event_MenuItemSelected() override
    {
        ++times;
        return true;
    }
    int times = 0;
};

} // namespace

TEST(MenuBar, MirrorsTheTreeAndFollowsItsChanges)
{
    MenuBar bar;
    bar.Append(item("FileMenu", "&File"));
    // Kind Quit gives the Qt action QuitRole, which is checked below.
    bar.Child("FileMenu")->Append(item("FileQuit", "&Quit", "Cmd+Q", MenuItem::Kind::Quit));
    bar.Append(item("EditMenu", "&Edit"));
    bar.Child("EditMenu")->Append(item("EditUndo", "&Undo", "Cmd+Z"));
    // An item whose text is "-" becomes a separator in the widget.
    bar.Child("EditMenu")->Append(item("EditSeparator1", "-"));
    bar.Child("EditMenu")->Append(item("EditClear", "&Delete"));

    QMenuBar widget;
    bar.attach(&widget);
    ASSERT_EQ(widget.actions().size(), 2);
    EXPECT_EQ(widget.actions()[0]->text(), "&File");
    EXPECT_EQ(texts(widget.actions()[0]->menu()), QStringList{"&Quit|Ctrl+Q"});
    EXPECT_EQ(widget.actions()[0]->menu()->actions()[0]->menuRole(), QAction::QuitRole);
    EXPECT_EQ(texts(widget.actions()[1]->menu()), (QStringList{"&Undo|Ctrl+Z", "-", "&Delete|"}));

    // A menu that gains an item after it is shown.
    bar.Append(item("WindowMenu", "Window"));
    auto entry = std::make_shared<Chosen>();
    entry->setText(QStringLiteral("Preferences"));
    bar.Child("WindowMenu")->Append(entry);
    // Delivers pending DeferredDelete events, so objects that the change scheduled for deletion
    // are gone before the widget's actions are read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(widget.actions().size(), 3);
    QMenu* windowMenu = widget.actions()[2]->menu();
    ASSERT_EQ(texts(windowMenu), QStringList{"Preferences|"});
    // Triggering the Qt action reaches the tree item's Event_MenuItemSelected.
    windowMenu->actions()[0]->trigger();
    EXPECT_EQ(entry->times, 1);

    bar.Child("WindowMenu")->Remove(entry.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.actions()[2]->menu()->actions().isEmpty());
    // Removal also detaches the item from its parent menu.
    EXPECT_EQ(entry->parent(), nullptr);
}

TEST(MenuBar, StandardMenusAndCommandsSpeakTheUsersLanguage)
{
    const struct {
        const char* menu;
        const char* name;
        const char* english;
        const char* shortcut;
        const char* german;
    } standard[] = {
        {"", "FileMenu", "&File", "", "&Datei"},
        {"FileMenu", "FileQuit", "&Quit", "Ctrl+Q", "&Beenden"},
        {"", "EditMenu", "&Edit", "", "&Bearbeiten"},
        {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z", "&R\u00FCckg\u00E4ngig"},
        {"EditMenu", "EditCut", "Cu&t", "Ctrl+X", "Aus&schneiden"},
        {"EditMenu", "EditCopy", "&Copy", "Ctrl+C", "&Kopieren"},
        {"EditMenu", "EditPaste", "&Paste", "Ctrl+V", "&Einf\u00FCgen"},
        {"EditMenu", "EditClear", "&Delete", "", "&L\u00F6schen"},
        {"EditMenu", "EditSelectAll", "Select &All", "Ctrl+A", "&Alles ausw\u00E4hlen"},
    };
    const auto build = [&](MenuBar& bar) {
        for (const auto& s : standard) {
            // Shortcuts go in with Cmd in place of Ctrl and are expected back with Ctrl; only
            // FileQuit is built as the Quit kind.
            auto i = item(s.name, s.english, QString(s.shortcut).replace("Ctrl", "Cmd"),
                          QLatin1String(s.name) == QLatin1String("FileQuit") ? MenuItem::Kind::Quit
                                                                              : MenuItem::Kind::Standard);
            if (*s.menu)
                bar.Child(s.menu)->Append(i);
            else
                bar.Append(i);
        }
        // Texts of the application's own stay as it gave them.
        bar.Append(item("WindowMenu", "Window"));
        bar.Child("WindowMenu")->Append(item("Preferences", "Preferences"));
        // A second EditUndo with a text of its own, appended after the standard one. It is
        // expected in English in every language.
        bar.Child("EditMenu")->Append(item("EditUndo", "&Undo Typing", "Cmd+Z"));
    };
    const auto shown = [](const QMenuBar& widget) {
        QStringList out;
        for (const QAction* menu : widget.actions()) {
            out << menu->text() + QLatin1Char('|');
            out << texts(menu->menu());
        }
        return out;
    };

    // Only German expects translated texts; English and French expect the English texts as given.
    for (const char* language : {"de-DE", "en-US", "fr-FR"}) {
        SCOPED_TRACE(language);
        const bool german = QLatin1String(language) == QLatin1String("de-DE");
        // Loads the bundle's compiled translations for one language before the bar is built; they
        // are unloaded at the end of each pass.
        platform::LoadTranslations(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations"),
                                   {QString::fromLatin1(language)});
        QStringList expected;
        for (const auto& s : standard)
            expected << QString::fromUtf8(german ? s.german : s.english) + QLatin1Char('|') + s.shortcut;
        expected << QStringLiteral("&Undo Typing|Ctrl+Z") << QStringLiteral("Window|") << QStringLiteral("Preferences|");

        MenuBar bar;
        build(bar);
        QMenuBar widget;
        bar.attach(&widget);
        EXPECT_EQ(shown(widget), expected);
        // The tree keeps the texts it was given.
        EXPECT_EQ(bar.Child("EditMenu")->Item(0)->Text(), "&Undo");
        platform::UnloadTranslations();
    }
}

TEST(MenuBar, ChildLookupByNameAndShortcutTexts)
{
    MenuBar bar;
    auto file = item("FileMenu", "&File");
    bar.Append(file);
    EXPECT_EQ(bar.Child("FileMenu"), file);
    EXPECT_EQ(bar.Child("EditMenu"), nullptr);
    // Cmd is written for the shortcut and comes out as Qt's CTRL modifier.
    EXPECT_EQ(MenuItem::keySequence("Cmd+A"), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_TRUE(MenuItem::keySequence("").isEmpty());
}

TEST(MenuBar, TheQuitItemQuits)
{
    MenuItem quitItem(MenuItem::Kind::Quit);
    platform::dispatch([&] { quitItem.choose(); });
    EXPECT_TRUE(platform::quitting());
}

TEST(MenuBar, StandardEditItemsActOnTheFocusedTextControl)
{
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("some text"), &window);
    window.show();
    // The window is made active and the field focused with nothing selected, so the edit items
    // have a control to act on and Select All has something to change.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->deselect();
    ASSERT_EQ(QApplication::focusWidget(), field);
    item("EditSelectAll", "Select &All", "Cmd+A")->choose();
    EXPECT_EQ(field->selectedText(), "some text");
    // Delete clears the selection that Select All made and so empties the field; Undo then brings
    // the text back.
    item("EditClear", "&Delete")->choose();
    EXPECT_EQ(field->text(), "");
    item("EditUndo", "&Undo")->choose();
    EXPECT_EQ(field->text(), "some text");
}

TEST(MenuBar, EveryWindowShowsTheApplicationsBarAboveItsContent)
{
    MenuBar bar;
    bar.Append(item("FileMenu", "&File"));
    // The Plain window built below takes its bar from this function.
    MenuBar::setShownBar([&bar]() -> MenuBar& { return bar; });
    struct Plain : Window {
        Plain() { setContentSize(421, 170); setResizable(false); }
    };
    Plain& w = singleInstance<Plain>();
    ASSERT_NE(w.menuBarWidget(), nullptr);
    EXPECT_EQ(w.menuBarWidget()->actions().size(), 1);
    // The content starts just below the bar, while Width and Height still report the 421 by 170
    // content size set in the constructor.
    EXPECT_EQ(w.content()->y(), w.menuBarWidget()->height());
    EXPECT_EQ(w.Width(), 421);
    EXPECT_EQ(w.Height(), 170);
    // Cleared before bar goes out of scope, because the function refers to it.
    MenuBar::setShownBar(nullptr);
}
