/*
 * Gives each control a position in the window's content coordinates, however deeply its widget is
 * nested, and keeps it placed and readable as its containers change size. setBounds and setAnchors
 * record the control's margins to the right and bottom edges of its container. When a container is
 * resized, layoutChildren has each direct child Control follow those margins as its anchors say. A
 * change of size can refit the font: fitFont restores the base font and shrinks it a pixel at a
 * time while the text does not fit.
 */
#include "platform/Control.h"

#include "platform/Window.h"

#include <QApplication>
#include <QFontInfo>

#include <algorithm>

namespace platform {

QString keyText(const QKeyEvent& event)
{
    if (!event.text().isEmpty())
        return event.text();
    // Escape is reported as the character 27 even when the event carries no text.
    if (event.key() == Qt::Key_Escape)
        return QString(QChar(27));
    return {};
}

Window* Control::window() const
{
    for (QWidget* w = widget()->parentWidget(); w; w = w->parentWidget())
        if (auto* window = dynamic_cast<Window*>(w))
            return window;
    return nullptr;
}

QPoint Control::containerOffset() const
{
    QWidget* container = widget()->parentWidget();
    const Window* owner = window();
    if (!container || !owner || container == owner->content())
        return {};
    // For a widget inside a nested container placed at (10, 20) of the content, setBounds(64, 60,
    // ...) puts it at (54, 40) within that container.
    return container->mapTo(owner->content(), QPoint(0, 0));
}

int Control::Left() const
{
    return widget()->x() + containerOffset().x();
}

int Control::Top() const
{
    return widget()->y() + containerOffset().y();
}

void Control::setBounds(int left, int top, int width, int height)
{
    const QPoint offset = containerOffset();
    widget()->setGeometry(left - offset.x(), top - offset.y(), std::max(0, width), std::max(0, height));
    rememberMargins();
    fitFont();
}

void Control::setAnchors(const Anchors& anchors)
{
    anchors_ = anchors;
    rememberMargins();
}

void Control::setFontStyle(qreal pointSize, bool bold, bool underline)
{
    QFont font = QApplication::font();
    // A window's sizes are in points of one logical pixel each; a font of
    // that many points fits the controls laid out for it.
    fontPixels_ = pointSize > 0 ? qRound(pointSize) : 0;
    if (fontPixels_ > 0)
        font.setPixelSize(fontPixels_);
    font.setBold(bold);
    font.setUnderline(underline);
    widget()->setFont(font);
    fitFont();
}

void Control::setFontShrinksToFit(int smallestPixels)
{
    smallestFitPixels_ = std::max(0, smallestPixels);
    fitFont();
}

void Control::fitFont()
{
    if (smallestFitPixels_ == 0)
        return;
    // Desktops set larger system fonts than the fixed rooms were laid out
    // for; a smaller font keeps such a text whole.
    const QFont style = widget()->font();
    QFont font = QApplication::font();
    // Starting again from the base font lets a control that has grown get its full font size back.
    if (fontPixels_ > 0)
        font.setPixelSize(fontPixels_);
    font.setBold(style.bold());
    font.setUnderline(style.underline());
    widget()->setFont(font);
    fontShrunk_ = !textFits();
    // The loop starts one pixel below the font's real size and stops at the first size that fits
    // or at smallestFitPixels_. From 14 with a floor of 9 it tries 13, 12 and so on, and keeps 9
    // if nothing fits.
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels >= smallestFitPixels_ && !textFits(); --pixels) {
        font.setPixelSize(pixels);
        widget()->setFont(font);
    }
}

void Control::rememberMargins()
{
    const QWidget* container = widget()->parentWidget();
    if (!container)
        return;
    const QRect g = widget()->geometry();
    rightMargin_ = container->width() - (g.x() + g.width());
    bottomMargin_ = container->height() - (g.y() + g.height());
}

void Control::followContainer(const QSize& size)
{
    const QRect g = widget()->geometry();
    int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    // With both left and right anchors the width stretches; with right only the control moves. A
    // container 400 wide, a right margin of 20 and a width of 100 give x = 280.
    if (anchors_.right) {
        if (anchors_.left)
            w = size.width() - x - rightMargin_;
        else
            x = size.width() - rightMargin_ - w;
    }
    if (anchors_.bottom) {
        if (anchors_.top)
            h = size.height() - y - bottomMargin_;
        else
            y = size.height() - bottomMargin_ - h;
    }
    widget()->setGeometry(x, y, std::max(0, w), std::max(0, h));
    if (QSize(w, h) != g.size())
        fitFont();
}

void Control::layoutChildren(QWidget* container)
{
    for (QObject* child : container->children())
        if (auto* control = dynamic_cast<Control*>(child))
            control->followContainer(container->size());
}

} // namespace platform
