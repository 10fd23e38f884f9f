#pragma once

#include "platform/Runtime.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

class Window;

// A key press as the handlers get it: its text; Esc is "\x1b" even where the
// platform gives it no text.
QString keyText(const QKeyEvent& event);

// Which edges of its container a control keeps its distance to when the
// container is resized.
struct Anchors {
    bool left = true;
    bool top = true;
    bool right = false;
    bool bottom = false;
};

// What every visual control of a window has: a name, a place in window
// coordinates (points from the top-left corner of the window's content area,
// also for a control that lies inside another one), anchors and a tab index.
class Control {
public:
    virtual ~Control() = default;

    virtual QWidget* widget() = 0;
    const QWidget* widget() const { return const_cast<Control*>(this)->widget(); }

    const QString& name() const { return name_; }
    // The window the control belongs to, or null before it is added to one.
    Window* window() const;

    int Left() const;
    int Top() const;
    int Width() const { return widget()->width(); }
    int Height() const { return widget()->height(); }
    void setLeft(int left) { setBounds(left, Top(), Width(), Height()); }
    void setTop(int top) { setBounds(Left(), top, Width(), Height()); }
    void setWidth(int width) { setBounds(Left(), Top(), width, Height()); }
    void setHeight(int height) { setBounds(Left(), Top(), Width(), height); }
    void setBounds(int left, int top, int width, int height);

    const Anchors& anchors() const { return anchors_; }
    void setAnchors(const Anchors& anchors);

    // Shown unless hidden itself (a control of a window not on screen yet is
    // still "visible" in this sense).
    bool Visible() const { return !widget()->isHidden(); }

    int TabIndex() const { return tabIndex_; }
    void setTabIndex(int index) { tabIndex_ = index; }

    // The system font at `pointSize` (0: the system's size), bold and underlined
    // as asked.
    void setFontStyle(qreal pointSize, bool bold = false, bool underline = false);

    // Keeps the control's text whole in a room of fixed size: whenever its
    // text, font style or size changes, it gets the largest font, from the
    // size its font style asks for down to `smallestPixels`, at which the
    // text fits (the smallest when none does). 0 turns this off.
    void setFontShrinksToFit(int smallestPixels = SmallestReadableFontPixels);
    // The smallest font that still reads well beside the system's.
    static constexpr int SmallestReadableFontPixels = 9;
    // Whether the text did not fit at the font style's size.
    bool FontShrunk() const { return fontShrunk_; }

    // Puts the controls inside `container` where their anchors say.
    static void layoutChildren(QWidget* container);

protected:
    // Raises the control's opening event; the window calls it once.
    virtual void raiseOpening() = 0;
    // Whether the control's text shows whole with its present font.
    virtual bool textFits() const { return true; }
    // Whether a line of text in the present font stands whole in the
    // control's height; the text is drawn centred and the control clips it.
    bool lineFits() const { return widget()->fontMetrics().height() <= widget()->height(); }
    // Chooses the font the text fits with, when the control asks for that.
    void fitFont();

private:
    friend class Window;
    void rememberMargins();
    void followContainer(const QSize& size);
    QPoint containerOffset() const;

    QString name_;
    Anchors anchors_;
    int rightMargin_ = 0;
    int bottomMargin_ = 0;
    int tabIndex_ = -1;
    int fontPixels_ = 0; // of the font style; 0: the system's size
    int smallestFitPixels_ = 0;
    bool fontShrunk_ = false;
};

// The events every control can raise, typed by the control that raises them.
// Handlers are attached by assigning to the members. Events from user input
// reach them through the dispatch boundary.
template <class Self, class QtBase>
class ControlOf : public QtBase, public Control {
public:
    explicit ControlOf(QWidget* parent) : QtBase(parent) { QWidget::setMouseTracking(true); }

    QWidget* widget() override { return this; }

    std::function<void(Self&)> Opening;
    // Returns whether the press is claimed; an unclaimed press goes on to the
    // toolkit's own handling.
    std::function<bool(Self&, int x, int y)> MouseDown;
    std::function<void(Self&)> MouseEnter;
    std::function<void(Self&)> MouseExit;
    std::function<void(Self&, int x, int y)> MouseMove;
    // Receives the key as text; returns whether the key is claimed.
    std::function<bool(Self&, const QString& key)> KeyDown;

protected:
    Self& self() { return static_cast<Self&>(*this); }

    void raiseOpening() override
    {
        if (Opening)
            Opening(self());
    }

    void enterEvent(QEnterEvent* event) override
    {
        QtBase::enterEvent(event);
        if (MouseEnter)
            dispatch([this] { MouseEnter(self()); });
    }

    void leaveEvent(QEvent* event) override
    {
        QtBase::leaveEvent(event);
        if (MouseExit)
            dispatch([this] { MouseExit(self()); });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        bool claimed = false;
        if (MouseDown) {
            const QPoint at = event->position().toPoint();
            dispatch([&] { claimed = MouseDown(self(), at.x(), at.y()); });
        }
        if (claimed)
            event->accept();
        else
            QtBase::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (MouseMove) {
            const QPoint at = event->position().toPoint();
            dispatch([&] { MouseMove(self(), at.x(), at.y()); });
        }
        QtBase::mouseMoveEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        bool claimed = false;
        if (KeyDown) {
            const QString key = keyText(*event);
            dispatch([&] { claimed = KeyDown(self(), key); });
        }
        if (claimed)
            event->accept();
        else
            QtBase::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QtBase::resizeEvent(event);
        layoutChildren(this);
    }
};

} // namespace platform
