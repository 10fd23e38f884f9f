/*
 * Tests platform::Window in several areas: the order of build and opening events, singleInstance
 * reuse and rebuilding after a close, closing from code, anchoring, nested control coordinates,
 * fixed size, paint layering, key handling and saved window frames. Probe and Journal share the
 * file-level journal pointer. A Journal on a test's stack points it at its list and clears it when
 * destroyed, so notes made outside a test are dropped. In these tests, singleInstance returns a
 * visible window whose controls' Opening handlers have run before the window's own Event_Opening.
 */
#include "platform/Window.h"

#include "platform/Preferences.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

// Null whenever no Journal is alive; note checks for this, so a window outliving its test records
// nothing.
QStringList* journal = nullptr;

void note(const QString& what)
{
    if (journal)
        *journal << what;
}

// A window with three controls that notes its opening and closing events.
class Probe : public Window {
public:
    // Controls are added in the order box, popup, label, and the first test expects their Opening
    // notes in that same order.
    Probe()
    {
        note(QStringLiteral("build"));
        setTitle(QStringLiteral("Probe"));
        setContentSize(300, 200);
        auto* box = add<CheckBox>(QStringLiteral("box"));
        box->setBounds(10, 10, 100, 20);
        box->Opening = [](CheckBox& c) { note(c.name() + QStringLiteral(".Opening")); };
        auto* popup = add<PopupMenu>(QStringLiteral("popup"));
        popup->setBounds(10, 40, 100, 20);
        // Adds one row so that the window's Event_Opening reports rows=1 only if this handler ran
        // first.
        popup->Opening = [](PopupMenu& p) {
            note(p.name() + QStringLiteral(".Opening"));
            p.AddRow(QStringLiteral("one"));
        };
        auto* label = add<Label>(QStringLiteral("label"));
        label->setBounds(10, 70, 100, 20);
        label->Opening = [](Label& l) { note(l.name() + QStringLiteral(".Opening")); };
    }
    void Event_Opening() override
    {
        // The pop-up's rows are there: its opening came first.
        note(QStringLiteral("Opening rows=%1").arg(control<PopupMenu>(QStringLiteral("popup"))->RowCount()));
    }
    // Notes before it may throw, so a test can count that Closing ran exactly once even when it
    // throws.
    void Event_Closing() override
    {
        note(QStringLiteral("Closing"));
        if (throwOnClosing)
            throw std::runtime_error("closing");
    }
    bool throwOnClosing = false;
};

// Sets the pointer in the constructor and clears it in the destructor, so it never outlives the
// list it points to.
struct Journal {
    Journal() { journal = &entries; }
    ~Journal() { journal = nullptr; }
    QStringList entries;
};

} // namespace

