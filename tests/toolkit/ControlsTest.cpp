/*
 * Google Test cases for the toolkit's controls, each placed on a window fetched through
 * singleInstance. Each case sets a control's handler and drives the control from code or with
 * QTest's mouse and key events. It then checks what the handler saw and what the Qt widget
 * underneath does: when change events are raised, whether a claimed press or key stops at the
 * control, how TextArea holds and gives back long and unusual texts within a time bound, how
 * shrink-to-fit fonts settle, and how Timer run modes tick.
 */
#include "platform/Window.h"

#include "core/App.h"
#include "support/TimeBound.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// A plain 400 by 300 window that most cases add their controls to.
struct Host : Window {
    Host() { setContentSize(400, 300); }
};

Host& host()
{
    // Goes through singleInstance for the Host type instead of building a window in each case.
    return singleInstance<Host>();
}

} // namespace

TEST(CheckBox, ValueFromCodeRaisesValueChangedInsideTheAssignmentOnlyWhenItChanges)
{
    auto* box = host().add<CheckBox>(QStringLiteral("box"));
    QList<bool> seen;
    box->ValueChanged = [&](CheckBox& b) { seen << b.Value(); };

    // The case expects the box to start unchecked, so setting false is no change and must raise
    // nothing.
    box->setValue(false);
    EXPECT_TRUE(seen.isEmpty()) << "unchanged";
    box->setValue(true);
    EXPECT_EQ(seen, QList<bool>{true}) << "raised before setValue returned, with the new value";
    // A repeated true raises nothing, and only the change back to false adds an entry.
    box->setValue(true);
    box->setValue(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST(CheckBox, AnExceptionInTheHandlerReachesTheCodeThatSetTheValue)
{
    auto* box = host().add<CheckBox>(QStringLiteral("box"));
    box->ValueChanged = [](CheckBox&) { throw std::runtime_error("handler"); };
    // The exception leaves setValue, yet the new value was stored before the handler ran.
    EXPECT_THROW(box->setValue(true), std::runtime_error);
    EXPECT_TRUE(box->Value());
}

TEST(CheckBox, AClickRaisesValueChangedThroughTheDispatchBoundary)
{
    Host& w = host();
    auto* box = w.add<CheckBox>(QStringLiteral("box"));
    box->setBounds(10, 10, 200, 20);
    box->setCaption(QStringLiteral("Click me"));
    box->show();
    int raised = 0;
    // The handler throws on purpose: a real click comes through the event loop, so the exception
    // must be stopped at the dispatch boundary and not escape mouseClick.
    box->ValueChanged = [&](CheckBox& b) {
        ++raised;
        EXPECT_TRUE(b.Value());
        throw std::runtime_error("caught by the boundary");
    };
    // Clicks 8 pixels in from the left end, at half the box's height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(box->Value());
}

TEST(PopupMenu, RowsCarryTagsAndNoRowIsSelectedUntilOneIsChosen)
{
    auto* popup = host().add<PopupMenu>(QStringLiteral("popup"));
    int raised = 0;
    QString chosenText, chosenTag;
    popup->SelectionChanged = [&](PopupMenu& p, const PopupMenu::Row& row) {
        ++raised;
        chosenText = p.SelectedRowText();
        chosenTag = row.tag.toString();
    };
    // Each row gets its text first, then a tag set through the index that LastAddedRowIndex
    // reports for it.
    for (const auto& [text, tag] : {std::pair{"BMP", ".bmp"}, {"GIF", ".gif"}, {"JPG", ".jpg"}}) {
        popup->AddRow(QString::fromLatin1(text));
        popup->setRowTagAt(popup->LastAddedRowIndex(), QString::fromLatin1(tag));
    }
    EXPECT_EQ(popup->RowCount(), 3);
    EXPECT_EQ(popup->SelectedRowIndex(), -1);
    // currentIndex is the widget's own index, and -1 means the face shows no row.
    EXPECT_EQ(popup->currentIndex(), -1) << "shows no row";
    EXPECT_EQ(popup->RowTagAt(1).toString(), ".gif");
    EXPECT_EQ(raised, 0);

    popup->setSelectedRowIndex(2);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(chosenText, "JPG");
    EXPECT_EQ(chosenTag, ".jpg");
    // Selecting the row that is already selected raises nothing.
    popup->setSelectedRowIndex(2);
    EXPECT_EQ(raised, 1) << "unchanged";

    // The user's choice of another row, then of the same one again.
    emit popup->activated(0);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(popup->SelectedRowIndex(), 0);
    // A user picking the already selected row again raises nothing.
    emit popup->activated(0);
    EXPECT_EQ(raised, 2);
}

TEST(Label, MouseDownClaimedOrLeftToTheToolkit)
{
    // An unclaimed press on a label goes on to its container.
    struct Catcher : QObject {
        // Counts the presses that reach the host's content widget, and returns false so they still
        // go on to it.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++presses;
            return false;
        }
        int presses = 0;
    } catcher;
    Host& w = host();
    w.content()->installEventFilter(&catcher);
    auto* label = w.add<Label>(QStringLiteral("link"));
    label->setBounds(10, 10, 100, 20);
    label->show();
    bool claim = true;
    QPoint at;
    // The handler's return value decides whether the press stops at the label.
    label->MouseDown = [&](Label&, int x, int y) {
        at = {x, y};
        return claim;
    };
    // The label sits at (10, 10), so the handler must see (7, 9) and not the window's (17, 19).
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(at, QPoint(7, 9)) << "in the label's own coordinates";
    EXPECT_EQ(catcher.presses, 0);
    claim = false;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(7, 9));
    // An unclaimed press reaches the container, where the filter counts it.
    EXPECT_EQ(catcher.presses, 1);
}

