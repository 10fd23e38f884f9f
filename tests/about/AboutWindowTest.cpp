/*
 * Tests of the About window, each opening it through the fixture's open() and then checking
 * layout, texts, colours, the QR code that grows under the pointer, the links, the version line,
 * the overlay with its hint and timer, and the status-menu entry. The helpers compare what a
 * control reports about its place (placeOf) with where its widget really sits (drawnAt), and move
 * or click the pointer with QTest events. Fixture state such as clock, appearance and urls is set
 * before open() to steer what the window builds, or read afterwards to see what it asked to open.
 * Tests that load a translation unload it at their end, so later tests read the untranslated
 * strings.
 */
#include "AboutWindowFixture.h"
#include "FakeProfiler.h"
#include "QrDecoder.h"

#include "about/ModuleErrorAndFeature.h"
#include "capture/MyCocoaStatusItemMBS.h"
#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "support/Contrast.h"

#include "support/Translation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gmock/gmock.h>

using platform::Canvas;
using platform::Label;
using platform::Timer;
using ::testing::StartsWith;

namespace {

const QString kProductPage = QStringLiteral("https://tamrix.example/apps/fsc/");

// Reads the control's own Left/Top/Width/Height, so a control whose numbers and widget disagree is
// caught by comparing this with drawnAt.
QRect placeOf(const platform::Control& control)
{
    return {control.Left(), control.Top(), control.Width(), control.Height()};
}

// Where the widget really is on the content area, independent of the
// control's own bookkeeping.
QRect drawnAt(wAbout& window, const platform::Control& control)
{
    // Mapping into the content widget makes a control nested in the overlay or hint box come out
    // in content coordinates too, which is why the table lists nested controls by their window
    // position.
    const QWidget* widget = control.widget();
    return {widget->mapTo(window.content(), QPoint(0, 0)), widget->size()};
}

// The picture a canvas or window shows; null when it shows none.
template <class Surface>
QImage backdropOf(const Surface& surface)
{
    // Dereferences only a non-null backdrop; otherwise it hands back a null QImage, whose isNull()
    // and empty size the tests check.
    return surface.Backdrop() ? *surface.Backdrop() : QImage();
}

void hover(QWidget* widget)
{
    // The centre lies inside any widget whatever its size, so the move always enters it.
    QTest::mouseMove(widget, widget->rect().center());
}

void leaveTo(wAbout& window, QPoint contentPoint)
{
    // A move onto the content at a point outside the control is what takes the pointer off the
    // control.
    QTest::mouseMove(window.content(), contentPoint);
}

// ---- Layout

struct Placement {
    const char* name;
    QRect place; // window coordinates once the window has opened
    bool visible;
    const char* parent; // null: directly on the window
};

TEST_F(AboutWindowTest, ControlsStandWhereTheLayoutPutsThemOnceOpened)
{
    wAbout& window = open();
    // The overlay has moved down from -280 to 0 at its opening, taking its
    // hint rectangle and label with it.
    const Placement table[] = {
        {"VersionsText", {260, 38, 328, 20}, true, nullptr},   {"ProgTitel", {260, 0, 328, 47}, true, nullptr},
        {"PlatformLabel", {260, 57, 328, 20}, true, nullptr},  {"CopyrightText", {163, 265, 271, 20}, true, nullptr},
        {"LabelAppInfo", {260, 102, 328, 68}, true, nullptr},  {"cvApp", {260, 175, 128, 72}, true, nullptr},
        {"cvQR1", {524, 180, 64, 64}, true, nullptr},          {"CPULabel", {260, 76, 328, 20}, true, nullptr},
        {"VelnorHomepage", {12, 265, 130, 20}, true, nullptr}, {"taCompleteInfo", {0, 0, 600, 250}, false, nullptr},
        {"raClick", {5, 17, 574, 46}, false, "taCompleteInfo"}, {"LabelClick", {25, 28, 534, 20}, false, "raClick"},
        {"VelnorMail", {437, 265, 150, 20}, true, nullptr},
    };
    // Each row is checked three ways, against the control's own numbers, the widget's drawn place
    // and its parent, so a control that reports one place but sits in another fails.
    for (const Placement& row : table) {
        SCOPED_TRACE(row.name);
        const auto* control = window.control<platform::Control>(QString::fromLatin1(row.name));
        // ASSERT_NE returns from the whole test, so a name missing from the window ends the loop
        // instead of dereferencing null.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(placeOf(*control), row.place);
        EXPECT_EQ(drawnAt(window, *control), row.place);
        EXPECT_EQ(control->Visible(), row.visible);
        const QWidget* parent = control->widget()->parentWidget();
        // A null parent name in the table means the control must sit directly on the content
        // widget.
        if (row.parent) {
            EXPECT_EQ(parent->objectName(), QString::fromLatin1(row.parent));
        } else {
            EXPECT_EQ(parent, window.content());
        }
    }
    // Qt's isVisible() is true only when the widget and all of its ancestors are shown.
    EXPECT_TRUE(window.VelnorMail()->isVisible()) << "shown on screen, not merely not hidden";
}

TEST_F(AboutWindowTest, TheWindowIsAFixedTitledBoxWithOnlyACloseButton)
{
    wAbout& window = open();

    EXPECT_EQ(window.Title(), "About ");
    EXPECT_EQ(window.Width(), 600);
    EXPECT_EQ(window.Height(), 300);
    EXPECT_FALSE(window.Resizable());
    // Equal minimum and maximum sizes fix the size at the widget level as well as through
    // Resizable().
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.ShowBuildInfo);
    // The picture is recognised by one pixel: its top-left must equal the colour PlainPictures
    // gives for that picture's name.
    EXPECT_EQ(backdropOf(window).pixel(0, 0), PlainPictures::colourOf(QStringLiteral("Screencapture256_About")));
}

