#pragma once

// What a user does to windows under the X server: find them, click, type,
// close them as a window manager would, and look at them.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstddef>
#include <vector>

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

// What the X server tells, in its own order, of the windows on the desktop
// and of trays: windows shown and hidden, icons docked, and a panel's
// announcement of its tray (the MANAGER message a panel sends once it holds
// the tray; Qt docks its icon anew, in a new window, on every one). A test
// waits on these rather than on time. One log at a time.
class WindowLog {
public:
    // Notes from now on; what came before is dropped.
    WindowLog();
    ~WindowLog();
    WindowLog(const WindowLog&) = delete;
    WindowLog& operator=(const WindowLog&) = delete;

    // Reads what the server has told so far; the mark of the next event.
    std::size_t now();
    // The window titled `title` and taller than `minHeight` that was shown
    // since `mark` and not hidden since, or 0.
    unsigned long shownSince(std::size_t mark, const QString& title, int minHeight = 0);
    // Whether `window` was hidden or destroyed since `mark`.
    bool hiddenSince(std::size_t mark, unsigned long window);
    // The window titled `title` that a tray docked after it last announced
    // itself, once shown there whole, or 0: the icon as the panel keeps it.
    unsigned long dockedSinceAnnounced(const QString& title);

private:
    struct Noted {
        enum Kind { Announced, Made, Docked, Shown, Hidden } kind;
        unsigned long window;
        QString title;
        int height;
    };
    std::vector<Noted> noted_;
};

} // namespace xdesktop
