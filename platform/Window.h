#pragma once

#include "platform/Control.h"
#include "platform/Controls.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <type_traits>
#include <vector>

class QMenuBar;
class QPainter;

namespace platform {

class MenuBar;

// A window of the toolkit. A subclass builds its controls in its constructor,
// in creation order, with add(); the single-instance accessor then opens it:
// each control's Opening is raised, in creation order, before the window's.
// Controls are placed in window coordinates: points from the top-left corner
// of the content area, below the application's menu bar where the platform
// shows it inside windows.
class Window : public QWidget {
    Q_OBJECT

public:
    Window();
    ~Window() override;

    QString Title() const { return windowTitle(); }
    void setTitle(const QString& title) { setWindowTitle(title); }

    // The content area's size, without the menu bar.
    int Width() const;
    int Height() const;
    void setContentSize(int width, int height);
    void setMinimumContentSize(int width, int height);
    void setMaximumContentSize(int width, int height);
    bool Resizable() const { return resizable_; }
    void setResizable(bool resizable);
    void setTitleBarButtons(bool close, bool minimise, bool maximise);
    // Placed in the middle of the main screen when first shown.
    void setCentered(bool centered) { centered_ = centered; }

    // Drawn at the content area's top-left corner, beneath the Paint event.
    const PictureRef& Backdrop() const { return backdrop_; }
    void setBackdrop(const PictureRef& picture);
    void setBackdrop(const QImage& picture) { setBackdrop(std::make_shared<const QImage>(picture)); }

    // Keeps the window's frame in the application's preferences under `name`
    // and gives a later window that sets the same name that frame back.
    bool setFrameAutosaveName(const QString& name);

    // Makes the window visible and brings it to the front. A closed window
    // stays closed.
    void Show();
    // Closes the window: its Closing event runs inside this call.
    void Close();
    bool isClosed() const { return closed_; }

    // Raises the opening events once; the single-instance accessor calls it.
    void open();

    // The content area: the parent of the controls.
    QWidget* content() const { return content_; }
    // The menu bar shown in this window, if the platform shows one there.
    QMenuBar* menuBarWidget() const { return menuBar_; }

    // Creates a control of kind C under `name`, inside `parent` or directly
    // on the window.
    template <class C>
    C* add(const QString& name, Control* parent = nullptr)
    {
        if constexpr (std::is_base_of_v<Timer, C>) {
            auto* timer = new C(this);
            timer->name_ = name;
            timer->setObjectName(name);
            timers_.push_back(timer);
            return timer;
        } else {
            auto* control = new C(parent ? parent->widget() : content_);
            control->name_ = name;
            control->setObjectName(name);
            control->rememberMargins();
            controls_.push_back(control);
            return control;
        }
    }

    // The control of kind C named `name`, or null.
    template <class C>
    C* control(const QString& name) const
    {
        if constexpr (std::is_base_of_v<Timer, C>) {
            for (Timer* timer : timers_)
                if (timer->name() == name)
                    return static_cast<C*>(timer);
        } else {
            for (Control* control : controls_)
                if (control->name() == name)
                    return dynamic_cast<C*>(control);
        }
        return nullptr;
    }

    // The window's own events.
    virtual void Event_Opening() {}
    virtual void Event_Closing() {}
    // `g` paints the content area over the backdrop and beneath the controls.
    virtual void Event_Paint(QPainter& /*g*/, const QRegion& /*areas*/) {}
    // Receives the key as text; returns whether the key is claimed.
    virtual bool Event_KeyDown(const QString& /*key*/) { return false; }
    virtual void Event_MenuBarSelected() {}

signals:
    // The window has closed; it is deleted soon after.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class Content;
    friend class Content;

    void arrange();
    void applySizeLimits();
    void runClosing();
    void saveFrame();
    bool pressDefaultButton();

    QWidget* content_;
    QMenuBar* menuBar_ = nullptr;
    std::vector<Control*> controls_;
    std::vector<Timer*> timers_;
    PictureRef backdrop_;
    QSize minimum_{0, 0};
    QSize maximum_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QString autosaveName_;
    bool resizable_ = true;
    bool centered_ = false;
    bool frameRestored_ = false;
    bool opened_ = false;
    bool closed_ = false;
};

// The single instance of window class W: the open one, or a new one that is
// built and opened first. The instance is not kept alive by this: once it is
// closed, the next call builds a new one.
template <class W>
W& singleInstance()
{
    static QPointer<W> current;
    if (!current || current->isClosed()) {
        W* window = new W();
        current = window;
        window->open();
    }
    return *current;
}

} // namespace platform
