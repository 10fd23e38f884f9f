/*
 * Builds and runs the About window. The constructor sets the window's size and backdrop, then
 * buildControls adds each control under a name, with its bounds, anchors, tab index and handler
 * lambdas; the accessors find the controls again by those same names. On opening, the version,
 * platform and processor lines are filled from ModuleErrorAndFeature's shared strings, and a click
 * on the version line swaps between the short and long build forms. The QR canvas grows while the
 * pointer is over it, and the two footer labels act as links. The full-text overlay and its timed
 * hint close on a click or on Escape.
 */
#include "about/wAbout.h"

#include "about/ModuleErrorAndFeature.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "core/Pictures.h"
#include "platform/Barcode.h"
#include "platform/SystemServices.h"

#include <QPainter>
#include <QStyle>
#include <QPen>

namespace {

using platform::Anchors;
using platform::Canvas;
using platform::Label;
using platform::Rectangle;
using platform::TextArea;
using platform::Timer;

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kLinkHover = 0x2CAAE7;
// Height of the footer band that Event_Paint fills. In the 300-pixel-high window the band runs
// from y 250 down, so the bottom-anchored labels at y 265, 20 high, sit inside it.
constexpr int kFooterHeight = 50;
// The grown size minus the shift equals the rest size (236 - 172 = 64), so the QR code's
// bottom-right corner stays put. At rest it spans x 524 to 588 and y 180 to 244. Grown, it starts
// at (352, 8) and still ends at 588 and 244.
constexpr int kQrAtRest = 64;
constexpr int kQrGrown = 236;
constexpr int kQrShift = 172;

QColor rgb(QRgb value)
{
    return QColor(value);
}

// Both Event_Paint and showLink use this band colour, so a link's hover shade is checked against
// the band that is actually painted.
QColor footerBand(bool dark)
{
    return rgb(dark ? 0x2A2A2A : 0x3E3E3E);
}

constexpr Anchors kLeftTop{true, true, false, false};
constexpr Anchors kLeftBottom{true, false, false, true};
constexpr Anchors kRightBottom{false, false, true, true};
constexpr Anchors kAllEdges{true, true, true, true};

// buildControls fills this positionally from brace lists. The field order is therefore part of
// every call site: bounds, text, tooltip, font size, bold, colour, anchors, tab index, then
// optionally onWindow and multiline, which default to false.
struct LabelLayout {
    QRect bounds;
    QString text;
    QString tooltip;
    qreal fontSize; // 0: the system's size
    bool bold;
    QRgb colour;
    Anchors anchors;
    int tabIndex;
    // On the window's own background, where the colour gives way to one that
    // reads on it; otherwise on a ground the window paints in colours of
    // its own.
    bool onWindow = false;
    bool multiline = false;
};

void configure(Label& label, const LabelLayout& layout)
{
    // The rooms are laid out for a system font of 12 pixels; with the larger
    // fonts of many desktops a line that outgrows its room gets a smaller
    // font. A multi-line label shows what its room holds.
    label.setMultiline(layout.multiline);
    // Only single-line labels shrink their font; a multi-line label keeps its size and clips.
    if (!layout.multiline)
        label.setFontShrinksToFit();
    label.setText(layout.text);
    label.setToolTip(layout.tooltip);
    if (layout.onWindow)
        label.setReadableTextColor(rgb(layout.colour));
    else
        label.setTextColor(rgb(layout.colour));
    // The bounds are set before the font style, so a label that shrinks its font to fit measures
    // against its final room.
    label.setBounds(layout.bounds.x(), layout.bounds.y(), layout.bounds.width(), layout.bounds.height());
    label.setFontStyle(layout.fontSize, layout.bold);
    label.setAnchors(layout.anchors);
    label.setTabIndex(layout.tabIndex);
}

// The product page as a QR code, scaled to `width` x `height` without
// smoothing, becomes the canvas's backdrop. A generator that yields no
// picture makes the scaling throw, so the canvas keeps its backdrop.
void drawQrCode(Canvas& canvas, int width, int height)
{
    BarcodeGeneratorMBS generator;
    generator.Symbology = 58; // QR Code
    generator.BorderWidth = 1;
    generator.ForeColor = rgb(kBlack);
    generator.BackColor = rgb(0xE1E1E1);
    generator.Encode(ModuleLanguage::langProductPageWeb());
    canvas.setBackdrop(PictureRotateGlobalsMBS::ScaleMBS(generator.Picture(), width, height, false, 0));
}

// Checks whether the key is the ESC control character, code 27. An empty key string returns false
// before at(0) is read.
bool isEscape(const QString& key)
{
    return !key.isEmpty() && key.at(0).unicode() == 27;
}

void showLink(Label& label, bool underPointer)
{
    // The accent only just fails to read on the light band: there a lighter
    // shade of it stands in.
    label.setTextColor(underPointer ? platform::ReadableShade(rgb(kLinkHover), footerBand(platform::IsDarkMode()))
                                    : rgb(kWhite));
    // The pointing-hand cursor, together with the colour change, marks the label as clickable only
    // while the pointer is over it.
    label.setCursor(underPointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace

wAbout& wAbout::instance()
{
    return platform::singleInstance<wAbout>();
}

wAbout::wAbout()
{
    // Starts at false to match Event_Opening, which always shows the short build form first.
    ShowBuildInfo = false;

    setTitle(ModuleLanguage::langAbout());
    setBackdrop(Screencapture256_About());
    setContentSize(600, 300);
    setMinimumContentSize(550, 300);
    setMaximumContentSize(32000, 32000);
    // The window is fixed at 600 x 300 content, so the hard-coded coordinates in buildControls,
    // including the overlay's width of 600, hold.
    setResizable(false);
    setTitleBarButtons(true, false, false);
    setCentered(true);

    // Controls are added only after the window's size is set, because their positions assume the
    // 600 x 300 content area.
    buildControls();
}

void wAbout::buildControls()
{
    const QString appInfo = ModuleLanguage::langAppInfoTextString();
    const QString clickToClose = ModuleLanguage::langClickToClose();

    auto* versionsText = add<Label>(QStringLiteral("VersionsText"));
    // The text is a placeholder; Event_Opening replaces it with BuildString, and a click toggles
    // between the short and long build forms.
    configure(*versionsText,
              {{260, 38, 328, 20}, QStringLiteral("Version 1.0.0"), {}, 11, false, kBlack, kLeftTop, 1, true});
    versionsText->MouseDown = [this](Label& l, int x, int y) { return VersionsText_MouseDown(l, x, y); };

    auto* progTitel = add<Label>(QStringLiteral("ProgTitel"));
    configure(*progTitel, {{260, 0, 328, 47}, ModuleLanguage::langAppName(), {}, 20, true, kBlack, kLeftTop, 10, true});

    auto* platformLabel = add<Label>(QStringLiteral("PlatformLabel"));
    configure(*platformLabel,
              {{260, 57, 328, 20}, QStringLiteral("Platform"), {}, 11, false, kBlack, kLeftTop, 14, true});

    auto* copyrightText = add<Label>(QStringLiteral("CopyrightText"));
    configure(*copyrightText,
              {{163, 265, 271, 20}, QStringLiteral("\u00A9 Copyright"), {}, 0, false, kWhite, kLeftBottom, 23});
    copyrightText->Opening = [this](Label& l) { CopyrightText_Opening(l); };

    auto* labelAppInfo = add<Label>(QStringLiteral("LabelAppInfo"));
    configure(*labelAppInfo, {{260, 102, 328, 68}, appInfo, ModuleLanguage::langAppInfoHT(), 0, false, kBlack,
                              kLeftTop, 25, true, true});
    labelAppInfo->MouseDown = [this](Label& l, int x, int y) { return LabelAppInfo_MouseDown(l, x, y); };

    auto* app = add<Canvas>(QStringLiteral("cvApp"));
    // The black logo is a default; cvApp_Opening calls UpdateItems, which picks the white logo in
    // dark mode.
    app->setBackdrop(TamrixLogoV3Black128());
    app->setBounds(260, 175, 128, 72);
    app->setAnchors(kLeftBottom);
    app->setTabIndex(26);
    app->setFocusPolicy(Qt::NoFocus);
    app->Opening = [this](Canvas& c) { cvApp_Opening(c); };

    auto* qr = add<Canvas>(QStringLiteral("cvQR1"));
    qr->setBounds(524, 180, kQrAtRest, kQrAtRest);
    qr->setAnchors(kRightBottom);
    qr->setTabIndex(18);
    qr->setFocusPolicy(Qt::NoFocus);
    qr->Opening = [this](Canvas& c) { cvQR1_Opening(c); };
    qr->MouseExit = [this](Canvas& c) { cvQR1_MouseExit(c); };
    qr->MouseEnter = [this](Canvas& c) { cvQR1_MouseEnter(c); };

    auto* cpuLabel = add<Label>(QStringLiteral("CPULabel"));
    configure(*cpuLabel, {{260, 76, 328, 20}, QStringLiteral("CPU:"), {}, 11, false, kBlack, kLeftTop, 27, true});

    auto* homepage = add<Label>(QStringLiteral("VelnorHomepage"));
    configure(*homepage, {{12, 265, 130, 20}, ModuleLanguage::langTamrixURL(), ModuleLanguage::langOpenHomepage(), 0,
                          false, kWhite, kLeftBottom, 22});
    homepage->MouseDown = [this](Label& l, int x, int y) { return VelnorHomepage_MouseDown(l, x, y); };
    homepage->MouseEnter = [this](Label& l) { VelnorHomepage_MouseEnter(l); };
    homepage->MouseExit = [this](Label& l) { VelnorHomepage_MouseExit(l); };

    auto* complete = add<TextArea>(QStringLiteral("taCompleteInfo"));
    complete->setText(appInfo);
    complete->setToolTip(clickToClose);
    complete->setBackgroundColor(rgb(kWhite));
    complete->setTextColor(rgb(kBlack));
    // The overlay starts hidden, 280 pixels above the content area; taCompleteInfo_Opening moves
    // it to the top. The click hint below uses the same starting point: raClick is 17 pixels lower
    // (-263) and LabelClick 28 pixels lower (-252).
    complete->setBounds(0, -280, 600, 250);
    complete->setVisible(false);
    complete->setReadOnly(true);
    complete->setAnchors(kAllEdges);
    complete->setTabIndex(28);
    complete->MouseDown = [this](TextArea& a, int x, int y) { return taCompleteInfo_MouseDown(a, x, y); };
    complete->Opening = [this](TextArea& a) { taCompleteInfo_Opening(a); };
    complete->KeyDown = [this](TextArea& a, const QString& key) { return taCompleteInfo_KeyDown(a, key); };
    complete->MouseMove = [this](TextArea& a, int x, int y) { taCompleteInfo_MouseMove(a, x, y); };

    auto* click = add<Rectangle>(QStringLiteral("raClick"), complete);
    click->setBorderColor(rgb(kBlack));
    click->setFillColor(rgb(kWhite));
    click->setBorderThickness(1.0);
    click->setCornerSize(16.0);
    // The hint stands clear of the overlay's scroll bar, with its margin on
    // both sides.
    const int scrollBar = complete->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, complete)
                          + 2 * complete->frameWidth();
    // The scroll-bar room plus a 5-pixel margin on each side. For example, with a 15-pixel scroll
    // bar and a 1-pixel frame, scrollBar is 17 and hintWidth is 600 - 17 - 10 = 573. The label, at
    // x 25 and 533 wide, then sits 20 pixels inside the rectangle on each side.
    const int hintWidth = 600 - scrollBar - 2 * 5;
    click->setBounds(5, -263, hintWidth, 46);
    click->setVisible(false);
    click->setTabIndex(0);
    click->Opening = [this](Rectangle& r) { raClick_Opening(r); };

    auto* labelClick = add<Label>(QStringLiteral("LabelClick"), click);
    configure(*labelClick, {{25, -252, hintWidth - 2 * 20, 20}, clickToClose, {}, 0, false, kBlack, kLeftTop, 0});
    labelClick->setCentered(true);
    labelClick->setVisible(false);
    labelClick->Opening = [this](Label& l) { LabelClick_Opening(l); };

    auto* timer = add<Timer>(QStringLiteral("Timer1"));
    timer->setEnabled(true);
    timer->setPeriod(1000);
    // The timer is enabled but stays idle (run mode Off) until a mouse move over the overlay sets
    // it to Multiple. Each tick after that hides the hint, and later ticks only hide it again.
    timer->setRunMode(Timer::RunModes::Off);
    timer->Action = [this](Timer& t) { Timer1_Action(t); };

    auto* mail = add<Label>(QStringLiteral("VelnorMail"));
    // Wide enough for the whole address with a larger desktop font; its right
    // edge stays where it was, clear of the copyright line.
    configure(*mail, {{437, 265, 150, 20}, ModuleLanguage::langTamrixEmail(), ModuleLanguage::langMailToHT(), 0,
                      false, kWhite, kRightBottom, 24});
    mail->MouseEnter = [this](Label& l) { VelnorMail_MouseEnter(l); };
    mail->MouseExit = [this](Label& l) { VelnorMail_MouseExit(l); };
    mail->MouseDown = [this](Label& l, int x, int y) { return VelnorMail_MouseDown(l, x, y); };
}

// ---- Control accessors

platform::Label* wAbout::VersionsText() const { return control<Label>(QStringLiteral("VersionsText")); }
// Each name here must be spelled exactly as it was given to add in buildControls.
platform::Label* wAbout::ProgTitel() const { return control<Label>(QStringLiteral("ProgTitel")); }
platform::Label* wAbout::PlatformLabel() const { return control<Label>(QStringLiteral("PlatformLabel")); }
platform::Label* wAbout::CopyrightText() const { return control<Label>(QStringLiteral("CopyrightText")); }
platform::Label* wAbout::LabelAppInfo() const { return control<Label>(QStringLiteral("LabelAppInfo")); }
platform::Canvas* wAbout::cvApp() const { return control<Canvas>(QStringLiteral("cvApp")); }
platform::Canvas* wAbout::cvQR1() const { return control<Canvas>(QStringLiteral("cvQR1")); }
platform::Label* wAbout::CPULabel() const { return control<Label>(QStringLiteral("CPULabel")); }
platform::Label* wAbout::VelnorHomepage() const { return control<Label>(QStringLiteral("VelnorHomepage")); }
platform::TextArea* wAbout::taCompleteInfo() const { return control<TextArea>(QStringLiteral("taCompleteInfo")); }
platform::Rectangle* wAbout::raClick() const { return control<Rectangle>(QStringLiteral("raClick")); }
platform::Label* wAbout::LabelClick() const { return control<Label>(QStringLiteral("LabelClick")); }
platform::Timer* wAbout::Timer1() const { return control<Timer>(QStringLiteral("Timer1")); }
platform::Label* wAbout::VelnorMail() const { return control<Label>(QStringLiteral("VelnorMail")); }

// ---- Version line

bool wAbout::VersionsText_MouseDown(Label&, int, int)
{
    ToggleBuildString();
    return false;
}

// The mode is taken from the flag before the flag flips. While the short form is shown (false),
// mode 1 builds the long form and the flag becomes true; the next click builds mode 0 again.
void wAbout::ToggleBuildString()
{
    ModuleErrorAndFeature::MakeBuildString(ShowBuildInfo ? 0 : 1);
    VersionsText()->setText(ModuleErrorAndFeature::BuildString);
    ShowBuildInfo = !ShowBuildInfo;
}

void wAbout::Event_Opening()
{
    // MakePlatformString comes first and may wait for the hardware query; it sets both
    // PlatformString and CPUString, which are read below.
    ModuleErrorAndFeature::MakePlatformString();
    // Mode 0, the short form, agrees with ShowBuildInfo starting at false.
    ModuleErrorAndFeature::MakeBuildString(0);
    VersionsText()->setText(ModuleErrorAndFeature::BuildString);
    PlatformLabel()->setText(ModuleErrorAndFeature::PlatformString);
    CPULabel()->setText(ModuleErrorAndFeature::CPUString);
}

// ---- Copyright line and logo

void wAbout::CopyrightText_Opening(Label& label)
{
    const qint64 year = platform::Now().date().year();
    const qint64 first = Module1::FirstReleaseYear;
    QString text = QStringLiteral("\u00A9 ") + QString::number(first);
    // When the current year equals the first release year, only that year is shown; otherwise the
    // two years are joined with a hyphen.
    if (year != first)
        text += QLatin1Char('-') + QString::number(year);
    label.setText(text);
}

void wAbout::cvApp_Opening(Canvas&)
{
    UpdateItems();
}

void wAbout::UpdateItems()
{
    // The logo follows the appearance at the moment of the call: white on dark, black on light.
    cvApp()->setBackdrop(platform::IsDarkMode() ? TamrixLogoV3White128() : TamrixLogoV3Black128());
}

// ---- QR code: grows up and to the left while the pointer is over it

void wAbout::cvQR1_Opening(Canvas& canvas)
{
    drawQrCode(canvas, kQrAtRest, kQrAtRest);
}

void wAbout::cvQR1_MouseExit(Canvas& canvas)
{
    // This undoes cvQR1_MouseEnter by moving back 172 pixels and returning to 64 x 64. It expects
    // each exit to follow an enter; without that pairing the canvas ends up displaced. The code is
    // then regenerated at the small size rather than scaled down.
    canvas.setTop(canvas.Top() + kQrShift);
    canvas.setLeft(canvas.Left() + kQrShift);
    canvas.setWidth(kQrAtRest);
    canvas.setHeight(kQrAtRest);
    drawQrCode(canvas, canvas.Width(), canvas.Height());
}

void wAbout::cvQR1_MouseEnter(Canvas& canvas)
{
    // Moves the canvas up and left by the shift and grows it to 236 x 236, with the bottom-right
    // corner fixed. The QR code is re-encoded at the new size so it stays sharp.
    canvas.setTop(canvas.Top() - kQrShift);
    canvas.setLeft(canvas.Left() - kQrShift);
    canvas.setWidth(kQrGrown);
    canvas.setHeight(kQrGrown);
    drawQrCode(canvas, canvas.Width(), canvas.Height());
}

// ---- Links

bool wAbout::VelnorHomepage_MouseDown(Label&, int, int)
{
    platform::ShowURL(ModuleLanguage::langTamrixSiteURL());
    return false;
}

void wAbout::VelnorHomepage_MouseEnter(Label& label)
{
    showLink(label, true);
}

void wAbout::VelnorHomepage_MouseExit(Label& label)
{
    showLink(label, false);
}

void wAbout::VelnorMail_MouseEnter(Label& label)
{
    showLink(label, true);
}

void wAbout::VelnorMail_MouseExit(Label& label)
{
    showLink(label, false);
}

bool wAbout::VelnorMail_MouseDown(Label&, int, int)
{
    // SendSupportRequest first runs the hardware query (GetHWDetails), so the mail program may
    // open only after a wait.
    ModuleErrorAndFeature::SendSupportRequest();
    return false;
}

// ---- Feature overlay and its hint

bool wAbout::LabelAppInfo_MouseDown(Label&, int, int)
{
    taCompleteInfo()->setVisible(true);
    // Focus goes to the overlay so that an Escape press reaches taCompleteInfo_KeyDown.
    taCompleteInfo()->setFocus();
    return false;
}

bool wAbout::taCompleteInfo_MouseDown(TextArea& area, int, int)
{
    area.setVisible(false);
    return false;
}

void wAbout::taCompleteInfo_Opening(TextArea& area)
{
    // The overlay moves from its starting top of -280 to the window's top edge; with anchors on
    // all edges it then covers the content once shown.
    area.setTop(0);
}

bool wAbout::taCompleteInfo_KeyDown(TextArea& area, const QString& key)
{
    // Escape only hides the overlay here; the window's own Event_KeyDown closes the whole window
    // on Escape.
    if (isEscape(key))
        area.setVisible(false);
    return false;
}

void wAbout::taCompleteInfo_MouseMove(TextArea&, int, int)
{
    // Any pointer movement over the overlay shows the click hint again and sets the timer running,
    // so the hint stays while the pointer moves and disappears on a later tick.
    LabelClick()->setVisible(true);
    raClick()->setVisible(true);
    Timer1()->setRunMode(Timer::RunModes::Multiple);
}

void wAbout::raClick_Opening(Rectangle& rectangle)
{
    const bool dark = platform::IsDarkMode();
    // Dark mode gets a dark fill with a white border; otherwise a white fill with a black border.
    // LabelClick_Opening picks the text colour to match.
    rectangle.setFillColor(rgb(dark ? 0x212121 : kWhite));
    rectangle.setBorderColor(rgb(dark ? kWhite : kBlack));
}

void wAbout::LabelClick_Opening(Label& label)
{
    label.setTextColor(rgb(platform::IsDarkMode() ? kWhite : kBlack));
}

void wAbout::Timer1_Action(Timer&)
{
    LabelClick()->setVisible(false);
    raClick()->setVisible(false);
}

// ---- The window's own events

void wAbout::Event_Paint(QPainter& g, const QRegion&)
{
    const bool dark = platform::IsDarkMode();
    const QColor band = footerBand(dark);
    const QColor line = rgb(dark ? 0x4C4C4C : 0x666666);
    const int width = g.device()->width();
    // The band covers the bottom kFooterHeight pixels of the paint device; on a 300-pixel-high
    // device, top is 250.
    const int top = g.device()->height() - kFooterHeight;

    g.fillRect(0, top, width, kFooterHeight, band);
    g.setPen(QPen(line, 1.0));
    // The line ends at the window's width, the band at the graphics' width.
    g.drawLine(QPointF(0, top), QPointF(Width(), top));
}

bool wAbout::Event_KeyDown(const QString& key)
{
    // The window's return value is false here as in every other handler; the key is not otherwise
    // consumed in this code.
    if (isEscape(key))
        Close();
    return false;
}
