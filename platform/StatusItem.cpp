#include "platform/StatusItem.h"

#include "platform/Runtime.h"
#include "platform/TrayImages.h"
#include "platform/TrayItem.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QGuiApplication>
#include <QPalette>

#include <stdexcept>

namespace {

// A template picture takes the colour of the menu's text, so it shows on the
// menu whatever its shade.
QIcon iconOf(const std::shared_ptr<NSImageMBS>& image)
{
    if (!image || !image->picture() || image->picture()->isNull())
        return {};
    return platform::trayimages::icon(*image->picture(), QGuiApplication::palette().color(QPalette::WindowText));
}

void entriesChanged()
{
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->entriesChanged();
}

// Qt reads '&' as a mnemonic marker; our titles are plain text.
QString plainMenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// ---------------------------------------------------------------------------
// NSMenuItemMBS

NSMenuItemMBS::NSMenuItemMBS(const QString& title, const QString& keyEquivalent)
    : title_(title), keyEquivalent_(keyEquivalent)
{
}

NSMenuItemMBS::~NSMenuItemMBS()
{
    if (action_)
        action_->deleteLater();
}

void NSMenuItemMBS::CreateMenuItem(const QString& title, const QString& keyEquivalent)
{
    title_ = title;
    keyEquivalent_ = keyEquivalent;
    separator_ = false;
    updateAction();
}

void NSMenuItemMBS::CreateSeparator()
{
    title_.clear();
    keyEquivalent_.clear();
    separator_ = true;
    enabled_ = false;
    updateAction();
}

void NSMenuItemMBS::setEnabled(bool enabled)
{
    enabled_ = enabled;
    updateAction();
}

void NSMenuItemMBS::setState(std::int64_t state)
{
    state_ = state;
    updateAction();
}

void NSMenuItemMBS::setImage(std::shared_ptr<NSImageMBS> image)
{
    image_ = std::move(image);
    updateAction();
}

void NSMenuItemMBS::setToolTip(const QString& toolTip)
{
    toolTip_ = toolTip;
    updateAction();
}

void NSMenuItemMBS::setSubmenu(std::shared_ptr<NSMenuMBS> submenu)
{
    if (submenu_ && submenu_->mirror_)
        submenu_->mirror_->deleteLater();
    submenu_ = std::move(submenu);
    if (!menu_.expired())
        entriesChanged();
    if (action_) {
        auto* parent = qobject_cast<QMenu*>(action_->parent());
        action_->setMenu(submenu_ && parent ? submenu_->mirror(parent) : nullptr);
    }
}

void NSMenuItemMBS::mirrorInto(QMenu* menu)
{
    auto* action = new QAction(menu);
    action_ = action;
    updateAction();
    if (submenu_)
        action->setMenu(submenu_->mirror(menu));
    // The entry stays alive for its own action, even when the action replaces
    // the menu that holds it.
    QObject::connect(action, &QAction::triggered, action, [weak = weak_from_this()] {
        platform::dispatchUserEvent([weak] {
            if (const std::shared_ptr<NSMenuItemMBS> self = weak.lock())
                self->Event_Action();
        });
    });
    menu->addAction(action);
}

void NSMenuItemMBS::updateAction()
{
    if (!menu_.expired())
        entriesChanged();
    if (!action_)
        return;
    action_->setSeparator(separator_);
    action_->setText(plainMenuText(title_));
    action_->setEnabled(enabled_ && !separator_);
    // Only a marked entry is checkable, so Qt draws no empty box beside the others.
    action_->setCheckable(state_ != 0);
    action_->setChecked(state_ != 0);
    action_->setIcon(iconOf(image_));
    action_->setToolTip(toolTip_);
}

// ---------------------------------------------------------------------------
// NSMenuMBS

NSMenuMBS::NSMenuMBS(const QString& title) : title_(title)
{
}

NSMenuMBS::~NSMenuMBS()
{
    if (mirror_)
        mirror_->deleteLater();
}

void NSMenuMBS::addItem(const std::shared_ptr<NSMenuItemMBS>& item)
{
    if (!item)
        throw std::invalid_argument("NSMenuMBS::addItem: no item");
    if (item->menu_.lock())
        throw std::logic_error("NSMenuMBS::addItem: the item is already in a menu");
    items_.push_back(item);
    entriesChanged();
    item->menu_ = weak_from_this();
    if (mirror_)
        item->mirrorInto(mirror_);
}

void NSMenuMBS::removeAllItems()
{
    // Usually runs inside the action of one of these entries: their Qt
    // actions go later, never now.
    const std::vector<std::shared_ptr<NSMenuItemMBS>> removed = std::move(items_);
    items_.clear();
    entriesChanged();
    for (const std::shared_ptr<NSMenuItemMBS>& item : removed) {
        item->menu_.reset();
        if (QAction* action = item->action_) {
            if (mirror_)
                mirror_->removeAction(action);
            action->deleteLater();
        }
    }
}

std::shared_ptr<NSMenuItemMBS> NSMenuMBS::itemWithTag(std::int64_t tag) const
{
    for (const std::shared_ptr<NSMenuItemMBS>& item : items_) {
        if (!item->isSeparatorItem() && item->tag() == tag)
            return item;
    }
    return nullptr;
}

QMenu* NSMenuMBS::mirror(QMenu* parent)
{
    if (mirror_)
        mirror_->deleteLater();
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    mirror_ = menu;
    for (const std::shared_ptr<NSMenuItemMBS>& item : items_)
        item->mirrorInto(menu);
    return menu;
}

// ---------------------------------------------------------------------------
// NSStatusItemMBS

NSStatusItemMBS::NSStatusItemMBS() = default;

NSStatusItemMBS::~NSStatusItemMBS()
{
    // The item leaves the status bar unless a new one takes its place before
    // the current event (often an action of its own menu) has ended; its Qt
    // menu goes once that event is over.
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->release(this);
    if (menuMirror_)
        menuMirror_->deleteLater();
}

bool NSStatusItemMBS::CreateMenu(float length)
{
    length_ = length;
    created_ = true;
    return platform::TrayItem::instance().show(this);
}

bool NSStatusItemMBS::inStatusBar() const
{
    const platform::TrayItem* tray = platform::TrayItem::existing();
    return created_ && tray && tray->shown() == this && tray->host() != platform::TrayItem::Host::None;
}

void NSStatusItemMBS::setToolTip(const QString& toolTip)
{
    toolTip_ = toolTip;
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->changed(this);
}

void NSStatusItemMBS::setImage(std::shared_ptr<NSImageMBS> image)
{
    image_ = std::move(image);
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->changed(this);
}

void NSStatusItemMBS::setMenu(std::shared_ptr<NSMenuMBS> menu)
{
    if (menuMirror_)
        menuMirror_->deleteLater();
    menu_ = std::move(menu);
    menuMirror_ = menu_ ? menu_->mirror(nullptr) : nullptr;
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->changed(this);
}

// ---------------------------------------------------------------------------

namespace platform {

TouchBar& TouchBar::real()
{
    // No Touch Bar on this platform.
    struct None final : TouchBar {
        bool available() override { return false; }
    };
    static None none;
    return none;
}

} // namespace platform
