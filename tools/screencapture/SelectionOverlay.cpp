#include "SelectionOverlay.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

namespace capturetool {

namespace {

// The state the overlays of all screens share.
class Session {
public:
    Session(const QImage& desktop, const QList<QRect>& windows, bool windowsOnly)
        : desktop(desktop), windows(windows), windowsOnly(windowsOnly), windowMode(windowsOnly)
    {
    }

    const QImage& desktop;
    const QList<QRect>& windows;
    const bool windowsOnly;
    bool windowMode;
    bool dragging = false;
    QPoint anchor;
    QPoint pointer;
    std::optional<Selection> result;
    bool done = false;
    QEventLoop loop;
    std::vector<QWidget*> overlays;

    // The rectangle being dragged, or the window (else the screen) under the
    // pointer.
    QRect highlighted() const
    {
        if (!windowMode) {
            if (!dragging)
                return {};
            return QRect(QPoint(qMin(anchor.x(), pointer.x()), qMin(anchor.y(), pointer.y())),
                         QSize(qAbs(pointer.x() - anchor.x()), qAbs(pointer.y() - anchor.y())));
        }
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (it->contains(pointer))
                return *it;
        }
        if (QScreen* screen = QGuiApplication::screenAt(pointer))
            return screen->geometry();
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
    Overlay(Session& session, QScreen* screen) : session_(session)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                       | Qt::X11BypassWindowManagerHint);
        setWindowTitle(QStringLiteral("Capture selection"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setGeometry(screen->geometry());
        setCursor(session.windowMode ? Qt::PointingHandCursor : Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPoint origin = geometry().topLeft();
        painter.drawImage(QPoint(0, 0), session_.desktop, rect().translated(origin));
        const QRect selected = session_.highlighted().translated(-origin);
        const QRegion shade = QRegion(rect()).subtracted(selected);
        for (const QRect& part : shade)
            painter.fillRect(part, QColor(0, 0, 0, 110));
        if (!selected.isEmpty()) {
            painter.setPen(QPen(QColor(255, 255, 255), 1));
            painter.drawRect(selected.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        session_.pointer = event->globalPosition().toPoint();
        if (!session_.windowMode) {
            session_.dragging = true;
            session_.anchor = session_.pointer;
        }
        session_.update();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        session_.pointer = event->globalPosition().toPoint();
        session_.update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        session_.pointer = event->globalPosition().toPoint();
        const bool toClipboard = event->modifiers() & Qt::ControlModifier;
        if (session_.windowMode) {
            const QRect window = session_.highlighted();
            if (!window.isEmpty())
                session_.finish(Selection{window, toClipboard});
            return;
        }
        const QRect area = session_.highlighted();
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
            session_.windowMode = !session_.windowMode;
            session_.dragging = false;
            for (QWidget* overlay : session_.overlays)
                overlay->setCursor(session_.windowMode ? Qt::PointingHandCursor : Qt::CrossCursor);
            session_.update();
        }
    }

private:
    Session& session_;
};

} // namespace

std::optional<Selection> selectArea(const QImage& desktop, const QList<QRect>& windows, bool windowsOnly)
{
    Session session(desktop, windows, windowsOnly);
    session.pointer = QCursor::pos();
    std::vector<std::unique_ptr<Overlay>> overlays;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = primary ? primary->virtualSiblings() : QList<QScreen*>();
    for (QScreen* screen : screens) {
        overlays.push_back(std::make_unique<Overlay>(session, screen));
        session.overlays.push_back(overlays.back().get());
    }
    if (overlays.empty())
        return std::nullopt;
    for (auto& overlay : overlays)
        overlay->show();

    // Keys reach us wherever the pointer is: grab the keyboard once the
    // overlay under the pointer is on screen.
    Overlay* focus = overlays.front().get();
    for (auto& overlay : overlays) {
        if (overlay->geometry().contains(session.pointer))
            focus = overlay.get();
    }
    QWindow* handle = focus->windowHandle();
    while (handle && !handle->isExposed() && !session.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    focus->activateWindow();
    focus->grabKeyboard();

    if (!session.done)
        session.loop.exec();
    focus->releaseKeyboard();
    for (auto& overlay : overlays)
        overlay->hide();
    return session.result;
}

} // namespace capturetool
