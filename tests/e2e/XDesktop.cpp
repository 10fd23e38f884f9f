#include "XDesktop.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xdesktop {

namespace {

Display* display()
{
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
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
    return XGetWindowAttributes(display(), window, &attributes) && attributes.map_state == IsViewable;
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
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void click(unsigned long window, int x, int y)
{
    const QRect frame = geometry(window);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(frame.x() + x),
                                    QString::number(frame.y() + y), QStringLiteral("sleep"), QStringLiteral("0.2"),
                                    QStringLiteral("click"), QStringLiteral("1")});
}

void key(unsigned long window, const QString& keyName)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("key"), keyName});
}

void keys(const QStringList& keyNames)
{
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
    XSendEvent(display(), window, False, NoEventMask, &event);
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

} // namespace xdesktop