TEST(TextArea, MouseDownFalseLetsTheAreaPlaceItsCursorTrueKeepsIt)
{
    Host& w = host();
    auto* area = w.add<TextArea>(QStringLiteral("area"));
    area->setBounds(0, 0, 400, 200);
    area->setReadOnly(true);
    area->setText(QStringLiteral("first line\nsecond line\nthird line"));
    area->show();
    bool claim = true;
    int presses = 0;
    area->MouseDown = [&](TextArea&, int, int) {
        ++presses;
        return claim;
    };
    // A point 60 pixels to the right of where the last line begins. A click the area handles
    // itself puts the cursor inside that line, past position 0.
    const QPoint end = area->cursorRect(QTextCursor(area->document()->lastBlock())).center() + QPoint(60, 0);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(presses, 1);
    // A claimed press must not reach the widget's own handling, which would move the cursor.
    EXPECT_EQ(area->textCursor().position(), 0);
    claim = false;
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(presses, 2);
    EXPECT_GT(area->textCursor().position(), 0);
}

TEST(TextArea, KeyDownGetsTheKeyTextAndAnUnclaimedKeyGoesOnToTheWindow)
{
    struct Keys : Window {
        Keys()
        {
            setContentSize(300, 200);
            area = add<TextArea>(QStringLiteral("area"));
            area->setBounds(0, 0, 300, 150);
            area->setReadOnly(true);
            area->KeyDown = [this](TextArea&, const QString& key) {
                areaKeys << key;
                // Only q is claimed, so every other key also goes on to the window's
                // Event_KeyDown.
                return key == QLatin1String("q");
            };
        }
        bool Event_KeyDown(const QString& key) override
        {
            windowKeys << key;
            return false;
        }
        TextArea* area;
        QStringList areaKeys, windowKeys;
    };
    Keys& w = singleInstance<Keys>();
    QTest::keyClick(w.area, Qt::Key_Q);
    QTest::keyClick(w.area, Qt::Key_Escape);
    // Escape reaches the handler as a one-character string with code 27.
    EXPECT_EQ(w.areaKeys, (QStringList{"q", QString(QChar(27))}));
    // q was claimed, so the window sees only Escape.
    EXPECT_EQ(w.windowKeys, QStringList{QString(QChar(27))});
}