TEST(Window, BuildsThenRaisesControlOpeningsInCreationOrderBeforeItsOwn)
{
    Journal j;
    // Expected order: "build" from the constructor, then the three control openings in creation
    // order, then the window's own opening.
    Probe& window = singleInstance<Probe>();
    EXPECT_EQ(j.entries, (QStringList{"build", "box.Opening", "popup.Opening", "label.Opening", "Opening rows=1"}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Title(), "Probe");
    EXPECT_EQ(window.Width(), 300);
    EXPECT_EQ(window.Height(), 200);
}

TEST(Window, SingleInstanceShowsTheOpenWindowAndBuildsANewOneAfterClosing)
{
    Journal j;
    Probe& first = singleInstance<Probe>();
    first.Show();
    Probe& again = singleInstance<Probe>();
    again.Show();
    // With the window still open, the second call returns the same object. One "build" and four
    // Opening notes show that no opening code ran again.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(j.entries.count("build"), 1) << "showing an open window runs no opening code";
    EXPECT_EQ(j.entries.filter("Opening").size(), 4);

    // A QPointer turns null when its object is deleted; the end of the test uses this to see the
    // closed window go.
    QPointer<Probe> closed = &first;
    first.close(); // the title bar's close button
    EXPECT_TRUE(closed->isClosed());
    EXPECT_EQ(j.entries.last(), "Closing");
    // Show on a closed window leaves it hidden.
    closed->Show();
    EXPECT_FALSE(closed->isVisible()) << "a closed window stays closed";

    j.entries.clear();
    // The only Probe is closed, so singleInstance builds a new one and the journal starts with
    // "build" again.
    Probe& next = singleInstance<Probe>();
    EXPECT_NE(&next, closed.data());
    EXPECT_EQ(j.entries.first(), "build");
    // Deletion is deferred: the closed window is destroyed only once the posted DeferredDelete
    // events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the closed window is deleted";
}

TEST(Window, CloseFromCodeRunsClosingInsideTheCallAndPassesItsExceptionUp)
{
    Journal j;
    Probe& window = singleInstance<Probe>();
    bool closedSignal = false;
    // The closed signal is expected even though Event_Closing throws.
    QObject::connect(&window, &Window::closed, [&] { closedSignal = true; });
    window.throwOnClosing = true;
    // Close runs Event_Closing inside the call, so its exception reaches here. The window is still
    // closed, hidden and signalled.
    EXPECT_THROW(window.Close(), std::runtime_error);
    EXPECT_TRUE(window.isClosed());
    EXPECT_TRUE(closedSignal);
    EXPECT_FALSE(window.isVisible());
    // Closing an already closed window does not run Event_Closing again, so the count stays at 1.
    window.Close();
    EXPECT_EQ(j.entries.count("Closing"), 1);
}

TEST(Window, AnExceptionInAnOpeningEndsOnlyThatHandler)
{
    struct Faulty : Window {
        Faulty()
        {
            // Label a throws from its Opening, yet b's handler and the window's Event_Opening
            // still run, as reached shows.
            add<Label>(QStringLiteral("a"))->Opening = [](Label&) { throw std::runtime_error("a"); };
            add<Label>(QStringLiteral("b"))->Opening = [this](Label&) { reached << "b"; };
        }
        void Event_Opening() override { reached << "window"; }
        QStringList reached;
    };
    Faulty& w = singleInstance<Faulty>();
    EXPECT_EQ(w.reached, (QStringList{"b", "window"}));
}

namespace {

// The update window's anchoring at its built size of 626 x 429.
class Anchored : public Window {
public:
    // The expected results read the four anchor flags as left, top, right and bottom. A control
    // locked on both sides of an axis stretches by the growth; one locked only on the far side
    // moves by it.
    Anchored()
    {
        setContentSize(626, 429);
        setMinimumContentSize(450, 200);
        place("fixed", 430, 65, 174, 20, {true, true, false, false});
        place("both", 20, 161, 586, 227, {true, true, true, true});
        place("corner", 431, 400, 174, 20, {false, false, true, true});
        place("leftBottom", 20, 400, 109, 20, {true, false, false, true});
        place("wide", 0, 122, 626, 4, {true, true, true, false});
    }
    void place(const char* name, int l, int t, int w, int h, Anchors a)
    {
        auto* c = add<Label>(QString::fromLatin1(name));
        c->setBounds(l, t, w, h);
        c->setAnchors(a);
    }
    QRect at(const char* name) const
    {
        const Label* c = control<Label>(QString::fromLatin1(name));
        return {c->Left(), c->Top(), c->Width(), c->Height()};
    }
};

} // namespace

TEST(Window, AnchorsKeepTheDistanceToEveryLockedEdge)
{
    Anchored& w = singleInstance<Anchored>();
    // The window grows by 100 each way. "both" goes from 586 x 227 to 686 x 327, "corner" moves
    // from (431,400) to (531,500), and "fixed" does not change.
    w.resize(726, 529);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.Width(), 726);
    EXPECT_EQ(w.at("fixed"), QRect(430, 65, 174, 20));
    EXPECT_EQ(w.at("both"), QRect(20, 161, 686, 327));
    EXPECT_EQ(w.at("corner"), QRect(531, 500, 174, 20));
    EXPECT_EQ(w.at("leftBottom"), QRect(20, 500, 109, 20));
    EXPECT_EQ(w.at("wide"), QRect(0, 122, 726, 4));

    // Below the built size a stretched control never gets a negative size, and
    // it comes back whole when the window grows again.
    w.resize(450, 200);
    // At 450 x 200 the window is 229 shorter than built, so "both" would be 227 - 229 = -2 high;
    // it is expected to be 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.at("both").height(), 0);
    w.resize(626, 429);
    QCoreApplication::processEvents();
    // Back at the built size "both" is 586 x 227 again: the clamped height does not carry into the
    // next resize.
    EXPECT_EQ(w.at("both"), QRect(20, 161, 586, 227));
    EXPECT_EQ(w.at("corner"), QRect(431, 400, 174, 20));
}

