/*
 * Mirrors the model menus, their entries and the status item into Qt objects, and gives status
 * menus their look. An entry keeps its own fields; each setter stores the value, tells the tray
 * item that entries changed when the entry sits in a menu, and pushes the value onto the entry's
 * QAction if one exists. NSStatusItemMBS::setMenu sets the menu's shade from StatusMenuIsDark,
 * then NSMenuMBS::mirror builds a fresh QMenu tree in which each entry adds its QAction through
 * mirrorInto and each submenu mirrors itself under its parent's QMenu. Qt objects are dropped only
 * through deleteLater, so a menu can be rebuilt from inside one of its own actions. One shared
 * StatusMenuStyle draws a check-mark column ahead of the picture column, and paletteFor supplies
 * colours when the application's shade differs from the one asked for.
 */
#include "platform/StatusItem.h"

#include "platform/Runtime.h"
#include "platform/SystemServices.h"
#include "platform/TrayImages.h"
#include "platform/TrayItem.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include <stdexcept>

namespace {

// A template picture takes the colour of the menu's text, so it shows on the
// menu whatever its shade.
QIcon iconOf(const std::shared_ptr<NSImageMBS>& image, const QColor& ink)
{
    // No image, or an empty picture, gives a null icon, so the entry shows no picture at all.
    if (!image || !image->picture() || image->picture()->isNull())
        return {};
    return platform::trayimages::icon(*image->picture(), ink);
}

// Dark means the window is darker than its text: a window of lightness 53 under text of 242 counts
// as dark.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// The application's palette where it has the shade asked for, else one of
// that shade.
QPalette paletteFor(bool dark)
{
    const QPalette application = QGuiApplication::palette();
    // The application's own palette wins whenever it already has the shade asked for.
    if (isDark(application) == dark)
        return application;
    // For a light shade the style's standard palette is tried first; only if that is dark too do
    // the fixed colours below apply.
    if (!dark) {
        const QPalette standard = QApplication::style()->standardPalette();
        if (!isDark(standard))
            return standard;
    }
    const QColor window = dark ? QColor(0x35, 0x35, 0x35) : QColor(0xef, 0xef, 0xef);
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1f, 0x1f, 0x1f);
    // The lighter and darker variants of the window colour fill the bevel roles; the base is
    // near-black when dark and white when light.
    QPalette palette(text, window, window.lighter(130), window.darker(160), window.darker(130), text,
                     dark ? QColor(0x2a, 0x2a, 0x2a) : Qt::white);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // One grey serves Text, WindowText and ButtonText when disabled, so a greyed entry looks the
    // same whichever role the style paints it with.
    palette.setColor(QPalette::Disabled, QPalette::Text, dark ? QColor(0x80, 0x80, 0x80) : QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::Text));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, palette.color(QPalette::Disabled, QPalette::Text));
    return palette;
}

// Menus of the status item show a plain check mark in a column of its own,
// beside the entry's picture. Styles of the Fusion kind draw a ticked entry
// that has a picture as a framed picture only, so "on" and "off" look alike.
class StatusMenuStyle final : public QProxyStyle {
public:
    // Owned by the application object, so it is deleted with it and the QPointer in
    // statusMenuStyle turns null.
    StatusMenuStyle() { setParent(QCoreApplication::instance()); }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only menu items are resized: the base style measures the entry with mark and picture
        // removed and the column widened for both, so the row is wide enough for the two.
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        QStyleOptionMenuItem plain = withoutMark(*item, widget);
        return QProxyStyle::sizeFromContents(type, &plain, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Separators and all other controls are drawn by the base style unchanged.
        if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The entry without mark or picture, its column widened for both...
        const QStyleOptionMenuItem plain = withoutMark(*item, widget);
        QProxyStyle::drawControl(element, &plain, painter, widget);

        // ...then the mark in the first part of the column, the picture after it.
        const bool enabled = item->state & State_Enabled;
        // A disabled row never counts as selected, so it keeps its disabled colours even under the
        // cursor.
        const bool selected = (item->state & State_Selected) && enabled;
        const int mark = markWidth(widget);
        const QRect row = item->rect;
        // Example: a font 20 px high gives a mark 20 wide and a margin of 5, so the mark fills
        // left+5 to left+24 and the picture starts at left+25.
        const QRect markSlot(row.left() + margin(widget), row.top(), mark, row.height());
        // The mark is drawn only for a checkable, checked entry; updateAction makes only marked
        // entries checkable.
        if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked)
            drawMark(painter, markSlot, item->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                                              selected ? QPalette::HighlightedText : QPalette::Text));
        if (!item->icon.isNull()) {
            const int extent = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
            // The picture slot is at least the small-icon size wide; the pixmap is centred in it.
            const QRect iconSlot(markSlot.right() + 1, row.top(), std::max(item->maxIconWidth, extent), row.height());
            const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
            // The pixmap is asked for at the device's pixel ratio and placed by its
            // device-independent size, so it stays sharp on high-density screens.
            const QPixmap pixmap = item->icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(), mode);
            QRect target(QPoint(), pixmap.deviceIndependentSize().toSize());
            target.moveCenter(iconSlot.center());
            painter->drawPixmap(target, pixmap);
        }
    }