TEST(TextArea, ColoursAndPlainText)
{
    auto* area = host().add<TextArea>(QStringLiteral("area"));
    area->setBackgroundColor(Color(0xFFFFFF));
    area->setTextColor(Color(0x000000));
    // Markup is taken as plain text and comes back exactly as given.
    area->setText(QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(area->BackgroundColor(), Color(0xFFFFFF));
    EXPECT_EQ(area->TextColor(), Color(0x000000));
    EXPECT_EQ(area->Text(), "<b>not bold</b>");
}

namespace {

// A text area of the update window's size, shown.
struct Notes : Window {
    // The area leaves 20 pixels at each side (20 + 586 + 20 = 626), and 429 - 161 - 227 = 41
    // pixels below it.
    Notes()
    {
        setContentSize(626, 429);
        area = add<TextArea>(QStringLiteral("area"));
        area->setBounds(20, 161, 586, 227);
        area->setReadOnly(true);
    }
    TextArea* area;
};

// Whether the document position `at` shows in the area's page.
bool showsPosition(TextArea& area, int at)
{
    QTextCursor cursor(area.document());
    cursor.setPosition(at);
    // True only when the whole cursor rectangle for that position lies inside the viewport, both
    // in viewport coordinates.
    return area.viewport()->rect().contains(area.cursorRect(cursor));
}

// Goes through the clipboard, so the result is what a user gets by copying and not what Text()
// returns; the whole text is left selected.
QString copied(TextArea& area)
{
    area.selectAll();
    area.copy();
    return QApplication::clipboard()->text();
}

// Long and unusual texts, as the update server may send them for notes.
struct LongText {
    // The case label that SCOPED_TRACE reports on a failure.
    const char* name;
    QString text;
};

std::vector<LongText> longTexts()
{
    // Numbers each line and joins the lines with newlines, with none after the last; for example
    // lines(2, "x") gives "1. x\n2. x".
    const auto lines = [](int count, const QString& line) {
        QString text;
        for (int i = 1; i <= count; ++i)
            text += QStringLiteral("%1. ").arg(i) + line + (i < count ? "\n" : "");
        return text;
    };
    // Lengths are counted in UTF-16 units, so 1024 * 1024 of a one-unit character is a megabyte's
    // worth.
    return {
        {"notes of 100 KB over 1,500 lines",
         lines(1500, QStringLiteral("Captures of a window keep its shadow and rounded corners now."))},
        {"notes of 800 KB over 10,000 lines",
         lines(10000, QStringLiteral("The capture area follows the pointer across screens of every scale, too."))},
        {"one word of a megabyte", QString(1024 * 1024, QLatin1Char('x'))},
        {"a letter under endless accents", QLatin1Char('a') + QString(512 * 1024, QChar(0x0301))},
        {"a run of surrogate pairs", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(256 * 1024)},
        {"faces joined into one character", QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D").repeated(128 * 1024)},
        {"a line of spaces", QString(1024 * 1024, QLatin1Char(' ')) + QLatin1Char('.')},
        {"a line of zero-width spaces", QString(512 * 1024, QChar(0x200B)) + QLatin1Char('.')},
        {"a million empty lines", QString(1024 * 1024, QLatin1Char('\n')) + QLatin1Char('.')},
        {"a long paragraph of words", QStringLiteral("The notes go on and on. ").repeated(40 * 1024)},
    };
}

} // namespace

// The whole of any text is held and shown: scrolled to the end, the area
// shows the last line; each step of showing it leaves the application
// answering.
TEST(TextArea, ShowsLongTextsWholeAndStaysAnswering)
{
    Notes& w = singleInstance<Notes>();
    w.Show();
    // The window must be exposed for the repaints below to draw, and so for the timings to include
    // painting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.area->QWidget::window()));
    // 1000 ms in a plain build, 4000 ms under AddressSanitizer, through boundMs.
    const qint64 answeringWithinMs = boundMs(1000);
    for (const LongText& c : longTexts()) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        w.area->setText(c.text);
        // repaint draws at once, so the time measured covers layout and painting and not only
        // storing the text.
        w.area->repaint();
        EXPECT_LT(clock.elapsed(), answeringWithinMs) << "set and drawn";
        EXPECT_EQ(w.area->Text(), c.text);

        QScrollBar* bar = w.area->verticalScrollBar();
        clock.restart();
        // Jumping to the maximum forces layout down to the end of the text.
        bar->setValue(bar->maximum());
        w.area->repaint();
        EXPECT_LT(clock.elapsed(), answeringWithinMs) << "scrolled to the end";
        // characterCount includes the document's final paragraph separator, so characterCount() -
        // 1 is the position just after the last character.
        EXPECT_TRUE(showsPosition(*w.area, w.area->document()->characterCount() - 1)) << "the end shows";
        // Lines beyond what a block each takes share blocks, parted by line separators.
        const auto shown = [](const QTextBlock& block) {
            // Turns the separators back into newlines so that a block can be compared with the
            // source text.
            return block.text().replace(QChar(QChar::LineSeparator), u'\n');
        };
        const QString lastBlock = shown(w.area->document()->lastBlock());
        EXPECT_FALSE(lastBlock.isEmpty());
        // The last block must be a tail of the text, so nothing at the end was dropped or changed.
        EXPECT_TRUE(c.text.endsWith(lastBlock));

        clock.restart();
        // Jumps to the middle and then by one page, timing scrolls into parts of the layout not
        // yet drawn.
        bar->setValue(bar->maximum() / 2);
        w.area->repaint();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        w.area->repaint();
        EXPECT_LT(clock.elapsed(), answeringWithinMs) << "scrolled through";

        bar->setValue(0);
        EXPECT_TRUE(showsPosition(*w.area, 0)) << "the beginning shows";
        const QString firstBlock = shown(w.area->document()->firstBlock());
        EXPECT_FALSE(firstBlock.isEmpty());
        // The first block must be a head of the text, which holds even when a long line was split
        // across several blocks.
        EXPECT_TRUE(c.text.startsWith(firstBlock));

        // What is shown is the text: the blocks it is laid out in join again.
        EXPECT_EQ(copied(*w.area), c.text);
    }
}

// Copying from the area and the user's edits give back the text as it was,
// lines cut into blocks for showing joined again, line ends as typed.
TEST(TextArea, CopiesAndEditsGiveTheTextBack)
{
    Notes& w = singleInstance<Notes>();
    TextArea& area = *w.area;
    // The Notes constructor makes the area read-only, and typing below needs it writable.
    area.setReadOnly(false);
    // Three times MostBlockUnits, so the word can't fit one block and has to be split across
    // several.
    const QString word(3 * TextArea::MostBlockUnits, QLatin1Char('x'));
    // Three times MostCharacterUnits of combining marks after one letter, so a single character is
    // longer than the limit.
    const QString accents = QLatin1Char('a') + QString(3 * TextArea::MostCharacterUnits, QChar(0x0301));
    const QString nbsp = QStringLiteral("12\u00A0MB");
    struct Case {
        const char* name;
        QString text;
        QString copied; // what copying the whole gives
    };
    // Text() returns \r\n, \r, U+2029 and U+2028 as they were set, but copying turns each of them
    // into \n.
    const Case cases[] = {
        {"line ends of every kind", QStringLiteral("one\r\ntwo\rthree\u2029four\u2028five\nsix"),
         QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix")},
        {"a word longer than a block", QStringLiteral("start\n") + word + QStringLiteral("\nend"),
         QStringLiteral("start\n") + word + QStringLiteral("\nend")},
        {"a letter with more accents than a block takes", accents + QStringLiteral("\nend"),
         accents + QStringLiteral("\nend")},
        {"a non-breaking space", nbsp, nbsp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.setText(c.text);
        EXPECT_EQ(area.Text(), c.text);
        EXPECT_EQ(copied(area), c.copied);
        // The cursor goes to the end so that the typed character is appended after the whole text.
        QTextCursor end(area.document());
        end.movePosition(QTextCursor::End);
        area.setTextCursor(end);
        QTest::keyClick(&area, Qt::Key_Exclam);
        // After an edit, Text() gives the line ends as copying does, plus the typed '!'.
        EXPECT_EQ(area.Text(), c.copied + QLatin1Char('!'));
    }
}

TEST(Controls, MouseEnterExitAndMoveReachTheirHandlers)
{
    auto* canvas = host().add<Canvas>(QStringLiteral("canvas"));
    canvas->setBounds(50, 50, 64, 64);
    canvas->show();
    QStringList seen;
    canvas->MouseEnter = [&](Canvas& c) {
        seen << "enter";
        // Moves the canvas 10 up and left and grows it to 84 square, which gives (40, 40, 84, 84)
        // at the end.
        c.setBounds(c.Left() - 10, c.Top() - 10, 84, 84);
    };
    canvas->MouseExit = [&](Canvas&) { seen << "exit"; };
    canvas->MouseMove = [&](Canvas&, int x, int y) { seen << QStringLiteral("move %1,%2").arg(x).arg(y); };
    // sendEvent delivers each event at once, so the order seen is the order sent.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(canvas, &enter);
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), QPointF(3, 4), QPointF(3, 4), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    EXPECT_EQ(seen, (QStringList{"enter", "move 3,4", "exit"}));
    EXPECT_EQ(QRect(canvas->Left(), canvas->Top(), canvas->Width(), canvas->Height()), QRect(40, 40, 84, 84));
}

TEST(Controls, LabelRectangleAndFonts)
{
    Host& w = host();
    auto* label = w.add<Label>(QStringLiteral("label"));
    label->setTextColor(Color(0x2CAAE7));
    label->setFontStyle(20, true);
    label->setCursor(Qt::PointingHandCursor);
    // The markup must be shown as plain text, which textFormat checks below.
    label->setText(QStringLiteral("<i>plain</i>"));
    EXPECT_EQ(label->TextColor(), Color(0x2CAAE7));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 20) << "a point of the layout is one logical pixel";
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    auto* rect = w.add<Rectangle>(QStringLiteral("rect"));
    rect->setBounds(0, 0, 60, 40);
    rect->setFillColor(Color(0x212121));
    rect->setBorderColor(Color(0xFFFFFF));
    rect->setBorderThickness(1.0);
    rect->setCornerSize(16.0);
    // grab renders the rectangle into an image even though it was never shown.
    const QImage shot = rect->grab().toImage();
    // (30, 20) is the centre of the 60 by 40 rectangle, (30, 0) lies on its 1-pixel top border,
    // and (0, 0) falls outside the 16-pixel rounded corner.
    EXPECT_EQ(shot.pixelColor(30, 20), Color(0x212121));
    EXPECT_EQ(shot.pixelColor(30, 0), Color(0xFFFFFF)) << "border along the top edge";
    EXPECT_NE(shot.pixelColor(0, 0), Color(0x212121)) << "rounded corner left open";
}

TEST(Controls, AFontThatShrinksToFitTakesTheLargestSizeItsTextFitsAtAndGrowsBack)
{
    // A desktop with a large system font.
    const QFont systemFont = QApplication::font();
    // Puts the application font back when the case ends, even after a failed ASSERT.
    const auto restore = qScopeGuard([&] { QApplication::setFont(systemFont); });
    QFont large = systemFont;
    large.setPixelSize(16);
    QApplication::setFont(large);

    Host& w = host();
    auto* label = w.add<Label>(QStringLiteral("label"));
    // 9 is the smallest pixel size the font may shrink to.
    label->setFontShrinksToFit(9);
    // Size 0 keeps the 16-pixel application font, as the first check expects; the third flag sets
    // the underline that the check on the kept style looks for.
    label->setFontStyle(0, false, true);
    label->setBounds(0, 0, 160, 20);
    auto* button = w.add<PushButton>(QStringLiteral("button"));
    button->setFontShrinksToFit(9);
    button->setBounds(0, 30, 160, 20);

    // QFontInfo gives the size the font actually resolves to, not only the size it asked for.
    const auto pixels = [](const QWidget* control) { return QFontInfo(control->font()).pixelSize(); };
    // Measures the label's text at a given pixel size, to show that the chosen size fits and one
    // pixel more does not.
    const auto width = [](const Label* label, int pixels) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        return QFontMetrics(font).boundingRect(label->text()).width();
    };
    const QString fitsShrunk = QStringLiteral("Information about the app");
    const QString neverFits = QStringLiteral("Information about the app and everything else there is to know");

    label->setText(QStringLiteral("Version"));
    EXPECT_EQ(pixels(label), 16);
    EXPECT_FALSE(label->FontShrunk());

    label->setText(fitsShrunk);
    ASSERT_TRUE(label->FontShrunk());
    EXPECT_LT(pixels(label), 16);
    EXPECT_GE(pixels(label), 9);
    EXPECT_LE(width(label, pixels(label)), label->contentsRect().width());
    EXPECT_GT(width(label, pixels(label) + 1), label->contentsRect().width()) << "the largest size that fits";
    EXPECT_TRUE(label->font().underline()) << "the font style stays";

    // At 400 pixels wide, the same text fits at full size.
    label->setBounds(0, 0, 400, 20);
    EXPECT_EQ(pixels(label), 16) << "a wider room takes the full size again";
    label->setBounds(0, 0, 160, 20);
    label->setText(neverFits);
    EXPECT_EQ(pixels(label), 9) << "never smaller than asked";
    label->setText(QStringLiteral("Version"));
    EXPECT_EQ(pixels(label), 16) << "a shorter text takes the full size again";
    EXPECT_FALSE(label->FontShrunk());

    button->setCaption(fitsShrunk);
    EXPECT_LT(pixels(button), 16);
    // The style's frame width on each side counts against the room the caption has.
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    EXPECT_LE(button->fontMetrics().boundingRect(fitsShrunk).width() + 2 * frame, button->width());
    button->setCaption(QStringLiteral("Close"));
    EXPECT_EQ(pixels(button), 16);

    // A line taller than its room is cut at its top and bottom: the height
    // counts as well as the width.
    auto* box = w.add<CheckBox>(QStringLiteral("box"));
    box->setFontShrinksToFit(9);
    // A 16-pixel-high room is shorter than a line of the 16-pixel font, as the first check
    // expects; at 24 the full size fits.
    box->setBounds(0, 60, 400, 16);
    box->setCaption(QStringLiteral("Show app icon in Dock"));
    EXPECT_LT(pixels(box), 16);
    EXPECT_LE(box->fontMetrics().height(), box->height());
    box->setBounds(0, 60, 400, 24);
    EXPECT_EQ(pixels(box), 16);

    // A pop-up menu fits every row, not only the one it shows, so that its
    // font stays as the selection changes.
    auto* menu = w.add<PopupMenu>(QStringLiteral("menu"));
    menu->setFontShrinksToFit(9);
    menu->setBounds(0, 90, 100, 24);
    menu->AddRow(QStringLiteral("PNG"));
    menu->setSelectedRowIndex(0);
    // With only the short row, the full size fits.
    EXPECT_EQ(pixels(menu), 16);
    menu->AddRow(QStringLiteral("JPEG 2000"));
    EXPECT_LT(pixels(menu), 16) << "the longer row, though not the one shown";
    EXPECT_LE(menu->sizeHint().width(), menu->width()) << "the menu's own measure of its widest row";
}