TEST(Window, ChildControlsArePlacedInWindowCoordinatesAndMoveWithTheirParent)
{
    struct Nested : Window {
        Nested()
        {
            setContentSize(600, 300);
            area = add<TextArea>(QStringLiteral("area"));
            // Bounds are given in window coordinates, negative tops included. pos() holds the
            // offset from the parent: box (5,-263) minus area (0,-280) gives (5,17).
            area->setBounds(0, -280, 600, 250);
            box = add<Rectangle>(QStringLiteral("box"), area);
            box->setBounds(5, -263, 585, 46);
            label = add<Label>(QStringLiteral("label"), box);
            label->setBounds(25, -252, 545, 20);
        }
        TextArea* area;
        Rectangle* box;
        Label* label;
    };
    Nested& w = singleInstance<Nested>();
    EXPECT_EQ(w.box->pos(), QPoint(5, 17)) << "kept as an offset from its parent";
    // The label (25,-252) minus the box (5,-263) gives (20,11).
    EXPECT_EQ(w.label->pos(), QPoint(20, 11));
    // Moving the area's top from -280 to 0 carries its children with it. The box's Top becomes 0 +
    // 17 and the label's 17 + 11 = 28; Left stays 25 because the area's left did not change.
    w.area->setTop(0);
    EXPECT_EQ(w.box->Top(), 17);
    EXPECT_EQ(w.label->Top(), 28);
    EXPECT_EQ(w.label->Left(), 25);
}

TEST(Window, NotResizableWindowKeepsItsContentSize)
{
    struct Fixed : Window {
        Fixed()
        {
            setContentSize(421, 170);
            setResizable(false);
            // The checks below read the three flags as close, minimize and maximize.
            setTitleBarButtons(true, true, false);
        }
    };
    Fixed& w = singleInstance<Fixed>();
    // A window that is not resizable ignores resize and keeps its content size of 421 x 170.
    w.resize(800, 600);
    EXPECT_EQ(w.Width(), 421);
    EXPECT_EQ(w.Height(), 170);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(Window, PaintsBackdropThenPaintEventThenControls)
{
    struct Painted : Window {
        Painted()
        {
            setContentSize(100, 100);
            // The backdrop is 60 x 60 in a 100 x 100 window, so points right of or below it show
            // whether it is drawn at its own size.
            QImage red(60, 60, QImage::Format_RGB32);
            red.fill(Color(0xFF0000));
            setBackdrop(red);
            auto* canvas = add<Canvas>(QStringLiteral("canvas"));
            canvas->setBounds(60, 0, 20, 20);
            QImage blue(10, 10, QImage::Format_RGB32);
            blue.fill(Color(0x0000FF));
            canvas->setBackdrop(blue);
        }
        void Event_Paint(QPainter& g, const QRegion&) override
        {
            // Fills the bottom 50 rows, y 50 to 99, over the backdrop; red remaining at (20,55)
            // would mean the paint event came first.
            g.fillRect(0, g.device()->height() - 50, g.device()->width(), 50, Color(0x3E3E3E));
        }
    };
    Painted& w = singleInstance<Painted>();
    const QImage shot = w.content()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), Color(0xFF0000)) << "backdrop at the top-left corner";
    EXPECT_EQ(shot.pixelColor(20, 55), Color(0x3E3E3E)) << "the paint event draws over the backdrop";
    EXPECT_EQ(shot.pixelColor(90, 90), Color(0x3E3E3E));
    // (65,25) lies past the backdrop's 60 columns and below the 20-high canvas, so no layer paints
    // it red.
    EXPECT_NE(shot.pixelColor(65, 25), Color(0xFF0000)) << "the backdrop is not stretched";
    // The canvas at (60,0) shows its 10 x 10 backdrop over window points 60 to 69 by 0 to 9;
    // (75,15) is inside the canvas but past that backdrop.
    EXPECT_EQ(shot.pixelColor(65, 5), Color(0x0000FF)) << "a canvas's backdrop above the window's";
    EXPECT_NE(shot.pixelColor(75, 15), Color(0x0000FF));
}

