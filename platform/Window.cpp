/*
 * Window is a top-level widget that stacks an optional in-window menu bar over a Content widget;
 * Content parents every control and paints the backdrop and then the Paint event. Sizes and limits
 * are given for the content area, and the menu bar's height is added to them for the widget. The
 * frame is kept in the preferences under the autosave name on moves and resizes from the window
 * system and before closing. open() sets the tab order and raises the Opening events once, and
 * then shows the window. Close() and closeEvent() both save the frame, set closed_, run Closing
 * and emit closed().
 */
#include "platform/Window.h"

#include "platform/MenuBar.h"
#include "platform/Preferences.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {

// An event the toolkit raises from its own code (the opening events): an
// exception ends that handler only and goes to the application's
// unhandled-exception event; a quit request goes on up.
template <class F>
void raiseOwnEvent(F&& handler)
{
    try {
        handler();
    } catch (const QuitRequest&) {
        throw;
    } catch (...) {
        // With no current application the exception is dropped.
        if (Application* app = Application::current())
            app->Event_UnhandledException(std::current_exception());
    }
}

// For example, the name "Main" gives the key "WindowFrames/Main", one key per autosave name.
QString frameKey(const QString& name)
{
    return QStringLiteral("WindowFrames/") + name;
}

} // namespace

class Window::Content final : public QWidget {
public:
    explicit Content(Window* window) : QWidget(window), window_(window) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter g(this);
        // The backdrop is drawn unscaled at the content's origin, then Event_Paint draws over it,
        // and the child controls paint after both; a null or empty picture is skipped.
        if (window_->backdrop_ && !window_->backdrop_->isNull())
            g.drawImage(0, 0, *window_->backdrop_);
        const QRegion areas = event->region();
        dispatch([&] { window_->Event_Paint(g, areas); });
    }

    void resizeEvent(QResizeEvent*) override { Control::layoutChildren(this); }

private:
    Window* window_;
};

Window::Window() : QWidget(nullptr, Qt::Window), content_(new Content(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
#ifndef Q_OS_MACOS
    // The bar widget is not native so that it stays inside the window and takes its height;
    // without a shown MenuBar, menuBar_ stays null and the bar height is 0.
    if (MenuBar* bar = MenuBar::shown()) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        bar->attach(menuBar_, [this] { dispatch([this] { Event_MenuBarSelected(); }); });
    }
#else
    // No bar widget is made here, so menuBar_ stays null and content fills the window.
    MenuBar::shown();
#endif
    arrange();
}

Window::~Window() = default;

int Window::Width() const
{
    return content_->width();
}

int Window::Height() const
{
    return content_->height();
}

static int menuBarHeight(const QMenuBar* bar)
{
    return bar ? bar->sizeHint().height() : 0;
}

void Window::setContentSize(int width, int height)
{
    // The old limits are lifted first, or a fixed or maximum size would clamp the resize; e.g.
    // 400×300 with a 24-pixel bar resizes to 400×324.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(width, height + menuBarHeight(menuBar_));
    arrange();
    applySizeLimits();
}

void Window::setMinimumContentSize(int width, int height)
{
    minimum_ = {width, height};
    applySizeLimits();
}

void Window::setMaximumContentSize(int width, int height)
{
    maximum_ = {width, height};
    applySizeLimits();
}

void Window::setResizable(bool resizable)
{
    resizable_ = resizable;
    applySizeLimits();
}

void Window::applySizeLimits()
{
    const int bar = menuBarHeight(menuBar_);
    if (!resizable_) {
        // A window that is not resizable is pinned at its current size, and minimum_ and maximum_
        // are ignored.
        setFixedSize(size());
        return;
    }
    setMinimumSize(minimum_.width(), minimum_.height() + bar);
    // maximum_ starts at QWIDGETSIZE_MAX, and adding the bar would go past it, so both sides are
    // clamped.
    setMaximumSize(std::min(maximum_.width(), QWIDGETSIZE_MAX),
                   std::min(maximum_.height() + bar, QWIDGETSIZE_MAX));
}

