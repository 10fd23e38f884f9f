#pragma once

#include "platform/Control.h"
#include "platform/Legibility.h"
#include "platform/Pictures.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace platform {

// An opaque colour from its 24-bit value 0xRRGGBB.
inline QColor Color(quint32 rgb)
{
    return QColor(QRgb(rgb & 0xFFFFFFu));
}

// `text` as a one-line control lays it out: whole when it has at most `most`
// characters, else its beginning up to there and an ellipsis. The cut falls
// between two characters as the reader sees them, never inside one (a letter
// and its accents, a pair of surrogates). Laying a text out takes time that
// grows with its length, faster than linearly for a long word; a text
// received from elsewhere may be of any length, and a label lays out no more
// of it than it could ever show.
QString shownPart(const QString& text, qsizetype most);

// One line (or several, when multi-line) of plain text.
class Label final : public ControlOf<Label, QLabel> {
public:
    explicit Label(QWidget* parent);

    // More than a label's room holds at any font it is given.
    static constexpr qsizetype MostShownCharacters = 4096;

    QString Text() const { return text(); }
    void setText(const QString& text)
    {
        QLabel::setText(shownPart(text, MostShownCharacters));
        fitFont();
    }
    QColor TextColor() const;
    void setTextColor(const QColor& color);
    // The text in `color` wherever that reads on the window's background, in
    // the window's active and inactive state alike. Where it would not, a
    // colour without hue (black, white, grey) gives way to the palette's own
    // text colour and any other to the shade of its hue that reads.
    void setReadableTextColor(const QColor& color);
    bool Multiline() const { return wordWrap(); }
    void setMultiline(bool multiline);
    void setCentered(bool centered);

protected:
    bool textFits() const override;
};

class PushButton final : public ControlOf<PushButton, QPushButton> {
public:
    explicit PushButton(QWidget* parent);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption)
    {
        setText(caption);
        fitFont();
    }
    // The default button is the one that Return presses (see Window).

    std::function<void(PushButton&)> Pressed;

protected:
    bool textFits() const override;
};

// A value set from code raises ValueChanged inside the assignment, and only
// when the value changes; a click by the user raises it through the dispatch
// boundary.
class CheckBox final : public ControlOf<CheckBox, QCheckBox> {
public:
    explicit CheckBox(QWidget* parent);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption)
    {
        setText(caption);
        fitFont();
    }
    bool Value() const { return isChecked(); }
    void setValue(bool value);

    std::function<void(CheckBox&)> ValueChanged;

protected:
    bool textFits() const override { return sizeHint().width() <= width() && lineFits(); }
};

// A pop-up menu whose rows carry a tag. Selecting a row from code raises
// SelectionChanged inside the assignment, when the selection changes.
class PopupMenu final : public ControlOf<PopupMenu, QComboBox> {
public:
    struct Row {
        QString text;
        QVariant tag;
    };

    explicit PopupMenu(QWidget* parent);

    void AddRow(const QString& text);
    int RowCount() const { return count(); }
    int LastAddedRowIndex() const { return lastAdded_; }
    QString RowTextAt(int row) const { return itemText(row); }
    QVariant RowTagAt(int row) const { return itemData(row); }
    void setRowTagAt(int row, const QVariant& tag) { setItemData(row, tag); }

    // -1 when no row is selected.
    int SelectedRowIndex() const { return selected_; }
    void setSelectedRowIndex(int row);
    QString SelectedRowText() const { return selected_ < 0 ? QString() : itemText(selected_); }

    std::function<void(PopupMenu&, const Row& item)> SelectionChanged;

protected:
    // Every row, since any of them may come to show in the field.
    bool textFits() const override;

private:
    void display(int row);
    Row rowAt(int row) const { return {itemText(row), itemData(row)}; }

    int selected_ = -1;
    int lastAdded_ = -1;
};

// Plain text over several lines with a vertical scroll bar. It holds and
// shows the whole of any text it is given, and lays out only the lines on
// screen: the copy it shows is cut into blocks that are each cheap to lay
// out, whatever the text (one word of a megabyte, a letter under endless
// accents, a million empty lines). Where a line of the text is longer than a
// block, it goes on at the start of the next one; copying from the area joins
// it again, and gives every line end as "\n".
class TextArea final : public ControlOf<TextArea, QPlainTextEdit> {
public:
    explicit TextArea(QWidget* parent);

    // What one block of the shown copy holds at most, in UTF-16 units: all
    // told; of characters that take no room on a line (accents, spaces,
    // format and control characters), past the first few of each run of them;
    // of one character (past that, it is shown in pieces). And how many
    // blocks there are at most before several lines share one.
    static constexpr qsizetype MostBlockUnits = 4096;
    static constexpr qsizetype MostBlockIdleUnits = 256;
    static constexpr qsizetype FreeIdleRun = 4;
    static constexpr qsizetype MostCharacterUnits = 128;
    static constexpr int MostBlocks = 16384;

    // The text as set, or as the user has since edited it.
    QString Text() const;
    void setText(const QString& text);
    QColor TextColor() const;
    void setTextColor(const QColor& color);
    QColor BackgroundColor() const;
    void setBackgroundColor(const QColor& color);

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The document's text from `from` to `to` with the blocks of one line
    // joined again.
    QString shownText(int from, int to) const;

    QString text_;
};

// A surface with a backdrop picture drawn at its top-left corner and a Paint
// event drawn over it.
class Canvas final : public ControlOf<Canvas, QWidget> {
public:
    explicit Canvas(QWidget* parent);

    const PictureRef& Backdrop() const { return backdrop_; }
    void setBackdrop(const PictureRef& picture);
    void setBackdrop(const QImage& picture) { setBackdrop(std::make_shared<const QImage>(picture)); }

    std::function<void(Canvas&, QPainter& g)> Paint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureRef backdrop_;
};

// A filled rectangle with a border and rounded corners.
class Rectangle final : public ControlOf<Rectangle, QWidget> {
public:
    explicit Rectangle(QWidget* parent);

    QColor BorderColor() const { return border_; }
    void setBorderColor(const QColor& color);
    QColor FillColor() const { return fill_; }
    void setFillColor(const QColor& color);
    qreal BorderThickness() const { return thickness_; }
    void setBorderThickness(qreal thickness);
    // The width and height of each rounded corner.
    qreal CornerSize() const { return corner_; }
    void setCornerSize(qreal size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor border_{Qt::black};
    QColor fill_{Qt::white};
    qreal thickness_ = 1.0;
    qreal corner_ = 0.0;
};

// A horizontal line.
class Separator final : public ControlOf<Separator, QFrame> {
public:
    explicit Separator(QWidget* parent);
};

// A wheel that spins while it is shown.
class ProgressWheel final : public ControlOf<ProgressWheel, QWidget> {
public:
    explicit ProgressWheel(QWidget* parent);
    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer spin_;
    int step_ = 0;
};

// A timer of a window: Action comes every Period milliseconds while the run
// mode is Multiple, once for Single (which then turns Off), never for Off.
// Setting the run mode (again) starts the period anew.
class Timer final : public QObject {
public:
    enum class RunModes { Off, Single, Multiple };

    explicit Timer(QObject* parent);

    const QString& name() const { return name_; }
    int Period() const { return period_; }
    void setPeriod(int milliseconds);
    RunModes RunMode() const { return mode_; }
    void setRunMode(RunModes mode);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    std::function<void(Timer&)> Action;

private:
    friend class Window;
    void restart();
    void fire();

    QString name_;
    QTimer timer_;
    int period_ = 1000;
    RunModes mode_ = RunModes::Off;
    bool enabled_ = true;
};

} // namespace platform
