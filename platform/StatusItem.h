#pragma once

#include "platform/Pictures.h"
#include "platform/Replaceable.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The status-bar item, its menus and their entries. These are model objects:
// the system sets their fields. The newest status item is shown by the one
// tray item of the process (platform/TrayItem.h), and its menu is mirrored
// into a QMenu, which a click on the tray item opens. Qt objects are only ever
// released with deleteLater(), because a menu is routinely replaced from
// inside the action of one of its own entries.

// An image for a status item or an entry. Pictures carry their own
// transparency, so no separate mask is taken.
class NSImageMBS {
public:
    explicit NSImageMBS(platform::PictureRef picture) : picture_(std::move(picture)) {}
    const platform::PictureRef& picture() const { return picture_; }

private:
    platform::PictureRef picture_;
};

class NSMenuMBS;

// One entry of a menu: an ordinary item or a separator.
class NSMenuItemMBS : public std::enable_shared_from_this<NSMenuItemMBS> {
public:
    explicit NSMenuItemMBS(const QString& title = {}, const QString& keyEquivalent = {});
    virtual ~NSMenuItemMBS();
    NSMenuItemMBS(const NSMenuItemMBS&) = delete;
    NSMenuItemMBS& operator=(const NSMenuItemMBS&) = delete;

    // Makes this an ordinary item with the title and key equivalent.
    void CreateMenuItem(const QString& title, const QString& keyEquivalent);
    // Makes this a separator line, which cannot be chosen.
    void CreateSeparator();
    bool isSeparatorItem() const { return separator_; }

    QString title() const { return title_; }
    QString keyEquivalent() const { return keyEquivalent_; }

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    // 0: no check mark; 1: a check mark.
    std::int64_t state() const { return state_; }
    void setState(std::int64_t state);
    std::shared_ptr<NSImageMBS> image() const { return image_; }
    void setImage(std::shared_ptr<NSImageMBS> image);
    QString ToolTip() const { return toolTip_; }
    void setToolTip(const QString& toolTip);
    std::shared_ptr<NSMenuMBS> submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<NSMenuMBS> submenu);

    // The menu that holds this entry, or null.
    std::shared_ptr<NSMenuMBS> menu() const { return menu_.lock(); }

    // Raised when the user chooses the entry.
    virtual void Event_Action() {}

    // The entry's Qt counterpart while it is shown in a status item's menu.
    QAction* qtAction() const { return action_; }

private:
    friend class NSMenuMBS;
    void mirrorInto(QMenu* menu);
    void updateAction();

    QString title_;
    QString keyEquivalent_;
    bool separator_ = false;
    bool enabled_ = true;
    std::int64_t tag_ = 0;
    std::int64_t state_ = 0;
    std::shared_ptr<NSImageMBS> image_;
    QString toolTip_;
    std::shared_ptr<NSMenuMBS> submenu_;
    std::weak_ptr<NSMenuMBS> menu_;
    QPointer<QAction> action_;
};

// A menu: an ordered list of entries.
class NSMenuMBS : public std::enable_shared_from_this<NSMenuMBS> {
public:
    explicit NSMenuMBS(const QString& title = {});
    virtual ~NSMenuMBS();
    NSMenuMBS(const NSMenuMBS&) = delete;
    NSMenuMBS& operator=(const NSMenuMBS&) = delete;

    QString Title() const { return title_; }

    // Appends the entry at the end; an entry belongs to one menu at a time.
    void addItem(const std::shared_ptr<NSMenuItemMBS>& item);
    void removeAllItems();

    const std::vector<std::shared_ptr<NSMenuItemMBS>>& items() const { return items_; }
    std::int64_t numberOfItems() const { return static_cast<std::int64_t>(items_.size()); }
    // The first entry of this menu (not of its submenus) with the tag, or null.
    std::shared_ptr<NSMenuItemMBS> itemWithTag(std::int64_t tag) const;

    // The menu's Qt counterpart while it is shown by a status item.
    QMenu* qtMenu() const { return mirror_; }

    // Whether the menu was made for the dark appearance: where the
    // application draws it, the menu takes that shade, as its named pictures
    // did. Set when a status item takes it.
    bool darkAppearance() const { return dark_; }

private:
    friend class NSMenuItemMBS;
    friend class NSStatusItemMBS;
    // Makes a QMenu showing this menu and its submenus; `parent` owns it.
    QMenu* mirror(QMenu* parent);
    void setDarkAppearance(bool dark);

    QString title_;
    bool dark_ = false;
    std::vector<std::shared_ptr<NSMenuItemMBS>> items_;
    QPointer<QMenu> mirror_;
};

// The item in the desktop's status bar (system tray).
class NSStatusItemMBS {
public:
    NSStatusItemMBS();
    virtual ~NSStatusItemMBS();
    NSStatusItemMBS(const NSStatusItemMBS&) = delete;
    NSStatusItemMBS& operator=(const NSStatusItemMBS&) = delete;

    // Puts the item into the status bar; a negative length lets its width
    // follow its content. False when the desktop has no status bar.
    bool CreateMenu(float length);
    float length() const { return length_; }

    QString ToolTip() const { return toolTip_; }
    void setToolTip(const QString& toolTip);
    std::shared_ptr<NSImageMBS> image() const { return image_; }
    void setImage(std::shared_ptr<NSImageMBS> image);
    // Kept for the record: a tray icon shows its own feedback when clicked.
    bool HighlightMode() const { return highlightMode_; }
    void setHighlightMode(bool on) { highlightMode_ = on; }
    // The menu a click on the item opens.
    std::shared_ptr<NSMenuMBS> menu() const { return menu_; }
    void setMenu(std::shared_ptr<NSMenuMBS> menu);

    // Raised on a click and on a double click.
    virtual void Event_Action() {}
    virtual void Event_DoubleAction() {}

    // Whether the item stands in the desktop's tray now.
    bool inStatusBar() const;

private:
    float length_ = 0;
    QString toolTip_;
    std::shared_ptr<NSImageMBS> image_;
    bool highlightMode_ = false;
    std::shared_ptr<NSMenuMBS> menu_;
    QPointer<QMenu> menuMirror_;
    bool created_ = false;
};

namespace platform {

// Whether a status menu built now is seen in the dark appearance: in the tray
// host's theme where the host draws the menu, else in the application's. One
// answer for the menu's named pictures and its template pictures.
bool StatusMenuIsDark();

// Gives a menu that the application draws itself the status menu's look in
// the shade asked for: a plain check mark beside each ticked entry's picture.
void StyleStatusMenu(QMenu& menu, bool dark);

// Whether the machine has a Touch Bar.
class TouchBar : public Replaceable<TouchBar> {
public:
    virtual ~TouchBar() = default;
    virtual bool available() = 0;
    static TouchBar& real();
};

} // namespace platform

class NSTouchBarMBS {
public:
    static bool Available() { return platform::TouchBar::instance().available(); }
};
