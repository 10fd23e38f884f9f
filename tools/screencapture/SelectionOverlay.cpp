/*
 * Runs a modal picker over a frozen desktop picture. selectArea builds one frameless Overlay per
 * usable screen, and all of them share one Session that holds the mode, the drag anchor, the
 * pointer and the outcome, all in picture pixels. Each overlay paints its screen's slice of the
 * picture and shades everything outside Session::highlighted(). It also turns its mouse positions
 * into picture pixels, so a drag can start on one screen and end on another. A release or Esc
 * calls Session::finish, which stores the result and quits the session's loop; selectArea then
 * hides the overlays and returns that result.
 */
#include "SelectionOverlay.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <memory>
#include <vector>

namespace capturetool {

namespace {

// Matches on the prefix, so any platform plugin name that begins with "wayland" counts.
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The state the overlays of all screens share. Every position is in the
// frozen picture's pixels.
class Session {
public:
    // Keeps references only, so desktop, screens and windows must outlive the session. Window mode
    // starts switched on exactly when windowsOnly is set.
    Session(const QImage& desktop, const QList<OverlayScreen>& screens, const QList<QRect>& windows, bool windowsOnly)
        : desktop(desktop), screens(screens), windows(windows), windowsOnly(windowsOnly), windowMode(windowsOnly)
    {
    }

    const QImage& desktop;
    const QList<OverlayScreen>& screens;
    const QList<QRect>& windows;
    const bool windowsOnly;
    bool windowMode;
    bool dragging = false;
    // Stays false until the first mouse event, so window mode highlights nothing before any
    // overlay has seen the pointer.
    bool pointerKnown = false;
    QPoint anchor;
    QPoint pointer;
    std::optional<Selection> result;
    // Lets selectArea skip the wait and exec when finish already ran, for example during the wait
    // for exposure.
    bool done = false;
    QEventLoop loop;
    // Borrowed from selectArea's unique_ptrs; used to repaint or re-cursor every screen together.
    std::vector<QWidget*> overlays;

    // The rectangle being dragged, or the window (else the screen) under the
    // pointer.
    QRect highlighted() const
    {
        // In drag mode the rectangle is normalised: anchor (50,40) and pointer (10,60) give x 10,
        // y 40, size 40×20. A zero width or height makes it empty, which release treats as a
        // click.
        if (!windowMode) {
            if (!dragging)
                return {};
            return QRect(QPoint(qMin(anchor.x(), pointer.x()), qMin(anchor.y(), pointer.y())),
                         QSize(qAbs(pointer.x() - anchor.x()), qAbs(pointer.y() - anchor.y())));
        }
        if (!pointerKnown)
            return {};
        // Walks in reverse because windows run bottom to top, so the topmost window that contains
        // the pointer wins.
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (it->contains(pointer))
                return *it;
        }
        // When no window is under the pointer, the whole screen holding it is offered instead.
        for (const OverlayScreen& screen : screens) {
            if (screen.source.contains(pointer))
                return screen.source;
        }
        return {};
    }

    void update()
    {
        for (QWidget* overlay : overlays)
            overlay->update();
    }