private:
    static int markWidth(const QWidget* widget)
    {
        // Follows the font's height, at least 14 px; 16 px when no widget is given.
        return widget ? std::max(14, widget->fontMetrics().height()) : 16;
    }
    // A quarter of the mark's width: a 16 px mark leaves a 4 px margin.
    static int margin(const QWidget* widget) { return markWidth(widget) / 4; }

    static QStyleOptionMenuItem withoutMark(const QStyleOptionMenuItem& item, const QWidget* widget)
    {
        QStyleOptionMenuItem plain(item);
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        plain.icon = QIcon();
        // Example: an icon column of 16 with a 16 px mark and a 4 px margin becomes 36, which the
        // base style then reserves.
        plain.maxIconWidth = item.maxIconWidth + margin(widget) + markWidth(widget);
        return plain;
    }

    static void drawMark(QPainter* painter, const QRect& slot, const QColor& colour)
    {
        // The tick fills a square of 70% of the slot's smaller side; the half-pixel offset puts
        // strokes on pixel centres, and the pen is at least 1.6 px wide.
        const qreal side = std::min(slot.width(), slot.height()) * 0.7;
        const QRectF box(slot.center().x() - side / 2 + 0.5, slot.center().y() - side / 2 + 0.5, side, side);
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.08, box.top() + side * 0.55);
        tick.lineTo(box.left() + side * 0.38, box.top() + side * 0.85);
        tick.lineTo(box.left() + side * 0.95, box.top() + side * 0.15);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(colour, std::max<qreal>(1.6, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
        painter->restore();
    }
};

// Made once on first use and made again only if the application has deleted the previous one.
QStyle* statusMenuStyle()
{
    // Parented to the application, so it goes when the application does.
    static QPointer<StatusMenuStyle> style;
    if (!style)
        style = new StatusMenuStyle();
    return style;
}

// Notifies the tray item only if it already exists; it is never created here.
void entriesChanged()
{
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->entriesChanged();
}

// Qt reads '&' as a mnemonic marker; our titles are plain text.
QString plainMenuText(QString text)
{
    // A doubled ampersand shows as one: "A & B" becomes "A && B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// ---------------------------------------------------------------------------
// NSMenuItemMBS

NSMenuItemMBS::NSMenuItemMBS(const QString& title, const QString& keyEquivalent)
    : title_(title), keyEquivalent_(keyEquivalent)
{
}

// Deleted later, as this entry may be released inside its own action's triggered signal.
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
    // A separator is always disabled, and updateAction keeps its action disabled too.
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
    // The old submenu's QMenu goes later; the new submenu takes the shade of the menu that holds
    // this entry.
    if (submenu_ && submenu_->mirror_)
        submenu_->mirror_->deleteLater();
    submenu_ = std::move(submenu);
    if (const std::shared_ptr<NSMenuMBS> owner = menu_.lock(); owner && submenu_)
        submenu_->setDarkAppearance(owner->dark_);
    if (!menu_.expired())
        entriesChanged();
    // The new submenu is mirrored under the QMenu that holds the action; an action with no parent
    // menu gets no submenu.
    if (action_) {
        auto* parent = qobject_cast<QMenu*>(action_->parent());
        action_->setMenu(submenu_ && parent ? submenu_->mirror(parent) : nullptr);
    }
}

void NSMenuItemMBS::mirrorInto(QMenu* menu)
{
    // The menu owns the action, so deleting the menu deletes it and action_ turns null.
    auto* action = new QAction(menu);
    action_ = action;
    updateAction();
    if (submenu_)
        action->setMenu(submenu_->mirror(menu));
    // The entry stays alive for its own action, even when the action replaces
    // the menu that holds it.
    QObject::connect(action, &QAction::triggered, action, [weak = weak_from_this()] {
        // The entry is held weakly: if it is released before the dispatched event runs,
        // Event_Action is simply not raised.
        platform::dispatchUserEvent([weak] {
            if (const std::shared_ptr<NSMenuItemMBS> self = weak.lock())
                self->Event_Action();
        });
    });
    menu->addAction(action);
}