struct Lettering {
    const char* name;
    QString text; // null: not checked here (an opening handler replaces it)
    QString tooltip;
    qreal points; // 0: the system's size
    bool bold;
    QRgb colour;
};

TEST_F(AboutWindowTest, TextsTooltipsFontsAndColoursFromTheLayout)
{
    wAbout& window = open();
    const Lettering table[] = {
        {"ProgTitel", ModuleLanguage::langAppName(), {}, 20, true, 0x000000},
        {"VersionsText", {}, {}, 11, false, 0x000000},
        {"PlatformLabel", {}, {}, 11, false, 0x000000},
        {"CPULabel", {}, {}, 11, false, 0x000000},
        {"LabelAppInfo", ModuleLanguage::langAppInfoTextString(), "For more information scroll down or click on text", 0,
         false, 0x000000},
        {"CopyrightText", {}, {}, 0, false, 0xFFFFFF},
        {"VelnorHomepage", ModuleLanguage::langTamrixURL(), "Open @Tamrix homepage", 0, false, 0xFFFFFF},
        {"VelnorMail", ModuleLanguage::langTamrixEmail(), "Send e-mail to @Tamrix", 0, false, 0xFFFFFF},
        {"LabelClick", "Click to close view", {}, 0, false, 0x000000},
    };
    const QFont systemFont = QApplication::font();
    for (const Lettering& row : table) {
        SCOPED_TRACE(row.name);
        const Label* label = window.control<Label>(QString::fromLatin1(row.name));
        ASSERT_NE(label, nullptr);
        if (!row.text.isNull()) {
            EXPECT_EQ(label->Text(), row.text);
        }
        EXPECT_EQ(label->toolTip(), row.tooltip);
        if (row.points > 0)
            EXPECT_EQ(label->font().pixelSize(), row.points);
        else
            EXPECT_EQ(label->font().pointSizeF(), systemFont.pointSizeF());
        EXPECT_EQ(label->font().bold(), row.bold);
        // Masking with 0xFFFFFF drops alpha, because the table holds RGB values only.
        EXPECT_EQ(label->TextColor().rgb() & 0xFFFFFF, row.colour);
    }
    EXPECT_TRUE(window.LabelAppInfo()->Multiline());
    // alignment() can also hold vertical flags, so only the horizontal-centre bit is tested.
    EXPECT_TRUE(window.LabelClick()->alignment() & Qt::AlignHCenter);

    const platform::TextArea* overlay = window.taCompleteInfo();
    EXPECT_EQ(overlay->Text(), ModuleLanguage::langAppInfoTextString());
    EXPECT_EQ(overlay->toolTip(), "Click to close view");
    EXPECT_TRUE(overlay->isReadOnly());
    EXPECT_EQ(overlay->BackgroundColor().rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(overlay->TextColor().rgb() & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(window.raClick()->BorderThickness(), 1.0);
    EXPECT_EQ(window.raClick()->CornerSize(), 16.0);
    EXPECT_EQ(window.Timer1()->Period(), 1000);
    // The timer starts off; it only runs once the hint is shown by movement over the overlay (see
    // the hint tests below).
    EXPECT_EQ(window.Timer1()->RunMode(), Timer::RunModes::Off);
}

TEST_F(AboutWindowTest, LaterControlsLieAboveEarlierOnes)
{
    wAbout& window = open();
    QWidget* content = window.content();

    // Grown, the QR canvas covers (352, 8) to (588, 244), so the points at x 370 to 400 all lie on
    // it above the title, feature text and logo.
    hover(window.cvQR1());
    ASSERT_EQ(window.cvQR1()->Width(), 236);
    EXPECT_EQ(content->childAt(400, 20), window.cvQR1()) << "over the title";
    EXPECT_EQ(content->childAt(400, 120), window.cvQR1()) << "over the feature text";
    EXPECT_EQ(content->childAt(370, 200), window.cvQR1()) << "over the logo";
    // (400, 86) is inside the processor line's row from 76 to 96, and that line must win there, so
    // stacking follows creation order and not the growth.
    EXPECT_EQ(content->childAt(400, 86), window.CPULabel()) << "the processor line was created after it";

    // Pressing the feature text opens the overlay, which must then cover every tested point inside
    // its 600 by 250 area.
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(window.taCompleteInfo()->isVisible());
    // The hit may land on the overlay's viewport or another child, so any descendant of the
    // overlay counts.
    for (QPoint p : {QPoint(400, 20), QPoint(400, 86), QPoint(550, 200), QPoint(300, 240)})
        EXPECT_TRUE(window.taCompleteInfo()->isAncestorOf(content->childAt(p)) || content->childAt(p) == window.taCompleteInfo())
            << p.x() << "," << p.y();
    // y 270 lies below the overlay's bottom edge at 250, inside the homepage link at y 265 to 285.
    EXPECT_EQ(content->childAt(20, 270), window.VelnorHomepage()) << "the footer stays uncovered";
}

// ---- Copyright line

struct CopyrightCase {
    int thisYear;
    qint64 firstYear;
    const char* expected;
};

class CopyrightLine : public AboutWindowTest, public ::testing::WithParamInterface<CopyrightCase> {};

TEST_P(CopyrightLine, NamesTheFirstYearAndTheCurrentOneWhenTheyDiffer)
{
    // The clock stands one minute before the year turns; the later year in each expected line is
    // always this clock's year.
    clock.at = QDateTime(QDate(GetParam().thisYear, 12, 31), QTime(23, 59));
    Module1::FirstReleaseYear = GetParam().firstYear;

    EXPECT_EQ(open().CopyrightText()->Text(), QString::fromUtf8(GetParam().expected));
}

// Cases cover a span of years, a single year when both match, and a five-digit year that must
// appear whole; test names are built as "In" plus thisYear, e.g. In10000.
INSTANTIATE_TEST_SUITE_P(Years, CopyrightLine,
                         ::testing::Values(CopyrightCase{2026, 2014, "\xC2\xA9 2014-2026"},
                                           CopyrightCase{2014, 2014, "\xC2\xA9 2014"},
                                           CopyrightCase{10000, 2014, "\xC2\xA9 2014-10000"}),
                         [](const auto& info) { return "In" + std::to_string(info.param.thisYear); });

TEST_F(AboutWindowTest, AnOpenWindowKeepsItsYearAndTheNextOneTakesTheNewYear)
{
    clock.at = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    wAbout& first = open();
    // The clock passes into the next year while the window stays open; the open window must keep
    // the year read at its opening.
    clock.at = QDateTime(QDate(2027, 1, 1), QTime(0, 1));

    EXPECT_EQ(wAbout::instance().CopyrightText()->Text(), QString::fromUtf8("\xC2\xA9 2014-2026"));
    // Closing lets the next open() build a new window, which reads the clock again and takes the
    // new year.
    first.Close();
    EXPECT_EQ(open().CopyrightText()->Text(), QString::fromUtf8("\xC2\xA9 2014-2027"));
}

// ---- Logo and footer by appearance

struct Look {
    bool dark;
    const char* logo;
    QRgb band;
    QRgb line;
};

class ByAppearance : public AboutWindowTest, public ::testing::WithParamInterface<Look> {
protected:
    // The appearance goes to the fixture's constructor, so the window is built in that appearance
    // from the start; GetParam() may be called here because the class takes WithParamInterface.
    ByAppearance() : AboutWindowTest(GetParam().dark) {}
};

TEST_P(ByAppearance, FooterBandLineAndLogo)
{
    wAbout& window = open();
    const QImage shot = render(window);

    EXPECT_EQ(backdropOf(*window.cvApp()).pixel(0, 0), PlainPictures::colourOf(QString::fromLatin1(GetParam().logo)));
    // Row 249 is the last backdrop row; the line lies at row 250 and the band fills rows 251 to
    // 299, the bottom of the 300-pixel window.
    EXPECT_EQ(shot.pixel(100, 249), PlainPictures::colourOf(QStringLiteral("Screencapture256_About")))
        << "the backdrop above the line";
    // The four columns span the full 600-pixel width, both edges included.
    for (int x : {0, 150, 300, 599}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(shot.pixel(x, 250) & 0xFFFFFF, GetParam().line);
        EXPECT_EQ(shot.pixel(x, 251) & 0xFFFFFF, GetParam().band);
        EXPECT_EQ(shot.pixel(x, 299) & 0xFFFFFF, GetParam().band);
    }
}

TEST_P(ByAppearance, HintColours)
{
    wAbout& window = open();
    const bool dark = GetParam().dark;

    // The hint box turns dark with a white border and text in the dark appearance; in the light
    // one it is white with black border and text.
    EXPECT_EQ(window.raClick()->FillColor().rgb() & 0xFFFFFF, dark ? 0x212121u : 0xFFFFFFu);
    EXPECT_EQ(window.raClick()->BorderColor().rgb() & 0xFFFFFF, dark ? 0xFFFFFFu : 0x000000u);
    EXPECT_EQ(window.LabelClick()->TextColor().rgb() & 0xFFFFFF, dark ? 0xFFFFFFu : 0x000000u);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ByAppearance,
                         ::testing::Values(Look{false, "TamrixLogoV3Black128", 0x3E3E3E, 0x666666},
                                           Look{true, "TamrixLogoV3White128", 0x2A2A2A, 0x4C4C4C}),
                         [](const auto& info) { return info.param.dark ? "Dark" : "Light"; });

TEST_F(AboutWindowTest, AfterAChangeOfAppearanceOnlyTheFooterFollows)
{
    wAbout& window = open();
    // Switching after opening: the footer band and line repaint in dark colours, while the logo
    // and the hint fill keep what the light appearance gave them at opening.
    appearance.dark = true;
    const QImage shot = render(window);

    EXPECT_EQ(shot.pixel(300, 280) & 0xFFFFFF, 0x2A2A2Au);
    EXPECT_EQ(shot.pixel(300, 250) & 0xFFFFFF, 0x4C4C4Cu);
    EXPECT_EQ(backdropOf(*window.cvApp()).pixel(0, 0), PlainPictures::colourOf(QStringLiteral("TamrixLogoV3Black128")));
    EXPECT_EQ(window.raClick()->FillColor().rgb() & 0xFFFFFF, 0xFFFFFFu);
}

// ---- QR code

TEST_F(AboutWindowTest, QrCodeOfTheProductPageGrowsUpAndLeftUnderThePointerAndReadsAtBothSizes)
{
    wAbout& window = open();
    Canvas* qr = window.cvQR1();

    // At rest the code is made at the canvas's 64 pixels, not drawn at another size and scaled by
    // the widget.
    EXPECT_EQ(backdropOf(*qr).size(), QSize(64, 64));
    EXPECT_EQ(DecodeQrCodes(backdropOf(*qr), 8), QStringList{kProductPage});
    // The rendered window is decoded as well, to check the code as it is drawn and not only the
    // canvas picture.
    EXPECT_EQ(DecodeQrCodes(render(window).copy(508, 164, 96, 80)), QStringList{kProductPage}) << "as drawn";

    hover(qr);
    // The canvas keeps its bottom-right corner while growing: 352 + 236 = 588 and 8 + 236 = 244,
    // equal to 524 + 64 and 180 + 64.
    EXPECT_EQ(placeOf(*qr), QRect(352, 8, 236, 236));
    // The picture is remade at 236 pixels for the grown canvas.
    EXPECT_EQ(backdropOf(*qr).size(), QSize(236, 236));
    EXPECT_EQ(DecodeQrCodes(render(window).copy(340, 0, 260, 250)), QStringList{kProductPage});

    leaveTo(window, {100, 100});
    EXPECT_EQ(placeOf(*qr), QRect(524, 180, 64, 64));
    EXPECT_EQ(backdropOf(*qr).size(), QSize(64, 64));
    EXPECT_EQ(DecodeQrCodes(backdropOf(*qr), 8), QStringList{kProductPage});
}

TEST_F(AboutWindowTest, QrCanvasIsBackInItsPlaceAfterAnyNumberOfEnterExitPairs)
{
    wAbout& window = open();
    Canvas* qr = window.cvQR1();
    // Five rounds: an offset that built up on each grow and shrink would show in the final place,
    // which is checked both as reported and as drawn.
    for (int i = 0; i < 5; ++i) {
        hover(qr);
        ASSERT_EQ(placeOf(*qr), QRect(352, 8, 236, 236)) << "pass " << i;
        leaveTo(window, {20, 20});
    }
    EXPECT_EQ(placeOf(*qr), QRect(524, 180, 64, 64));
    EXPECT_EQ(drawnAt(window, *qr), QRect(524, 180, 64, 64));
}

TEST_F(AboutWindowTest, ATranslatedProductPageChangesTheCode)
{
    // QTemporaryDir removes its directory when it goes out of scope at the end of the test.
    QTemporaryDir dir;
    const QString page = QStringLiteral("https://tamrix.example/de/apps/fsc/");
    // The message gives the source text langProductPageWeb in context ModuleLanguage another
    // address, which the QR code must then encode, so the window reads the page through
    // translation when it opens.
    ASSERT_TRUE(compileTranslation(dir.path(), QStringLiteral("de"),
                                   QStringLiteral("<context><name>ModuleLanguage</name><message><source>"
                                                  "langProductPageWeb</source><translation>%1</translation>"
                                                  "</message></context>")
                                       .arg(page)));
    // The file is compiled for "de" but loaded for "de-DE"; the test needs this pair to match.
    ASSERT_TRUE(platform::LoadTranslations(dir.path(), {QStringLiteral("de-DE")}));

    wAbout& window = open();
    EXPECT_EQ(DecodeQrCodes(backdropOf(*window.cvQR1()), 8), QStringList{page});
    // Unloading keeps the translation away from later tests; an ASSERT failing above would return
    // before reaching it.
    platform::UnloadTranslations();
}

TEST_F(AboutWindowTest, AnAddressTooLongForAQrCodeLeavesTheCanvasAsItWasButStillMoves)
{
    QTemporaryDir dir;
    // An address of over 8000 characters is longer than a QR Code can hold, so encoding fails at
    // both sizes.
    ASSERT_TRUE(compileTranslation(dir.path(), QStringLiteral("de"),
                                   QStringLiteral("<context><name>ModuleLanguage</name><message><source>"
                                                  "langProductPageWeb</source><translation>https://tamrix.example/%1"
                                                  "</translation></message></context>")
                                       .arg(QString(8000, QLatin1Char('x')))));
    ASSERT_TRUE(platform::LoadTranslations(dir.path(), {QStringLiteral("de-DE")}));

    wAbout& window = open();
    Canvas* qr = window.cvQR1();
    // A failed encoding leaves no picture on the canvas instead of stopping the window from
    // opening.
    EXPECT_TRUE(backdropOf(*qr).isNull());
    EXPECT_FALSE(window.isClosed()) << "the window opens all the same";

    hover(qr);
    // The canvas still grows and shrinks with the pointer even though it shows no picture.
    EXPECT_EQ(placeOf(*qr), QRect(352, 8, 236, 236));
    EXPECT_TRUE(backdropOf(*qr).isNull());
    leaveTo(window, {100, 100});
    EXPECT_EQ(placeOf(*qr), QRect(524, 180, 64, 64));
    platform::UnloadTranslations();
}

// ---- Links

// The blue reads on the dark band; on the light one it falls just short, and
// a lighter shade of it stands in.
TEST_F(AboutWindowTest, LinksTurnBlueWithAPointingHandUnderThePointerAndWhiteAgainAfter)
{
    wAbout& window = open();
    // The appearance changes after opening, so the colour on hover must follow the current
    // appearance; the band colours are the ones ByAppearance expects for each.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.dark = dark;
        const QColor band(dark ? 0x2A2A2A : 0x3E3E3E);
        for (Label* link : {window.VelnorHomepage(), window.VelnorMail()}) {
            SCOPED_TRACE(link->name().toStdString());
            hover(link);
            const QColor blue = link->TextColor();
            // Only the dark band demands the exact blue; on the light band any shade passes if it
            // keeps the hue and reaches a contrast ratio of at least 4.5 against the band.
            if (dark) {
                EXPECT_EQ(blue.rgb() & 0xFFFFFF, 0x2CAAE7u);
            }
            EXPECT_TRUE(contrast::sameHue(blue, QColor(0x2CAAE7))) << blue.name().toStdString();
            EXPECT_GE(contrast::ratio(blue, band), 4.5) << blue.name().toStdString();
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
            // (300, 150) is clear of both links, so the move leaves the link.
            leaveTo(window, {300, 150});
            EXPECT_EQ(link->TextColor().rgb() & 0xFFFFFF, 0xFFFFFFu);
            EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
        }
    }
}

TEST_F(AboutWindowTest, PressOnTheWebAddressOpensTheHomePageNotTheLabelText)
{
    wAbout& window = open();
    // urls.opened records each address the window asked to open.
    QTest::mouseClick(window.VelnorHomepage(), Qt::LeftButton);

    EXPECT_EQ(urls.opened, QStringList{ModuleLanguage::langTamrixSiteURL()});
    // The homepage link shows a different text than the address it opens, so a press that opened
    // the label text would fail the check above.
    EXPECT_NE(ModuleLanguage::langTamrixSiteURL(), window.VelnorHomepage()->Text());
    EXPECT_FALSE(window.VelnorHomepage_MouseDown(*window.VelnorHomepage(), 0, 0));
}

TEST_F(AboutWindowTest, PressOnTheMailAddressComposesTheProblemReport)
{
    FakeProfiler profiler(hardwareOverview("      Processor Name: Test CPU\n"));
    wAbout& window = open();
    // Cleared after opening, so only what the press opens is counted.
    urls.opened.clear();

    QTest::mouseClick(window.VelnorMail(), Qt::LeftButton);

    ASSERT_EQ(urls.opened.size(), 1);
    const QUrl mail(urls.opened.first());
    EXPECT_EQ(mail.scheme(), "mailto");
    // FullyDecoded turns percent-encoded characters back into text before the prefix is compared.
    EXPECT_THAT(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).toStdString(),
                StartsWith("Error Report: "));
    EXPECT_TRUE(profiler.ran()) << "with a fresh hardware report";
}