void Window::setTitleBarButtons(bool close, bool minimise, bool maximise)
{
    // CustomizeWindowHint makes only the buttons asked for appear; the title is always kept.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (close)
        flags |= Qt::WindowCloseButtonHint;
    if (minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    if (maximise)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

void Window::setBackdrop(const PictureRef& picture)
{
    backdrop_ = picture;
    content_->update();
}

bool Window::setFrameAutosaveName(const QString& name)
{
    autosaveName_ = name;
    // Returns false only for an empty name; a name with no kept frame still returns true.
    if (name.isEmpty())
        return false;
    // A damaged file gives no frame, as it gives no setting.
    const std::unique_ptr<PreferencesFile> preferences = openPreferences(BundleIdentifier, PreferencesAccess::Read);
    const QByteArray frame = preferences && !preferences->damaged() ? preferences->value(frameKey(name)).toByteArray()
                                                                     : QByteArray();
    if (!frame.isEmpty() && restoreGeometry(frame)) {
        // This stops open() from centring the window over the restored place.
        frameRestored_ = true;
        if (!resizable_)
            setFixedSize(size());
    }
    return true;
}

void Window::saveFrame()
{
    // Nothing is kept without a name, or while the window is hidden, as it is before open().
    if (autosaveName_.isEmpty() || !isVisible())
        return;
    const std::unique_ptr<PreferencesFile> preferences = openPreferences(BundleIdentifier, PreferencesAccess::Write);
    // The frame is no setting: a damaged file is left as it is until the user
    // changes a setting, and a frame already kept is not written again.
    if (!preferences || preferences->status() != QSettings::NoError || preferences->damaged())
        return;
    const QByteArray frame = saveGeometry();
    // The same bytes are not written again.
    if (preferences->value(frameKey(autosaveName_)).toByteArray() != frame)
        preferences->setValue(frameKey(autosaveName_), frame);
}

void Window::Show()
{
    if (closed_)
        return;
    // Only the minimised bit is cleared, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Window::Close()
{
    if (closed_)
        return;
    saveFrame();
    closed_ = true;
    // Finish's destructor runs when Close() returns, even when Event_Closing throws, so closed()
    // is emitted and the widget closes either way; closeEvent then finds closed_ set and repeats
    // nothing, and WA_DeleteOnClose deletes the window.
    struct Finish {
        Window* window;
        ~Finish()
        {
            emit window->closed();
            window->QWidget::close();
        }
    } finish{this};
    Event_Closing();
}

void Window::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar or from elsewhere comes here; the event is always accepted, so
    // Event_Closing cannot keep the window open.
    if (!closed_) {
        saveFrame();
        closed_ = true;
        dispatch([this] { Event_Closing(); });
        emit closed();
    }
    event->accept();
}

void Window::open()
{
    if (opened_)
        return;
    opened_ = true;

    std::vector<Control*> tabbed;
    // Only controls with a TabIndex of 0 or more that take tab focus join the chain.
    std::copy_if(controls_.begin(), controls_.end(), std::back_inserter(tabbed), [](Control* c) {
        return c->TabIndex() >= 0 && (c->widget()->focusPolicy() & Qt::TabFocus);
    });
    // The stable sort keeps creation order for equal indices: A(2), B(0), C(2) give B, A, C.
    std::stable_sort(tabbed.begin(), tabbed.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    for (size_t i = 1; i < tabbed.size(); ++i)
        QWidget::setTabOrder(tabbed[i - 1]->widget(), tabbed[i]->widget());

    // Each control runs in its own raiseOwnEvent, so one that throws does not stop the rest.
    for (Control* control : controls_)
        raiseOwnEvent([control] { control->raiseOpening(); });
    raiseOwnEvent([this] { Event_Opening(); });

    // An Opening handler may have closed the window; then it is not shown.
    if (closed_)
        return;
    if (centered_ && !frameRestored_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size());
            // For example, 400×300 on an available area of 1920×1040 at the origin is moved to
            // (760, 370).
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
}

void Window::keyPressEvent(QKeyEvent* event)
{
    bool claimed = false;
    const QString key = keyText(*event);
    // The window's handler comes first; Return or Enter then presses the default button, and only
    // otherwise does the widget handle the key.
    dispatch([&] { claimed = Event_KeyDown(key); });
    if (claimed) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && pressDefaultButton()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Window::pressDefaultButton()
{
    if (closed_)
        return false;
    // The first default, visible and enabled PushButton in creation order is pressed.
    for (Control* control : controls_) {
        auto* button = dynamic_cast<PushButton*>(control);
        if (button && button->isDefault() && button->isVisibleTo(this) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void Window::arrange()
{
    const int bar = menuBarHeight(menuBar_);
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), bar);
    // std::max keeps the content's height from going negative when the window is shorter than the
    // bar.
    content_->setGeometry(0, bar, width(), std::max(0, height() - bar));
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
    // Only resizes from the window system are kept, so resizes by this code, such as
    // setContentSize(), write nothing.
    if (event->spontaneous())
        saveFrame();
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (event->spontaneous())
        saveFrame();
}

} // namespace platform