    void finish(std::optional<Selection> selection)
    {
        result = selection;
        done = true;
        loop.quit();
    }
};

class Overlay : public QWidget {
public:
    // source_ is this screen's slice in picture pixels, while the widget covers the screen in
    // toolkit units; under scaling the two sizes differ.
    Overlay(Session& session, const OverlayScreen& screen) : session_(session), source_(screen.source)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                       | Qt::X11BypassWindowManagerHint);
        setWindowTitle(QStringLiteral("Capture selection"));
        // paintEvent covers every pixel with the picture, so the toolkit need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Delivers moves without a pressed button, which window mode needs to follow the pointer.
        setMouseTracking(true);
        setScreen(screen.screen);
        setGeometry(screen.screen->geometry());
        setCursor(session.windowMode ? Qt::PointingHandCursor : Qt::CrossCursor);
    }

    // A Wayland client cannot place its windows: each overlay asks to fill
    // its own output instead.
    void present()
    {
        if (onWayland())
            showFullScreen();
        else
            show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Scales the slice into the widget, so a 3840-pixel slice on a 1920-unit widget keeps its
        // full resolution.
        painter.drawImage(QRectF(rect()), session_.desktop, QRectF(source_));
        const QRect selected = toWidget(session_.highlighted());
        // Only the area outside the selection is darkened, so the selection shows the picture
        // untouched.
        const QRegion shade = QRegion(rect()).subtracted(selected);
        for (const QRect& part : shade)
            painter.fillRect(part, QColor(0, 0, 0, 110));
        if (!selected.isEmpty()) {
            painter.setPen(QPen(QColor(255, 255, 255), 0));
            // The outline is shrunk by one so its right and bottom edges fall inside the selected
            // rectangle.
            painter.drawRect(selected.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        track(event);
        // A press only anchors a drag; in window mode the choice is made on release.
        if (!session_.windowMode) {
            session_.dragging = true;
            session_.anchor = session_.pointer;
        }
        session_.update();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        track(event);
        session_.update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        track(event);
        const bool toClipboard = event->modifiers() & Qt::ControlModifier;
        // In window mode the release takes whatever highlighted() reports; an empty answer keeps
        // the picker open.
        if (session_.windowMode) {
            const QRect window = session_.highlighted();
            if (!window.isEmpty())
                session_.finish(Selection{window, toClipboard});
            return;
        }
        const QRect area = session_.highlighted();
        // Reset only after highlighted() has been read, because highlighted() returns empty once
        // dragging is false.
        session_.dragging = false;
        if (area.width() > 0 && area.height() > 0)
            session_.finish(Selection{area, toClipboard});
        else
            session_.update(); // a click without a drag selects nothing
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            session_.finish(std::nullopt);
        } else if (event->key() == Qt::Key_Space && !session_.windowsOnly) {
            // Any drag in progress ends, and the cursor changes on every overlay because the
            // Session is shared.
            session_.windowMode = !session_.windowMode;
            session_.dragging = false;
            for (QWidget* overlay : session_.overlays)
                overlay->setCursor(session_.windowMode ? Qt::PointingHandCursor : Qt::CrossCursor);
            session_.update();
        }
    }

private:
    // Positions come in the toolkit's scaled units relative to this window
    // (and beyond it while a drag holds the pointer); the picture's pixels
    // are what the selection is made of.
    double scaleX() const { return width() > 0 ? double(source_.width()) / width() : 1.0; }
    // Both scales fall back to 1 for a zero-sized widget, which avoids dividing by zero.
    double scaleY() const { return height() > 0 ? double(source_.height()) / height() : 1.0; }

    void track(QMouseEvent* event)
    {
        const QPointF local = event->position();
        // With source_ at (1920,0), 3840 wide, on a 1920-unit widget, scaleX is 2, so local x
        // 100.4 becomes 1920 + lround(200.8) = 2121.
        session_.pointer = QPoint(source_.left() + int(std::lround(local.x() * scaleX())),
                                  source_.top() + int(std::lround(local.y() * scaleY())));
        session_.pointerKnown = true;
    }

    // Reverses track for a rectangle: each edge is mapped and rounded on its own, then the end is
    // moved back by one because QRect's corner is inclusive. For example, x 2000..2099 at left
    // 1920 and scale 2 gives left 40 and exclusive end 90, so right is 89.
    QRect toWidget(const QRect& picture) const
    {
        if (picture.isEmpty())
            return {};
        const QRect relative = picture.translated(-source_.topLeft());
        const QPoint topLeft(int(std::lround(relative.left() / scaleX())), int(std::lround(relative.top() / scaleY())));
        const QPoint end(int(std::lround((relative.left() + relative.width()) / scaleX())),
                         int(std::lround((relative.top() + relative.height()) / scaleY())));
        return QRect(topLeft, end - QPoint(1, 1));
    }

    Session& session_;
    const QRect source_;
};

} // namespace

std::optional<Selection> selectArea(const QImage& desktop, const QList<OverlayScreen>& screens,
                                    const QList<QRect>& windows, bool windowsOnly)
{
    Session session(desktop, screens, windows, windowsOnly);
    // Declared after session so they are destroyed first, since each one holds a reference to it.
    std::vector<std::unique_ptr<Overlay>> overlays;
    for (const OverlayScreen& screen : screens) {
        // Screens without a QScreen, or with an empty slice, get no overlay.
        if (!screen.screen || screen.source.isEmpty())
            continue;
        overlays.push_back(std::make_unique<Overlay>(session, screen));
        session.overlays.push_back(overlays.back().get());
    }
    if (overlays.empty())
        return std::nullopt;
    for (auto& overlay : overlays)
        overlay->present();

    // Keys reach us wherever the pointer is: on X, grab the keyboard once
    // the overlay under the pointer is on screen. (A Wayland compositor
    // gives the keyboard to the full-screen window of its own accord.)
    Overlay* focus = overlays.front().get();
    // On X the overlay whose geometry contains the cursor takes the keyboard; on Wayland the first
    // overlay stays the focus.
    if (!onWayland()) {
        const QPoint cursor = QCursor::pos();
        for (auto& overlay : overlays) {
            if (overlay->geometry().contains(cursor))
                focus = overlay.get();
        }
    }
    QWindow* handle = focus->windowHandle();
    // Runs events until the focus overlay is exposed; done lets a selection or Esc made during
    // this wait end it early.
    while (handle && !handle->isExposed() && !session.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!onWayland()) {
        focus->activateWindow();
        focus->grabKeyboard();
    }

    // A quit issued before exec would not stop a later exec, so exec runs only if nothing has
    // finished yet.
    if (!session.done)
        session.loop.exec();
    if (!onWayland())
        focus->releaseKeyboard();
    for (auto& overlay : overlays)
        overlay->hide();
    return session.result;
}

} // namespace capturetool