TEST(Timer, RunModes)
{
    struct Case {
        Timer::RunModes mode;
        bool enabled;
        int minTicks, maxTicks;
    };
    // Off, Single and a disabled Multiple must tick exactly as many times as listed. A 10 ms
    // period over 120 ms gives about 12 ticks, and the range 3 to 100 leaves room for a slow or
    // busy machine.
    for (const Case& c : {Case{Timer::RunModes::Off, true, 0, 0}, Case{Timer::RunModes::Single, true, 1, 1},
                          Case{Timer::RunModes::Multiple, true, 3, 100}, Case{Timer::RunModes::Multiple, false, 0, 0}}) {
        auto* timer = host().add<Timer>(QStringLiteral("timer"));
        int ticks = 0;
        timer->Action = [&](Timer&) { ++ticks; };
        timer->setPeriod(10);
        timer->setEnabled(c.enabled);
        timer->setRunMode(c.mode);
        QTest::qWait(120);
        EXPECT_GE(ticks, c.minTicks) << int(c.mode);
        EXPECT_LE(ticks, c.maxTicks) << int(c.mode);
        if (c.mode == Timer::RunModes::Single) {
            EXPECT_EQ(timer->RunMode(), Timer::RunModes::Off);
        }
        // Stops the timer and drops the handler before ticks goes out of scope, because the timer
        // outlives this loop iteration.
        timer->setRunMode(Timer::RunModes::Off);
        timer->Action = nullptr;
    }
}

TEST(Timer, SettingTheRunModeAgainStartsThePeriodAnew)
{
    auto* timer = host().add<Timer>(QStringLiteral("timer"));
    int ticks = 0;
    timer->Action = [&](Timer&) { ++ticks; };
    timer->setPeriod(400);
    timer->setRunMode(Timer::RunModes::Multiple);
    // Four restarts 100 ms apart never let 400 ms pass since the last one, so no tick is due yet.
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(100);
        timer->setRunMode(Timer::RunModes::Multiple);
    }
    EXPECT_EQ(ticks, 0);
    // Left alone, the 400 ms period then completes within the one second allowed.
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 1000);
}