// ---- Version line

QString mailSubject(const QString& link)
{
    // QUrlQuery gives an empty string when the link carries no subject.
    return QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
}

TEST_F(AboutWindowTest, OpeningFillsTheThreeLinesFromFreshStrings)
{
    FakeProfiler profiler(hardwareOverview("      Processor Name: Test CPU 9000\n"));
    // "stale" is set before opening, so the window must rebuild BuildString rather than show what
    // it held.
    ModuleErrorAndFeature::BuildString = QStringLiteral("stale");
    wAbout& window = open();

    EXPECT_EQ(window.CPULabel()->Text(), "CPU: Test CPU 9000");
    EXPECT_THAT(window.PlatformLabel()->Text().toStdString(), StartsWith("Platform: "));
    EXPECT_THAT(window.VersionsText()->Text().toStdString(), StartsWith("Version: "));

    EXPECT_EQ(window.VersionsText()->Text(), ModuleErrorAndFeature::BuildString);
    EXPECT_NE(window.VersionsText()->Text(), "stale");
    EXPECT_EQ(window.PlatformLabel()->Text(), ModuleErrorAndFeature::PlatformString);
    EXPECT_EQ(window.CPULabel()->Text(), ModuleErrorAndFeature::CPUString) << "replaced even when empty";
}

