/*
 * Keeps a tree of MenuItem objects rooted in a MenuBar and mirrors it into any number of QMenuBar
 * widgets. Setters and Append/Remove call changed(), which climbs to the root and, when that is a
 * MenuBar, rebuilds every attached mirror from scratch. A triggered action reaches its item
 * through a weak pointer and dispatches choose(). That lets the item's handler take the command
 * first, quits for a Quit item, and otherwise runs standard edit commands on the focused widget.
 * Edit commands are enabled each time a menu opens, according to whether the focused widget has
 * the needed slot.
 */
#include "platform/MenuBar.h"

#include "platform/Runtime.h"
#include "platform/SystemServices.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// Set by setShownBar and read by shown().
std::function<MenuBar&()> shownBarProvider;

// The slot of a text control that carries out a standard edit command.
const char* editSlot(const QString& name)
{
    if (name == QLatin1String("EditUndo"))
        return "undo()";
    if (name == QLatin1String("EditCut"))
        return "cut()";
    if (name == QLatin1String("EditCopy"))
        return "copy()";
    if (name == QLatin1String("EditPaste"))
        return "paste()";
    if (name == QLatin1String("EditSelectAll"))
        return "selectAll()";
    // EditClear has no slot: it is carried out by a Delete key press.
    return nullptr;
}

// The platform's standard menus and commands by name, with their English
// texts. The platform shows these in the user's language where the
// application ships a translation ("MenuBar.<name>"); an item that was given
// a text of its own keeps it.
struct StandardText {
    const char* name;
    const char* english;
};
constexpr StandardText standardTexts[] = {
    {"FileMenu", "&File"}, {"FileQuit", "&Quit"},         {"EditMenu", "&Edit"},
    {"EditUndo", "&Undo"}, {"EditCut", "Cu&t"},           {"EditCopy", "&Copy"},
    {"EditPaste", "&Paste"}, {"EditClear", "&Delete"},    {"EditSelectAll", "Select &All"},
};

QString shownText(const MenuItem& item)
{
    for (const StandardText& standard : standardTexts) {
        // Translated only when both name and text are the standard English, so an item given its
        // own text keeps it.
        if (item.Name() == QLatin1String(standard.name) && item.Text() == QLatin1String(standard.english))
            return LocalizedString(QStringLiteral("MenuBar.") + item.Name(), item.Text(), QString());
    }
    return item.Text();
}

bool isEditCommand(const QString& name)
{
    return editSlot(name) || name == QLatin1String("EditClear");
}

bool focusSupports(const QString& name)
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (name == QLatin1String("EditClear"))
        return focus->metaObject()->indexOfMethod("selectAll()") >= 0;
    return focus->metaObject()->indexOfMethod(editSlot(name)) >= 0;
}

void runEditCommand(const QString& name)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focusSupports(name))
        return;
    if (name == QLatin1String("EditClear")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
        return;
    }
    QByteArray slot(editSlot(name));
    // Drops "()", because invokeMethod takes the bare method name.
    slot.chop(2);
    QMetaObject::invokeMethod(focus, slot.constData());
}

} // namespace

// ---- MenuItem

MenuItem::~MenuItem()
{
    // Children may outlive this item through their shared pointers, so their parent pointers are
    // cleared and changed() cannot climb into a dead item.
    for (const auto& child : children_)
        child->parent_ = nullptr;
}

void MenuItem::setName(const QString& name)
{
    name_ = name;
}

void MenuItem::setText(const QString& text)
{
    text_ = text;
    changed();
}

void MenuItem::setShortcut(const QString& shortcut)
{
    shortcut_ = shortcut;
    changed();
}

void MenuItem::setAutoEnabled(bool on)
{
    autoEnabled_ = on;
    changed();
}

void MenuItem::setVisible(bool visible)
{
    visible_ = visible;
    changed();
}

void MenuItem::Append(const std::shared_ptr<MenuItem>& item)
{
    // A null item or the item itself is ignored.
    if (!item || item.get() == this)
        return;
    // An item has one parent, so appending moves it.
    if (item->parent_)
        item->parent_->Remove(item.get());
    item->parent_ = this;
    children_.push_back(item);
    changed();
}

void MenuItem::Remove(const MenuItem* item)
{
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [item](const auto& child) { return child.get() == item; });
    if (it == children_.end())
        return;
    const std::shared_ptr<MenuItem> keep = *it; // lives until the menus no longer show it
    keep->parent_ = nullptr;
    children_.erase(it);
    changed();
}

std::shared_ptr<MenuItem> MenuItem::Child(const QString& name) const
{
    for (const auto& child : children_)
        if (child->name_ == name)
            return child;
    return nullptr;
}

