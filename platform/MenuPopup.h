#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QMenu;

// Where a menu opens at a point that a tray host names, and the menu shown by
// a process of its own on the X server of a Wayland desktop.
//
// A Wayland compositor places no window at a point of the desktop, and a
// menu with no window of ours to hang from turns into a window of its own
// (a tiling compositor fills the screen with it). The X server that the
// compositor runs for X programs does place windows at a point, at the
// desktop's own coordinates: there the application starts itself once more,
// on Qt's X platform, to show the menu it serves on the bus (dbusmenu), and a
// chosen entry comes back as the host's click would.
namespace platform::menupopup {

// A point of the desktop in device pixels, as tray hosts and the X server
// give it, in Qt's logical coordinates: by the scale of the screen under it.
QPoint fromDevicePixels(QPoint devicePoint);

// The edge of the screen a tray's bar stands on.
enum class Edge { Top, Bottom, Left, Right };

// The edge of `screen` nearest `item`'s centre: hosts do not say where their
// bar is, and a bar stands along one edge of a screen.
Edge nearestEdge(QRect item, QRect screen);

// The item a host names only by a point of it (a status-notifier host's
// click): from the bar's edge to a bar's usual thickness beyond the point,
// as wide as the point itself. A bar is rarely thicker than
// `barReach` around its icons' centres.
inline constexpr int barReach = 24;
QRect itemAround(QPoint point, QRect screen, Edge edge);

// Where a menu of `size` opens for the item at `item` on a bar at `edge`:
// beside the item on the side away from the edge, inside `area` (where
// menus may go: the screen without the room bars reserve), and clear of the
// whole item, so that a click anywhere on the item closes the menu and
// chooses nothing. Where the menu has no room there it opens beside the item
// along the bar; only a menu larger than every side covers the item.
QPoint placeMenu(QRect item, QSize size, QRect area, Edge edge);

// The same for the screen under `item` (logical coordinates); `fromPoint`:
// the host named a point of the item, not its rectangle.
QPoint placeMenuOnScreen(QRect item, QSize size, bool fromPoint);

// Makes a click anywhere outside `menu` close it where the X server runs
// for a Wayland compositor (see the .cpp); elsewhere the menu's own grab
// does. Before the menu is shown; once is enough.
void closeOnClicksElsewhere(QMenu& menu);

// One entry of a dbusmenu layout, (ia{sv}av), with its children.
struct Entry {
    int id = 0;
    QVariantMap properties;
    QList<Entry> children;
};

// The properties of an entry that the menu process reads: what fill() shows,
// the plain picture among it.
QStringList readProperties();

// Fills `menu` with the children of `parent`, each action carrying its
// entry's id, in the status menu's look for the shade asked for: the menu
// process draws the menu itself, so its ticks are the status menu's own.
void fill(QMenu& menu, const Entry& parent, bool dark);

// The arguments that start the menu process for the menu at `path` of the
// bus connection `service`, to open at `devicePoint` (at the pointer when
// null), drawn in the dark shade or not as the host sees the menu.
QStringList arguments(const QString& service, const QString& path, QPoint devicePoint, bool dark);

// Whether the process was started as the menu process.
bool isMenuProcess(int argc, char* argv[]);

// The menu process: reads the menu, opens it, sends the chosen entry back and
// returns once the menu has closed. Makes the QApplication itself.
int run(int argc, char* argv[]);

} // namespace platform::menupopup