TEST_F(AboutWindowTest, AnEmptyProcessorStringEmptiesTheProcessorLine)
{
    // Output without a colon gives an empty processor string, and the line then shows nothing, not
    // even the "CPU: " prefix.
    FakeProfiler profiler("no colon in here\n");
    EXPECT_EQ(open().CPULabel()->Text(), QString());
}

TEST_F(AboutWindowTest, EachPressOnTheVersionLineSwitchesBetweenShortAndLongForm)
{
    // Modes 0 and 1 give the short and long form; both are taken from the shared BuildString
    // before any window exists.
    ModuleErrorAndFeature::MakeBuildString(0);
    const QString shortForm = ModuleErrorAndFeature::BuildString;
    ModuleErrorAndFeature::MakeBuildString(1);
    const QString longForm = ModuleErrorAndFeature::BuildString;
    ASSERT_NE(shortForm, longForm);

    wAbout& window = open();
    Label* line = window.VersionsText();
    EXPECT_EQ(line->Text(), shortForm);
    // Three presses alternate long, short, long, and each rewrites the shared BuildString that
    // later mails quote.
    for (const QString& expected : {longForm, shortForm, longForm}) {
        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_EQ(line->Text(), expected);
        EXPECT_EQ(ModuleErrorAndFeature::BuildString, expected) << "the mails quote the form built last";
        EXPECT_EQ(window.ShowBuildInfo, expected == longForm);
    }

    // The window is closed with the long form built last, and the first feature request is sent
    // with no window open.
    window.Close();
    ModuleErrorAndFeature::SendFeatureRequest();
    wAbout& next = open();
    EXPECT_NE(&next, &window);
    EXPECT_FALSE(next.ShowBuildInfo);
    // The new window opens with the short form and rebuilds BuildString, so the second request
    // quotes the short form.
    EXPECT_EQ(next.VersionsText()->Text(), shortForm);
    ModuleErrorAndFeature::SendFeatureRequest();

    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_THAT(mailSubject(urls.opened[0]).toStdString(), ::testing::EndsWith(" " + longForm.toStdString()))
        << "the long form outlives the window";
    EXPECT_THAT(mailSubject(urls.opened[1]).toStdString(), ::testing::EndsWith(" " + shortForm.toStdString()));
}

