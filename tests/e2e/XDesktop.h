#pragma once

// What a user does to windows under the X server: find them, click, type,
// close them as a window manager would, and look at them.

#include <QImage>
#include <QRect>
#include <QString>

namespace xdesktop {

// The first top-level window whose title is exactly `title`, or 0.
unsigned long findWindow(const QString& title);
// Waits up to `timeoutMs` for such a window.
unsigned long waitForWindow(const QString& title, int timeoutMs = 10000);
// The first window with that title embedded in another client's window (an
// icon docked in a tray), or 0.
unsigned long findEmbedded(const QString& title);
QRect geometry(unsigned long window);
// A click with the first button at a point in the window's coordinates.
void click(unsigned long window, int x, int y);
// A key press in the window, in xdotool's key names ("Escape", "Return").
void key(unsigned long window, const QString& keyName);
// Key presses wherever the keyboard goes now (an open menu holds it).
void keys(const QStringList& keyNames);
// Asks the window to close, as the close button of a window manager does.
void requestClose(unsigned long window);
// The window's pixels as they are on the screen.
QImage grab(unsigned long window);
// Fills the root window with one colour.
void paintRoot(const QString& colour);

} // namespace xdesktop
