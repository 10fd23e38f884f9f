/*
 * Drives the X display for end-to-end tests. Lookups find viewable windows by their UTF-8
 * _NET_WM_NAME, either among the root's children or nested deeper below them. Geometry is read in
 * root coordinates. Clicks and keys are sent through xdotool. WindowLog subscribes to structure
 * events on the root, and now() drains the queue into noted_; the query methods scan that record
 * from a mark. So a log must exist before the action it is to see, and a mark taken from now()
 * bounds the query.
 */
#include "XDesktop.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xdesktop {

namespace {

Display* display()
{
    // One connection is opened on first use and kept for the process; it is null without a
    // display, which findWindow, findEmbedded and WindowLog check before use.
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 10 s and returns whatever output arrived, whether or not the program finished.
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString titleOf(Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom netName = XInternAtom(display(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display(), "UTF8_STRING", False);
    QString title;
    // Asks for up to 1024 32-bit units (4096 bytes) of type UTF8_STRING; a window without the
    // property keeps an empty title.
    if (XGetWindowProperty(display(), window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    return title;
}

bool isViewable(Window window)
{
    XWindowAttributes attributes{};
    // IsViewable requires the window and all its ancestors to be mapped, so a mapped window inside
    // an unmapped parent does not count.
    return XGetWindowAttributes(display(), window, &attributes) && attributes.map_state == IsViewable;
}

// Whether every ancestor of the window, the screen too, shows it whole: a
// panel that took an icon has made room for it.
bool shownWhole(Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display(), window, &attributes))
        return false;
    // Both this rectangle and each parent's come from geometry(), so all are in root coordinates
    // and can be compared directly.
    const QRect rect = geometry(window);
    for (Window at = window;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display(), at, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        // Only the root has no parent, so reaching it means every ancestor, the screen included,
        // contained the window.
        if (!parent)
            return true;
        if (!geometry(parent).contains(rect))
            return false;
        at = parent;
    }
}

} // namespace

unsigned long findWindow(const QString& title)
{
    if (!display())
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count)) {
        // Only the root's direct children are tested, in XQueryTree's bottom-to-top stacking
        // order; the first viewable match wins.
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (isViewable(children[i]) && titleOf(children[i]) == title)
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

unsigned long findEmbedded(const QString& title)
{
    if (!display())
        return 0;
    // Depth first below the top-level windows of other clients.
    std::function<unsigned long(Window, int)> search = [&](Window window, int depth) -> unsigned long {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        unsigned long found = 0;
        if (!XQueryTree(display(), window, &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            // Depth 0 is the root's own children, which are never matches themselves but are
            // searched below; a match ends the search without descending into it.
            if (depth > 0 && isViewable(children[i]) && titleOf(children[i]) == title)
                found = children[i];
            else
                found = search(children[i], depth + 1);
        }
        if (children)
            XFree(children);
        return found;
    };
    return search(DefaultRootWindow(display()), 0);
}

unsigned long waitForWindow(const QString& title, int timeoutMs)
{
    unsigned long window = 0;
    (void)QTest::qWaitFor([&] { return (window = findWindow(title)) != 0; }, timeoutMs);
    return window;
}

QRect geometry(unsigned long window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display(), window, &attributes))
        return {};
    Window child = 0;
    int x = 0, y = 0;
    // Translates the window's origin into root coordinates; for example, a window at 100,50 in a
    // parent at 10,10 of the root gives 110,60.
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void click(unsigned long window, int x, int y)
{
    // A press within the double-click time of the one before is the second
    // half of a double click to the program that gets it, whichever window
    // took the first (an open menu's): a single click waits that time out.
    static QDeadlineTimer single;
    // A default QDeadlineTimer is already expired, so the first click waits 0 ms.
    QTest::qWait(static_cast<int>(single.remainingTime()));
    const QRect frame = geometry(window);
    // The press goes out once the pointer is there.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                    QString::number(frame.x() + x), QString::number(frame.y() + y),
                                    QStringLiteral("click"), QStringLiteral("1")});
    // With a 400 ms interval, a click 150 ms after this one first waits the remaining 250 ms.
    single.setRemainingTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void key(unsigned long window, const QString& keyName)
{
    // The key goes to whichever window has focus, so the window is focused first and the key waits
    // for that to complete.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("key"), keyName});
}

void keys(const QStringList& keyNames)
{
    // No window is focused here; the keys reach whatever holds the keyboard, such as an open menu
    // that grabbed it.
    run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keyNames);
}

void requestClose(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the window itself with no event mask, so it reaches the client that selected for it
    // on that window.
    XSendEvent(display(), window, False, NoEventMask, &event);
    // Flushing makes the message leave now rather than with the next request.
    XFlush(display());
}

QImage grab(unsigned long window)
{
    QTest::qWait(300); // let the window finish painting
    return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window)).toImage();
}