TEST_F(AboutWindowTest, ShowingTheOpenWindowAgainChangesNothingInIt)
{
    wAbout& window = open();
    QTest::mouseClick(window.VersionsText(), Qt::LeftButton);
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);
    const QString line = window.VersionsText()->Text();

    // A second open() while the window is shown hands back the same window and leaves the version
    // form and the open overlay as they were.
    wAbout& again = open();

    EXPECT_EQ(&again, &window);
    EXPECT_TRUE(again.ShowBuildInfo);
    EXPECT_EQ(again.VersionsText()->Text(), line);
    EXPECT_TRUE(again.taCompleteInfo()->isVisible());
}

// ---- Overlay, hint and keys

TEST_F(AboutWindowTest, PressOnTheFeatureTextShowsTheOverlayWithFocusAndAPressInItHidesIt)
{
    wAbout& window = open();
    platform::TextArea* overlay = window.taCompleteInfo();

    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);
    EXPECT_TRUE(overlay->isVisible());
    // Focus goes into the overlay, so key presses reach it (see the next test).
    EXPECT_TRUE(overlay->hasFocus());

    // Mouse presses on a text area arrive at its viewport, so that is where the click is sent.
    QTest::mouseClick(overlay->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(AboutWindowTest, EscInTheOverlayHidesItAndOtherKeysChangeNothing)
{
    wAbout& window = open();
    platform::TextArea* overlay = window.taCompleteInfo();
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);

    // A and Delete would type or delete in a writable area; here the text stays, the overlay stays
    // open and the window stays open.
    QTest::keyClick(overlay, Qt::Key_A);
    QTest::keyClick(overlay, Qt::Key_Delete);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->Text(), ModuleLanguage::langAppInfoTextString());
    EXPECT_FALSE(window.isClosed());

    // The key handler is called directly with a one-character string; apart from returning false,
    // it must hide the overlay.
    EXPECT_FALSE(window.taCompleteInfo_KeyDown(*overlay, QString(QChar(27))));
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(AboutWindowTest, EscClosesTheWindowOtherKeysDoNothing)
{
    wAbout& window = open();
    // QPointer turns null once the window object is destroyed, so the check below shows Esc
    // deletes the window and does not merely hide it.
    QPointer<wAbout> guard(&window);

    QTest::keyClick(&window, Qt::Key_X);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isClosed());

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isClosed());
    QTRY_VERIFY(guard.isNull());
}

