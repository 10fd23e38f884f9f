#include "platform/Controls.h"

#include <QPaintEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(role, color);
    widget->setPalette(p);
}

} // namespace

QString shownPart(const QString& text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    // Whether a character ends at `most` depends on what comes before it and
    // on the one character after it only.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.left(most + 1));
    characters.setPosition(most);
    const qsizetype cut = characters.isAtBoundary() ? most : std::max<qsizetype>(0, characters.toPreviousBoundary());
    return text.left(cut) + QChar(0x2026);
}

// ---- Label

Label::Label(QWidget* parent) : ControlOf(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

QColor Label::TextColor() const
{
    return palette().color(QPalette::WindowText);
}

void Label::setTextColor(const QColor& color)
{
    setPaletteColor(this, QPalette::WindowText, color);
}

void Label::setReadableTextColor(const QColor& color)
{
    const bool hueless = color.toHsl().hslSaturation() == 0;
    // The window's colours, not a text colour this label was given before.
    const QPalette window = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette p = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor ground = window.color(group, QPalette::Window);
        QColor ink = color;
        if (Contrast(color, ground) < ReadableContrast)
            ink = hueless ? window.color(group, QPalette::WindowText) : ReadableShade(color, ground);
        p.setColor(group, QPalette::WindowText, ink);
    }
    setPalette(p);
}

void Label::setMultiline(bool multiline)
{
    setWordWrap(multiline);
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | (multiline ? Qt::AlignTop : Qt::AlignVCenter));
}

void Label::setCentered(bool centered)
{
    setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | (alignment() & Qt::AlignVertical_Mask));
}

bool Label::textFits() const
{
    const QRect room = contentsRect();
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = fontMetrics().boundingRect(room, flags, text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// ---- PushButton

PushButton::PushButton(QWidget* parent) : ControlOf(parent)
{
    setAutoDefault(false);
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (Pressed)
            dispatch([this] { Pressed(*this); });
    });
}

bool PushButton::textFits() const
{
    // The caption inside the button's frame; the style's padding beside it
    // gives way first.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return fontMetrics().boundingRect(text()).width() + 2 * frame <= width() && lineFits();
}

// ---- CheckBox

CheckBox::CheckBox(QWidget* parent) : ControlOf(parent)
{
    // clicked comes from the user only (mouse or keyboard), never from setChecked.
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        if (ValueChanged)
            dispatch([this] { ValueChanged(*this); });
    });
}

void CheckBox::setValue(bool value)
{
    if (value == isChecked())
        return;
    {
        const QSignalBlocker quiet(this);
        setChecked(value);
    }
    if (ValueChanged)
        ValueChanged(*this);
}

// ---- PopupMenu

PopupMenu::PopupMenu(QWidget* parent) : ControlOf(parent)
{
    // activated comes from the user only.
    QObject::connect(this, &QComboBox::activated, this, [this](int row) {
        if (row == selected_)
            return;
        selected_ = row;
        if (SelectionChanged)
            dispatch([this, row] { SelectionChanged(*this, rowAt(row)); });
    });
}

void PopupMenu::AddRow(const QString& text)
{
    const QSignalBlocker quiet(this);
    addItem(text);
    lastAdded_ = count() - 1;
    // The combo box selects the first row it gets; a pop-up menu does not.
    display(selected_);
    fitFont();
}

void PopupMenu::setSelectedRowIndex(int row)
{
    if (row < -1 || row >= count() || row == selected_)
        return;
    selected_ = row;
    display(row);
    if (SelectionChanged)
        SelectionChanged(*this, rowAt(row));
}

bool PopupMenu::textFits() const
{
    // The width the menu asks for its widest row, as it measures it itself.
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, fontMetrics().boundingRect(itemText(row)).width());
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize needed =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, fontMetrics().height()), this);
    return needed.width() <= width() && lineFits();
}

void PopupMenu::display(int row)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(row);
}

// ---- TextArea

TextArea::TextArea(QWidget* parent) : ControlOf(parent)
{
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    viewport()->setMouseTracking(true);
}

QColor TextArea::TextColor() const
{
    return palette().color(QPalette::Text);
}

void TextArea::setTextColor(const QColor& color)
{
    setPaletteColor(this, QPalette::Text, color);
}

QColor TextArea::BackgroundColor() const
{
    return palette().color(QPalette::Base);
}

void TextArea::setBackgroundColor(const QColor& color)
{
    setPaletteColor(this, QPalette::Base, color);
}

// ---- Canvas

Canvas::Canvas(QWidget* parent) : ControlOf(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const PictureRef& picture)
{
    backdrop_ = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    if (backdrop_ && !backdrop_->isNull())
        g.drawImage(0, 0, *backdrop_);
    if (Paint)
        dispatch([&] { Paint(*this, g); });
}

// ---- Rectangle

Rectangle::Rectangle(QWidget* parent) : ControlOf(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Rectangle::setBorderColor(const QColor& color)
{
    border_ = color;
    update();
}

void Rectangle::setFillColor(const QColor& color)
{
    fill_ = color;
    update();
}

void Rectangle::setBorderThickness(qreal thickness)
{
    thickness_ = thickness;
    update();
}

void Rectangle::setCornerSize(qreal size)
{
    corner_ = size;
    update();
}

void Rectangle::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal inset = thickness_ / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    g.setPen(thickness_ > 0 ? QPen(border_, thickness_) : QPen(Qt::NoPen));
    g.setBrush(fill_);
    g.drawRoundedRect(box, corner_ / 2, corner_ / 2);
}

// ---- Separator

Separator::Separator(QWidget* parent) : ControlOf(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
}

// ---- ProgressWheel

ProgressWheel::ProgressWheel(QWidget* parent) : ControlOf(parent)
{
    setFocusPolicy(Qt::NoFocus);
    spin_.setInterval(80);
    QObject::connect(&spin_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min(width(), height()) / 2.0;
    g.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < 12; ++spoke) {
        QColor c = ink;
        c.setAlphaF(0.15 + 0.85 * ((spoke - step_ + 12) % 12) / 11.0);
        g.setPen(QPen(c, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        g.rotate(30);
    }
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    ControlOf::showEvent(event);
    spin_.start();
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    ControlOf::hideEvent(event);
    spin_.stop();
}

// ---- Timer

Timer::Timer(QObject* parent) : QObject(parent)
{
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

void Timer::setPeriod(int milliseconds)
{
    period_ = milliseconds;
    if (timer_.isActive())
        timer_.setInterval(period_);
}

void Timer::setRunMode(RunModes mode)
{
    mode_ = mode;
    restart();
}

void Timer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    restart();
}

void Timer::restart()
{
    timer_.stop();
    if (!enabled_ || mode_ == RunModes::Off)
        return;
    timer_.setSingleShot(mode_ == RunModes::Single);
    timer_.start(period_);
}

void Timer::fire()
{
    if (mode_ == RunModes::Single)
        mode_ = RunModes::Off;
    if (Action)
        dispatch([this] { Action(*this); });
}

} // namespace platform