void NSMenuItemMBS::updateAction()
{
    // The tray hears of the change even when no action exists yet, so it can rebuild what it
    // shows.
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
    // The template picture takes the text colour of the menu that shows it, else of the
    // application palette.
    const auto* shownIn = qobject_cast<const QMenu*>(action_->parent());
    action_->setIcon(
        iconOf(image_, (shownIn ? shownIn->palette() : QGuiApplication::palette()).color(QPalette::WindowText)));
    action_->setToolTip(toolTip_);
}

// ---------------------------------------------------------------------------
// NSMenuMBS

NSMenuMBS::NSMenuMBS(const QString& title) : title_(title)
{
}

// Deleted later, as the menu may be replaced inside one of its own entries' actions.
NSMenuMBS::~NSMenuMBS()
{
    if (mirror_)
        mirror_->deleteLater();
}

void NSMenuMBS::addItem(const std::shared_ptr<NSMenuItemMBS>& item)
{
    // A null item is rejected, and so is one still in a live menu; an item whose menu has been
    // released may be added again.
    if (!item)
        throw std::invalid_argument("NSMenuMBS::addItem: no item");
    if (item->menu_.lock())
        throw std::logic_error("NSMenuMBS::addItem: the item is already in a menu");
    items_.push_back(item);
    entriesChanged();
    item->menu_ = weak_from_this();
    // When the menu is already shown, the new entry is mirrored into its QMenu at once.
    if (mirror_)
        item->mirrorInto(mirror_);
}

void NSMenuMBS::removeAllItems()
{
    // Usually runs inside the action of one of these entries: their Qt
    // actions go later, never now.
    const std::vector<std::shared_ptr<NSMenuItemMBS>> removed = std::move(items_);
    // Clearing the moved-from vector leaves it empty whatever the move left behind.
    items_.clear();
    entriesChanged();
    for (const std::shared_ptr<NSMenuItemMBS>& item : removed) {
        // Releasing the owner lets each entry be added to another menu later.
        item->menu_.reset();
        if (QAction* action = item->action_) {
            if (mirror_)
                mirror_->removeAction(action);
            action->deleteLater();
        }
    }
}

// Goes down through every submenu; a QMenu already built keeps its palette until mirror makes a
// new one.
void NSMenuMBS::setDarkAppearance(bool dark)
{
    dark_ = dark;
    for (const std::shared_ptr<NSMenuItemMBS>& item : items_) {
        if (item->submenu_)
            item->submenu_->setDarkAppearance(dark);
    }
}

// Separators are skipped and the first match in order is returned.
std::shared_ptr<NSMenuItemMBS> NSMenuMBS::itemWithTag(std::int64_t tag) const
{
    for (const std::shared_ptr<NSMenuItemMBS>& item : items_) {
        if (!item->isSeparatorItem() && item->tag() == tag)
            return item;
    }
    return nullptr;
}

// Each call deletes the previous QMenu later and builds a new one, so only the latest mirror is
// live.
QMenu* NSMenuMBS::mirror(QMenu* parent)
{
    if (mirror_)
        mirror_->deleteLater();
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    platform::StyleStatusMenu(*menu, dark_);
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

// The length is only stored; the result is whether the tray item could show this item.
bool NSStatusItemMBS::CreateMenu(float length)
{
    length_ = length;
    created_ = true;
    return platform::TrayItem::instance().show(this);
}

bool NSStatusItemMBS::inStatusBar() const
{
    const platform::TrayItem* tray = platform::TrayItem::existing();
    // True only when CreateMenu has run, the tray item exists, shows this very item and has a
    // host.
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
    // The menu is mirrored with no parent; the status item itself deletes that QMenu later when it
    // is replaced or released.
    if (menuMirror_)
        menuMirror_->deleteLater();
    menu_ = std::move(menu);
    if (menu_)
        menu_->setDarkAppearance(platform::StatusMenuIsDark());
    menuMirror_ = menu_ ? menu_->mirror(nullptr) : nullptr;
    if (platform::TrayItem* tray = platform::TrayItem::existing())
        tray->changed(this);
}

// ---------------------------------------------------------------------------

namespace platform {

void StyleStatusMenu(QMenu& menu, bool dark)
{
    menu.setStyle(statusMenuStyle());
    // The palette is set only when the shade asked for differs from the application's; otherwise
    // the menu keeps the inherited one.
    if (isDark(QGuiApplication::palette()) != dark)
        menu.setPalette(paletteFor(dark));
}

bool StatusMenuIsDark()
{
    // The tray item's answer comes first; without one the application's dark mode decides.
    if (const TrayItem* tray = TrayItem::existing())
        return tray->menuIsDark();
    return IsDarkMode();
}

TouchBar& TouchBar::real()
{
    // No Touch Bar on this platform.
    struct None final : TouchBar {
        bool available() override { return false; }
    };
    // One shared object whose available() is always false.
    static None none;
    return none;
}

} // namespace platform