TEST_F(AboutWindowTest, TheHintStandsClearOfTheOverlaysScrollBar)
{
    wAbout& window = open();
    platform::TextArea* overlay = window.taCompleteInfo();
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);
    QTest::mouseMove(overlay->viewport(), QPoint(200, 150));
    ASSERT_TRUE(window.raClick()->isVisible());
    QScrollBar* bar = overlay->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the feature text is longer than the overlay";

    // Both rectangles are mapped into overlay coordinates, so they can be compared directly.
    const QRect hint(window.raClick()->mapTo(overlay, QPoint(0, 0)), window.raClick()->size());
    const QRect scrollBar(bar->mapTo(overlay, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(hint.intersects(scrollBar)) << "hint right edge " << hint.right() << ", scroll bar from " << scrollBar.left();
    EXPECT_GE(hint.left(), 1);
    // The right end of the hint's label, its x plus its width in overlay coordinates, must lie
    // within the box's right edge.
    EXPECT_LE(window.LabelClick()->mapTo(overlay, QPoint(window.LabelClick()->width(), 0)).x(), hint.right())
        << "the hint's text inside its box";
}

TEST_F(AboutWindowTest, HintShowsOnMovementOverTheOverlayAndVanishesWithinASecondOfRest)
{
    wAbout& window = open();
    platform::TextArea* overlay = window.taCompleteInfo();
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);
    EXPECT_FALSE(window.LabelClick()->isVisible());

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The x shifts by one each pass, so the second pass moves to a new position.
        QTest::mouseMove(overlay->viewport(), QPoint(200 + pass, 150));
        QElapsedTimer rest;
        rest.start();
        EXPECT_TRUE(window.LabelClick()->isVisible());
        EXPECT_TRUE(window.raClick()->isVisible());
        // The shown hint starts the timer in Multiple mode with its period of 1000 ms.
        EXPECT_EQ(window.Timer1()->RunMode(), Timer::RunModes::Multiple);

        // The wait may run to 3000 ms, but the hint has to vanish within 1300 ms of the move: one
        // 1000 ms period plus 300 ms for events to be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!window.LabelClick()->isVisible(), 3000);
        EXPECT_LE(rest.elapsed(), 1300);
        EXPECT_FALSE(window.raClick()->isVisible());
        // Only the hint goes; the overlay stays open.
        EXPECT_TRUE(overlay->isVisible());
    }
}

