#pragma once

#include <QList>
#include <QPoint>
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

// Where a menu of `size` opens beside `point` (logical): below and to the
// right of it where it fits on the screen under it, else above or to the
// left, never over the point itself. Over XWayland a click on a Wayland
// surface does not close the menu, so the point (the host's item) must stay
// free for the click that closes it again.
QPoint beside(QPoint point, QSize size);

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