TEST(Window, KeyDownGetsTheKeyTextAndReturnPressesTheVisibleDefaultButton)
{
    struct Keys : Window {
        Keys()
        {
            setContentSize(200, 100);
            hidden = add<PushButton>(QStringLiteral("hidden"));
            // Both buttons are marked default, and only the visible one is expected to be pressed
            // on Return.
            hidden->setDefault(true);
            hidden->setVisible(false);
            hidden->Pressed = [this](PushButton&) { pressed << "hidden"; };
            shown = add<PushButton>(QStringLiteral("shown"));
            shown->setDefault(true);
            shown->Pressed = [this](PushButton&) { pressed << "shown"; };
        }
        bool Event_KeyDown(const QString& key) override
        {
            keys << key;
            // Returns true only for "x", which is never sent here; Return gets false, and the
            // visible default button is still pressed.
            return key == QLatin1String("x");
        }
        PushButton* hidden;
        PushButton* shown;
        QStringList keys, pressed;
    };
    Keys& w = singleInstance<Keys>();
    w.setFocus();
    QTest::keyClick(&w, Qt::Key_A);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Return);
    // Escape arrives as the character 27 and Return as a carriage return.
    EXPECT_EQ(w.keys, (QStringList{"a", QString(QChar(27)), "\r"}));
    EXPECT_EQ(w.pressed, QStringList{"shown"});
}

TEST(Window, FrameAutosaveNameGivesTheSavedFrameToTheNextWindow)
{
    TempHome home;
    struct Framed : Window {
        Framed()
        {
            setContentSize(421, 170);
            setResizable(false);
        }
        // The autosave name is set in Event_Opening, after the constructor has sized the window,
        // and the second window still gets the saved position.
        void Event_Opening() override { setFrameAutosaveName(QStringLiteral("Preferences")); }
    };
    Framed& first = singleInstance<Framed>();
    // The position is read back after move, and the next window is compared with that value rather
    // than with (123,77).
    first.move(123, 77);
    const QPoint placed = first.pos();
    first.close();
    // Once the first window is closed and deleted, the preferences hold an entry under
    // WindowFrames/Preferences.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(platform::openPreferences(BundleIdentifier, platform::PreferencesAccess::Read)
                    ->contains("WindowFrames/Preferences"));

    Framed& second = singleInstance<Framed>();
    EXPECT_EQ(second.pos(), placed);
    EXPECT_EQ(second.Width(), 421);
    second.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A damaged file gives no frame, as it gives no setting.
    QFile file(platform::preferencesFile(BundleIdentifier));
    // A line with no '=' damages the INI file. The third window then gets no saved position, while
    // its size, set in code, is unchanged.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("a line without an equals sign\n");
    file.close();
    Framed& third = singleInstance<Framed>();
    EXPECT_NE(third.pos(), placed);
    EXPECT_EQ(third.Width(), 421);
    third.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