TEST_F(AboutWindowTest, APressInTheOverlayHidesTheHintWithIt)
{
    wAbout& window = open();
    platform::TextArea* overlay = window.taCompleteInfo();
    QTest::mouseClick(window.LabelAppInfo(), Qt::LeftButton);
    QTest::mouseMove(overlay->viewport(), QPoint(200, 150));
    ASSERT_TRUE(window.LabelClick()->isVisible());

    QTest::mouseClick(overlay->viewport(), Qt::LeftButton, {}, QPoint(200, 150));

    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(window.LabelClick()->isVisible());
    EXPECT_FALSE(window.raClick()->isVisible());
}

TEST_F(AboutWindowTest, TheTimerRaisesNothingUntilTheHintIsShown)
{
    wAbout& window = open();
    window.LabelClick()->setVisible(true); // a tick would hide it
    // The wait is longer than one period; since the timer stays off until movement shows the hint,
    // the label shown by hand must stay.
    QTest::qWait(1300);
    EXPECT_FALSE(window.LabelClick()->isHidden());
}

// ---- The status menu's About entry

std::shared_ptr<NSMenuItemMBS> statusMenuEntry(std::int64_t tag)
{
    // Returns the first entry in the menu that carries the tag, or null when no entry does, which
    // the caller asserts against.
    for (const auto& item : Module1::e->menu()->items())
        if (item->tag() == tag)
            return item;
    return nullptr;
}

QList<wAbout*> aboutWindows()
{
    QList<wAbout*> found;
    // Only top-level About windows that are not closed are counted, so a window still alive after
    // closing is left out.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<wAbout*>(widget); window && !window->isClosed())
            found << window;
    return found;
}

TEST_F(AboutWindowTest, TheStatusMenuAboutEntryShowsOneWindowAndBringsItBack)
{
    App::instance().CreateMenu();
    App::instance().AddMenu();
    std::shared_ptr<NSMenuItemMBS> about = statusMenuEntry(22);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->title(), "About ");

    about->Event_Action();
    ASSERT_EQ(aboutWindows().size(), 1);
    wAbout* window = aboutWindows().first();
    EXPECT_TRUE(window->isVisible());
    // Pressing the version line changes ShowBuildInfo; if the second menu action rebuilt or
    // reopened the window, it would be false again.
    QTest::mouseClick(window->VersionsText(), Qt::LeftButton);

    // The entry is looked up again instead of reusing `about`.
    statusMenuEntry(22)->Event_Action();
    EXPECT_EQ(aboutWindows(), QList<wAbout*>{window});
    EXPECT_TRUE(window->ShowBuildInfo) << "no second opening";
}

} // namespace