void paintRoot(const QString& colour)
{
    run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), colour});
}

WindowLog::WindowLog()
{
    if (!display())
        return;
    // The root's children made, shown, hidden and moved into other windows;
    // and what is sent to the root for all clients (a tray's MANAGER).
    XSelectInput(display(), DefaultRootWindow(display()), StructureNotifyMask | SubstructureNotifyMask);
    // The sync and drain discard events queued before the log existed, so noted_ starts at the
    // construction.
    XSync(display(), False);
    XEvent event;
    while (XPending(display()))
        XNextEvent(display(), &event);
}

WindowLog::~WindowLog()
{
    if (!display())
        return;
    // Nothing reads them any more.
    XSelectInput(display(), DefaultRootWindow(display()), NoEventMask);
    // True discards events still queued, so they are not read by a later log.
    XSync(display(), True);
}

std::size_t WindowLog::now()
{
    // Without a display the record stays as it is.
    if (!display())
        return noted_.size();
    static const Atom manager = XInternAtom(display(), "MANAGER", False);
    // The selection is per screen; on screen 0 its name ends in S0.
    static const Atom tray = XInternAtom(
        display(), ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display()))).c_str(), False);
    const Window root = DefaultRootWindow(display());
    // The sync puts every event caused by requests made so far into the queue before it is
    // drained.
    XSync(display(), False);
    while (XPending(display())) {
        XEvent event;
        XNextEvent(display(), &event);
        switch (event.type) {
        case ClientMessage:
            // A MANAGER message carries the selection atom in data.l[1]; only the tray's selection
            // is noted.
            if (event.xclient.message_type == manager && static_cast<Atom>(event.xclient.data.l[1]) == tray)
                noted_.push_back({Noted::Announced, 0, {}, 0});
            break;
        case CreateNotify:
            if (event.xcreatewindow.parent == root)
                noted_.push_back({Noted::Made, event.xcreatewindow.window, {}, 0});
            break;
        case ReparentNotify:
            // A window moved from the root into another window counts as docked, and its title is
            // read at that moment.
            if (event.xreparent.event == root && event.xreparent.parent != root)
                noted_.push_back({Noted::Docked, event.xreparent.window, titleOf(event.xreparent.window), 0});
            break;
        case MapNotify:
            if (event.xmap.event == root) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(display(), event.xmap.window, &attributes);
                // The height is kept so shownSince can tell a menu from a small window with the
                // same title.
                noted_.push_back({Noted::Shown, event.xmap.window, titleOf(event.xmap.window), attributes.height});
            }
            break;
        case UnmapNotify:
            if (event.xunmap.event == root)
                noted_.push_back({Noted::Hidden, event.xunmap.window, {}, 0});
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == root)
                noted_.push_back({Noted::Hidden, event.xdestroywindow.window, {}, 0});
            break;
        default:
            break;
        }
    }
    return noted_.size();
}

unsigned long WindowLog::shownSince(std::size_t mark, const QString& title, int minHeight)
{
    unsigned long shown = 0;
    const std::size_t end = now();
    // A later match replaces the candidate and a Hidden for the candidate clears it; Shown A,
    // Shown B, Hidden B yields 0, not A.
    for (std::size_t i = mark; i < end; ++i) {
        const Noted& n = noted_[i];
        if (n.kind == Noted::Shown && n.title == title && n.height > minHeight)
            shown = n.window;
        else if (n.kind == Noted::Hidden && n.window == shown)
            shown = 0;
    }
    return shown;
}

bool WindowLog::hiddenSince(std::size_t mark, unsigned long window)
{
    const std::size_t end = now();
    for (std::size_t i = mark; i < end; ++i) {
        // Any Hidden entry for the window after the mark counts, even if it was shown again later.
        if (noted_[i].kind == Noted::Hidden && noted_[i].window == window)
            return true;
    }
    return false;
}

unsigned long WindowLog::dockedSinceAnnounced(const QString& title)
{
    // Only a window made after the announcement counts: a tray may still
    // take the icon Qt is about to replace after it announced itself.
    std::vector<unsigned long> made;
    bool announced = false;
    unsigned long docked = 0;
    const std::size_t end = now();
    // Each announcement clears the windows made and any docking seen, so only windows made after
    // the last announcement count.
    for (std::size_t i = 0; i < end; ++i) {
        const Noted& n = noted_[i];
        if (n.kind == Noted::Announced) {
            announced = true;
            made.clear();
            docked = 0;
        } else if (n.kind == Noted::Made && announced) {
            made.push_back(n.window);
        } else if (n.kind == Noted::Docked && n.title == title
                   && std::find(made.begin(), made.end(), n.window) != made.end()) {
            docked = n.window;
        }
    }
    // The window must also still be viewable and contained by every ancestor at the time of the
    // call.
    return docked && isViewable(docked) && shownWhole(docked) ? docked : 0;
}

} // namespace xdesktop