QKeySequence MenuItem::keySequence(const QString& shortcut)
{
    if (shortcut.isEmpty())
        return {};
    QString portable = shortcut;
    // Qt's "Ctrl" is the Command key on macOS.
    portable.replace(QLatin1String("Cmd"), QLatin1String("Ctrl"), Qt::CaseInsensitive);
    // Cmd+Q becomes Ctrl+Q before parsing.
    return QKeySequence::fromString(portable, QKeySequence::PortableText);
}

void MenuItem::changed()
{
    MenuItem* root = this;
    // Only a tree rooted in a MenuBar rebuilds; a detached subtree is picked up when Append
    // attaches it.
    while (root->parent_)
        root = root->parent_;
    if (auto* bar = dynamic_cast<MenuBar*>(root))
        bar->rebuild();
}

void MenuItem::choose()
{
    // A handler returning true consumes the command.
    if (Event_MenuItemSelected())
        return;
    if (kind_ == Kind::Quit)
        quit(0);
    if (isEditCommand(name_))
        runEditCommand(name_);
}

// ---- MenuBar

struct MenuBar::Mirror {
    // A destroyed bar widget reads as null, and its mirror is dropped at the next rebuild.
    QPointer<QMenuBar> widget;
    std::function<void()> selected;
    std::vector<QPointer<QMenu>> menus;
};

MenuBar::MenuBar() = default;
MenuBar::~MenuBar() = default;

void MenuBar::attach(QMenuBar* widget, std::function<void()> selected)
{
    auto mirror = std::make_unique<Mirror>();
    mirror->widget = widget;
    mirror->selected = std::move(selected);
    rebuild(*mirror);
    mirrors_.push_back(std::move(mirror));
}

void MenuBar::setShownBar(std::function<MenuBar&()> provider)
{
    shownBarProvider = std::move(provider);
}

MenuBar* MenuBar::shown()
{
    if (!shownBarProvider)
        return nullptr;
    MenuBar& bar = shownBarProvider();
#ifdef Q_OS_MACOS
    // On macOS one parentless QMenuBar is made once and attached to the bar the provider returns
    // first.
    static QPointer<QMenuBar> global;
    if (!global) {
        global = new QMenuBar(nullptr);
        bar.attach(global);
    }
#endif
    return &bar;
}

void MenuBar::rebuild()
{
    // Drops mirrors whose widget is gone before rebuilding the rest.
    std::erase_if(mirrors_, [](const auto& mirror) { return !mirror->widget; });
    for (const auto& mirror : mirrors_)
        rebuild(*mirror);
}

namespace {

// Items with children become submenus filled recursively, separators stay separators, and the rest
// become actions.
void fill(QMenu* menu, const MenuItem& from)
{
    for (int i = 0; i < from.Count(); ++i) {
        const std::shared_ptr<MenuItem> item = from.Item(i);
        QAction* action = nullptr;
        if (item->isSeparator()) {
            action = menu->addSeparator();
        } else if (item->Count() > 0) {
            QMenu* submenu = menu->addMenu(shownText(*item));
            fill(submenu, *item);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(shownText(*item));
            action->setShortcut(MenuItem::keySequence(item->Shortcut()));
            if (item->kind() == MenuItem::Kind::Quit)
                action->setMenuRole(QAction::QuitRole);
            // The name is stored so the aboutToShow handler can tell edit commands apart.
            action->setData(item->Name());
            // Weak, so a removed item is not kept alive by its action and a trigger after removal
            // does nothing.
            std::weak_ptr<MenuItem> weak = item;
            QObject::connect(action, &QAction::triggered, action, [weak] {
                if (const std::shared_ptr<MenuItem> chosen = weak.lock())
                    dispatch([chosen] { chosen->choose(); });
            });
        }
        action->setVisible(item->Visible());
    }
}

} // namespace

void MenuBar::rebuild(Mirror& mirror)
{
    if (!mirror.widget)
        return;
    // The old menus may be the senders of the signal being handled now:
    // take them off the bar and let them go later.
    for (const QPointer<QMenu>& menu : mirror.menus) {
        if (!menu)
            continue;
        mirror.widget->removeAction(menu->menuAction());
        menu->deleteLater();
    }
    mirror.menus.clear();
    for (const auto& item : children_) {
        // Parented to the bar widget, so the menus go with it.
        auto* menu = new QMenu(shownText(*item), mirror.widget);
        fill(menu, *item);
        menu->menuAction()->setVisible(item->Visible());
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, selected = mirror.selected] {
            // Checks only the actions directly in this menu, each time it opens, against the
            // widget focused at that moment.
            for (QAction* action : menu->actions())
                if (isEditCommand(action->data().toString()))
                    action->setEnabled(focusSupports(action->data().toString()));
            if (selected)
                selected();
        });
        mirror.widget->addMenu(menu);
        mirror.menus.emplace_back(menu);
    }
}

} // namespace platform
