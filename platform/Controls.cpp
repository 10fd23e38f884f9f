#include "platform/Controls.h"

#include <QMimeData>
#include <QPaintEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// A block that goes on with the line of the block before it.
constexpr int ContinuedLine = 1;

// Where a line ends: a block ends there as QTextDocument sees it, or a line
// of the block.
bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Characters that take no room on a line, so that any number of them stays on one.
bool isIdle(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Separator_Space:
        return true;
    default:
        return false;
    }
}

// Where the pieces of `line` end, the last one excepted, when each piece is to
// be a block that is cheap to lay out (see TextArea). A piece ends where a
// line may break, else between two characters, else (inside one character
// too long to lay out at once) between two code points.
QList<qsizetype> pieceEnds(QStringView line)
{
    // A piece cut at a block's limits holds more than the one character that
    // follows it, so it never ends where it starts.
    static_assert(TextArea::MostCharacterUnits < TextArea::MostBlockIdleUnits
                  && TextArea::MostCharacterUnits < TextArea::MostBlockUnits);
    QList<qsizetype> ends;
    // No shorter line can reach any of the limits.
    if (line.size() <= TextArea::MostCharacterUnits)
        return ends;
    // The characters are found a window at a time: what the boundaries are
    // may take long to find in one long run of some scripts. A window reaches
    // past anywhere the piece that starts in it may end.
    constexpr qsizetype WindowUnits = TextArea::MostBlockUnits + TextArea::MostCharacterUnits + 1;
    std::optional<QTextBoundaryFinder> characters;
    qsizetype windowStart = 0;
    qsizetype windowEnd = 0;
    const auto seek = [&](qsizetype at) {
        if (!characters || at < windowStart
            || (windowEnd < line.size() && at + TextArea::MostCharacterUnits + 1 > windowEnd)) {
            windowStart = at;
            windowEnd = std::min(line.size(), at + WindowUnits);
            characters.emplace(QTextBoundaryFinder::Grapheme, line.data() + windowStart, windowEnd - windowStart);
        }
        characters->setPosition(at - windowStart);
    };
    qsizetype start = 0;
    qsizetype idleRun = 0;
    qsizetype idleUnits = 0;
    const auto endPiece = [&](qsizetype at) {
        ends << at;
        start = at;
        idleRun = idleUnits = 0;
    };
    for (qsizetype from = 0; from < line.size();) {
        seek(from);
        const qsizetype to = windowStart + characters->toNextBoundary();
        if (to - from > TextArea::MostCharacterUnits) {
            // One character too long to lay out at once, in pieces of its own.
            if (from > start)
                endPiece(from);
            while (to - start > TextArea::MostCharacterUnits) {
                qsizetype at = start + TextArea::MostCharacterUnits;
                if (line[at].isLowSurrogate() && line[at - 1].isHighSurrogate())
                    --at;
                endPiece(at);
            }
            from = to;
            continue;
        }
        for (qsizetype i = from; i < to;) {
            char32_t c = line[i].unicode();
            qsizetype units = 1;
            if (line[i].isHighSurrogate() && i + 1 < to && line[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(line[i], line[i + 1]);
                units = 2;
            }
            if (!isIdle(c))
                idleRun = 0;
            else if ((idleRun += units) > TextArea::FreeIdleRun)
                idleUnits += units;
            i += units;
        }
        if (to - start > TextArea::MostBlockUnits || idleUnits > TextArea::MostBlockIdleUnits) {
            // This character starts the next piece, or a word that ends in
            // the second half of this one does. The breaks are found in the
            // piece alone and looked for on this side of its half only.
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.data() + start, from - start + 1);
            const qsizetype half = start + (from - start) / 2;
            qsizetype at = from;
            while (at > half) {
                breaks.setPosition(at - start);
                if (breaks.isAtBoundary())
                    break;
                --at;
            }
            endPiece(at > half ? at : from);
            from = start;
            continue;
        }
        from = to;
    }
    return ends;
}

struct ShownCopy {
    QString text;
    QList<int> continued; // numbers of the blocks that go on with a line
};

// `text` as blocks that are each cheap to lay out: lines longer than a block
// in several, and lines beyond MostBlocks several to a block, parted by line
// separators.
ShownCopy shownCopy(const QString& text)
{
    qsizetype lines = 1;
    for (const QChar c : text)
        lines += isLineEnd(c) ? 1 : 0;
    const qsizetype linesPerBlock = (lines + TextArea::MostBlocks - 1) / TextArea::MostBlocks;

    ShownCopy copy;
    copy.text.reserve(text.size() + text.size() / TextArea::MostBlockIdleUnits + 1);
    int block = 0;
    qsizetype blockUnits = 0;
    qsizetype blockLines = 0;
    for (qsizetype from = 0;;) {
        qsizetype to = from;
        while (to < text.size() && !isLineEnd(text[to]))
            ++to;
        const QStringView line = QStringView(text).mid(from, to - from);
        if (blockLines > 0) {
            if (blockLines < linesPerBlock && blockUnits + 1 + line.size() <= TextArea::MostBlockUnits) {
                copy.text += QChar(QChar::LineSeparator);
                ++blockUnits;
            } else {
                copy.text += u'\n';
                ++block;
                blockUnits = blockLines = 0;
            }
        }
        qsizetype pieceStart = 0;
        for (const qsizetype end : pieceEnds(line)) {
            copy.text += line.mid(pieceStart, end - pieceStart);
            copy.text += u'\n';
            copy.continued << ++block;
            pieceStart = end;
            blockUnits = blockLines = 0;
        }
        copy.text += line.mid(pieceStart);
        blockUnits += line.size() - pieceStart;
        ++blockLines;
        if (to == text.size())
            break;
        from = to + (text[to] == u'\r' && to + 1 < text.size() && text[to + 1] == u'\n' ? 2 : 1);
    }
    return copy;
}

} // namespace

TextArea::TextArea(QWidget* parent) : ControlOf(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    viewport()->setMouseTracking(true);
}

QString TextArea::Text() const
{
    // The document is modified by the user's edits only.
    return document()->isModified() ? shownText(0, document()->characterCount() - 1) : text_;
}

void TextArea::setText(const QString& text)
{
    const ShownCopy copy = shownCopy(text);
    setPlainText(copy.text);
    for (const int block : copy.continued)
        document()->findBlockByNumber(block).setUserState(ContinuedLine);
    document()->setModified(false);
    text_ = text;
}

QString TextArea::shownText(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && block.userState() != ContinuedLine)
            text += u'\n';
        const int begin = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        text += QStringView(block.text()).mid(begin, end - begin);
    }
    return text.replace(QChar(QChar::LineSeparator), u'\n');
}

QMimeData* TextArea::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    auto* data = new QMimeData;
    data->setText(shownText(selection.selectionStart(), selection.selectionEnd()));
    return data;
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
