/*
 * Builds the application's menu bar once. instance creates it and runs Constructor, which appends
 * the File, Edit and Window menus in that order; each step appends a top item and then fills it by
 * looking it up by the name it just gave.
 */
#include "core/MainMenuBar.h"

#include "core/ModuleLanguage.h"

#include <memory>

namespace {

using Kind = platform::MenuItem::Kind;

// A menu item with its settings made before it is appended. Separators get
// no shortcut.
std::shared_ptr<platform::MenuItem> newItem(const char* name, const QString& text, const char* shortcut,
                                            Kind kind = Kind::Standard)
{
    auto item = std::make_shared<platform::MenuItem>(kind);
    item->setName(QLatin1String(name));
    item->setAutoEnabled(true);
    item->setText(text);
    item->setVisible(true);
    // An empty shortcut still calls setShortcut, with empty text; only nullptr, which the "-" rows
    // use, skips the call.
    if (shortcut)
        item->setShortcut(QLatin1String(shortcut));
    return item;
}

} // namespace

MainMenuBar& MainMenuBar::instance()
{
    // Kept for the rest of the run; a build that fails stores nothing.
    static MainMenuBar* bar = nullptr;
    if (!bar) {
        // If Constructor throws, fresh deletes the half-built bar and bar stays null, so the next
        // call builds again. A finished bar is never deleted.
        std::unique_ptr<MainMenuBar> fresh(new MainMenuBar());
        fresh->Constructor();
        bar = fresh.release();
    }
    return *bar;
}

void MainMenuBar::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MainMenuBar::Untitled0()
{
    Append(newItem("FileMenu", QStringLiteral("&File"), ""));
    auto quit = newItem("FileQuit", QStringLiteral("&Quit"), "Cmd+Q", Kind::Quit);
    // Child finds the top item by the name newItem set, so the two strings must agree.
    Child(QStringLiteral("FileMenu"))->Append(quit);
}

void MainMenuBar::Untitled1()
{
    Append(newItem("EditMenu", QStringLiteral("&Edit"), ""));
    const struct {
        const char* name;
        const char* text;
        const char* shortcut;
    } items[] = {
        {"EditUndo", "&Undo", "Cmd+Z"},       {"EditSeparator1", "-", nullptr}, {"EditCut", "Cu&t", "Cmd+X"},
        {"EditCopy", "&Copy", "Cmd+C"},       {"EditPaste", "&Paste", "Cmd+V"}, {"EditClear", "&Delete", ""},
        {"EditSeparator2", "-", nullptr},     {"EditSelectAll", "Select &All", "Cmd+A"},
    };
    // Table order is menu order. The "-" rows keep Kind::Standard like the rest.
    for (const auto& item : items)
        Child(QStringLiteral("EditMenu"))->Append(newItem(item.name, QLatin1String(item.text), item.shortcut));
}

void MainMenuBar::Untitled2()
{
    Append(newItem("WindowMenu", ModuleLanguage::langMnuWindow(QString()), ""));
}
