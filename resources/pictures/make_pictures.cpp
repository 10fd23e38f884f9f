// Draws the bundle's named pictures and writes each one as <name>.png.
//
//   make_pictures <output folder> <name>...
//
// The build passes the names it wants; an unknown name is an error, so the
// list in the build and the drawings here cannot drift apart unnoticed.
//
// Small icons are drawn on a 16-unit grid scaled to the picture's size, with
// one-unit lines on half-unit coordinates so they land on whole pixels at 16
// and 32 pixels.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QList>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <numbers>
#include <tuple>

namespace {

// The two inks of the single-ink pictures: the menu icons draw their base variant in darkInk and
// their _white variant in whiteInk, and drawAppIcon takes whiteInk for MonoDark and darkInk for
// every other style.
const QColor darkInk(0x1f, 0x1f, 0x1f);
const QColor whiteInk(0xff, 0xff, 0xff);

// The stroke used by every small icon: round caps and joins. drawAppIcon builds its own
// square-cap, miter-join pens, so its rectangle edges end with square corners.
QPen pen(const QColor& color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A closed outline through the given corners.
QPainterPath outline(std::initializer_list<QPointF> corners)
{
    // addPolygon adds an open subpath; closeSubpath joins the last corner back to the first, so a
    // stroked outline has no gap at its start.
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(corners)));
    path.closeSubpath();
    return path;
}

// Cuts a transparent band along a stroke, so a line drawn across a shape
// stays readable in a single ink.
void clearStroke(QPainter& p, QPointF from, QPointF to, qreal width)
{
    // save and restore keep the Clear mode and the band's pen from reaching the caller's later
    // drawing.
    p.save();
    // Clear sets every pixel under the band to transparent, whatever the pen colour, so this needs
    // a target with an alpha channel; render paints into ARGB32_Premultiplied.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::transparent, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, to);
    p.restore();
}

// ---- Menu icons in one ink: the base picture in dark ink, `_white` in white.

void drawCursor(QPainter& p, const QColor& ink)
{
    // Filled only, with no pen, so the tip stays at exactly (4, 1.5) and no stroke widens the
    // shape.
    const QPolygonF arrow{{4.0, 1.5}, {4.0, 13.5}, {6.9, 10.7}, {8.9, 15.0}, {10.9, 14.1},
                          {8.9, 9.9}, {12.6, 9.9}};
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(arrow);
}

void drawSoundOff(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(outline({{1.0, 6.0}, {4.0, 6.0}, {8.0, 2.0}, {8.0, 14.0}, {4.0, 10.0}, {1.0, 10.0}}));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(ink, 1.2));
    // drawArc takes sixteenths of a degree: starting at -55 degrees and sweeping 110 gives an arc
    // centred on the positive x axis, so both waves open to the right of the speaker.
    p.drawArc(QRectF(5.5, 4.5, 6.0, 7.0), -55 * 16, 110 * 16);
    p.drawArc(QRectF(5.0, 2.0, 9.5, 12.0), -55 * 16, 110 * 16);
    // The slash: muted. A clear band keeps it apart from the speaker.
    clearStroke(p, {1.0, 1.0}, {15.0, 15.0}, 3.0);
    // The cleared band is 3 units wide and the slash 1.3, leaving (3 - 1.3) / 2 = 0.85 units of
    // transparent gap on each side; the band also runs half a unit past each end of the slash.
    p.setPen(pen(ink, 1.3));
    p.drawLine(QPointF(1.5, 1.5), QPointF(14.5, 14.5));
}

void drawClock(QPainter& p, const QColor& ink)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(ink, 1.3));
    p.drawEllipse(QPointF(8.0, 8.0), 6.4, 6.4);
    // Four ticks at 0, 90, 180 and 270 degrees, just inside the 6.4-unit ring; with y growing
    // downwards, i = 1 gives a tick from (8, 12.6) to (8, 13.2), at the bottom.
    for (int i = 0; i < 4; ++i) {
        const qreal a = i * std::numbers::pi / 2;
        p.setPen(pen(ink, 1.0));
        p.drawLine(QPointF(8.0 + 4.6 * std::cos(a), 8.0 + 4.6 * std::sin(a)),
                   QPointF(8.0 + 5.2 * std::cos(a), 8.0 + 5.2 * std::sin(a)));
    }
    // Both hands start at the centre: one straight up to y 4.2, the other 2.8 right and 1.6 down.
    p.setPen(pen(ink, 1.4));
    p.drawLine(QPointF(8.0, 8.0), QPointF(8.0, 4.2));
    p.drawLine(QPointF(8.0, 8.0), QPointF(10.8, 9.6));
}

void drawFolder(QPainter& p, const QColor& ink)
{
    const QPainterPath back = outline({{1.5, 13.5}, {1.5, 3.5}, {6.0, 3.5}, {7.5, 5.0}, {14.5, 5.0}, {14.5, 13.5}});
    // The fill is the ink at 30% opacity, so the white variant gets a translucent white body under
    // its full-strength outline.
    QColor wash = ink;
    wash.setAlphaF(0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawPath(back);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(ink, 1.0));
    p.drawPath(back);
    // Drawn after the body, so the line lies over the fill.
    p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
}

void drawHelp(QPainter& p, const QColor& ink)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(ink, 1.2));
    p.drawEllipse(QPointF(8.0, 8.0), 6.6, 6.6);
    // The hook is a circle of radius 2.1 centred at (8, 5.7); Qt's positive angles turn
    // counter-clockwise on screen, so starting at 165 degrees and sweeping -225 runs clockwise
    // over the top and ends at -60 degrees, right of and below the centre, where the stem
    // continues down to (8, 9.6).
    const QRectF hook(5.9, 3.6, 4.2, 4.2);
    QPainterPath mark;
    mark.arcMoveTo(hook, 165);
    mark.arcTo(hook, 165, -225);
    mark.lineTo(8.0, 8.9);
    mark.lineTo(8.0, 9.6);
    p.setPen(pen(ink, 1.6));
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8.0, 11.9), 1.0, 1.0);
}

void drawGear(QPainter& p, const QColor& ink)
{
    QPainterPath gear;
    // The body circle has radius 5.3 and each tooth spans 4.0 to 7.4 units from the centre, so
    // every tooth overlaps the body and united merges them into one outline.
    gear.addEllipse(QPointF(8.0, 8.0), 5.3, 5.3);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-1.3, -7.4, 2.6, 3.4), 0.4, 0.4);
        QTransform turn;
        // translate followed by rotate maps a point by rotating it about the origin first and then
        // moving it to the centre, so each tooth turns about the gear's middle.
        turn.translate(8.0, 8.0);
        turn.rotate(i * 45.0);
        gear = gear.united(turn.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(8.0, 8.0), 2.2, 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The hole is subtracted from the merged outline, so it stays transparent rather than being
    // painted over.
    p.drawPath(gear.subtracted(hole));
}

void drawPower(QPainter& p, const QColor& ink)
{
    // The ring has radius 5.8 around (8, 8.7); starting at 123 degrees and sweeping 294 ends at
    // 417 = 57 degrees, leaving a 66-degree gap centred on the top for the stem.
    const QRectF ring(2.2, 2.9, 11.6, 11.6);
    QPainterPath arc;
    arc.arcMoveTo(ring, 123);
    arc.arcTo(ring, 123, 294);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(ink, 1.6));
    p.drawPath(arc);
    p.drawLine(QPointF(8.0, 1.5), QPointF(8.0, 7.8));
}

// ---- Pictures shown unchanged in both appearances: colour with a dark outline
// and light inner parts, so they read on light and on dark menus.

void drawClipboard(QPainter& p)
{
    // This local colour hides the outline() helper for the rest of the function, so no path can be
    // built with outline() here.
    const QColor outline(0x4a, 0x31, 0x14);
    p.setPen(pen(outline, 1.0));
    p.setBrush(QColor(0xc0, 0x86, 0x42));
    p.drawRoundedRect(QRectF(2.5, 2.5, 11.0, 13.0), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.0, 5.0, 8.0, 9.0));
    p.setPen(pen(QColor(0x8c, 0x8c, 0x8c), 1.0));
    for (qreal y : {7.5, 9.5, 11.5})
        p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    p.setPen(pen(QColor(0x30, 0x30, 0x30), 1.0));
    p.setBrush(QColor(0xb8, 0xbe, 0xc6));
    // The clip is drawn last so it covers the top edge of the board.
    p.drawRoundedRect(QRectF(5.5, 1.0, 5.0, 3.0), 1.0, 1.0);
}

void drawEnvelope(QPainter& p, const QColor& paper, const QColor& outline)
{
    const QRectF body(1.5, 3.5, 13.0, 9.0);
    p.setPen(pen(outline, 1.0));
    p.setBrush(paper);
    p.drawRect(body);
    p.setBrush(Qt::NoBrush);
    // The flap runs from the two top corners down to the middle at (8, 9); the two lower lines
    // stop short of it, at y 7.5.
    p.drawPolyline(QPolygonF{{1.5, 3.5}, {8.0, 9.0}, {14.5, 3.5}});
    p.drawLine(QPointF(1.5, 12.5), QPointF(6.2, 7.5));
    p.drawLine(QPointF(14.5, 12.5), QPointF(9.8, 7.5));
}

void drawPhoto(QPainter& p)
{
    const QRectF frame(1.5, 2.5, 13.0, 11.0);
    // The gradient spans exactly the frame's height, 2.5 to 13.5, so the sky's two colours sit at
    // its top and bottom edges.
    QLinearGradient sky(0, 2.5, 0, 13.5);
    sky.setColorAt(0, QColor(0x7c, 0xc4, 0xff));
    sky.setColorAt(1, QColor(0xd8, 0xef, 0xff));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(frame);
    p.setBrush(QColor(0xff, 0xc9, 0x2e));
    p.drawEllipse(QPointF(11.0, 5.8), 1.6, 1.6);
    p.setBrush(QColor(0x3f, 0xa3, 0x4d));
    // The hill's corners include the frame's two bottom corners, so it fills the frame to its
    // lower edge.
    p.drawPath(outline({{1.5, 13.5}, {1.5, 10.5}, {5.5, 6.8}, {9.0, 10.0}, {11.0, 8.6}, {14.5, 11.5}, {14.5, 13.5}}));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(0x2a, 0x2a, 0x2a), 1.0));
    // The outline comes last, with no brush, so it lies over the sky, sun and hill edges.
    p.drawRect(frame);
}

void drawWindow(QPainter& p)
{
    const QColor outline(0x24, 0x33, 0x48);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13.0, 11.0));
    p.setBrush(QColor(0x3d, 0x7b, 0xd9));
    p.drawRect(QRectF(1.5, 2.5, 13.0, 3.0));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(3.8, 4.0), 0.8, 0.8);
    p.drawEllipse(QPointF(6.2, 4.0), 0.8, 0.8);
    p.setPen(pen(QColor(0xa9, 0xb4, 0xc2), 1.0));
    p.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
    p.drawLine(QPointF(3.5, 10.5), QPointF(10.5, 10.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(outline, 1.0));
    p.drawRect(QRectF(1.5, 2.5, 13.0, 11.0));
}

void drawFloppy(QPainter& p)
{
    p.setPen(pen(QColor(0x14, 0x2c, 0x52), 1.0));
    p.setBrush(QColor(0x2f, 0x62, 0xb0));
    // The cut corner, from (12.5, 1.5) to (14.5, 3.5), is the only corner not at a right angle.
    p.drawPath(outline({{1.5, 1.5}, {12.5, 1.5}, {14.5, 3.5}, {14.5, 14.5}, {1.5, 14.5}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd4, 0xd9, 0xe0));
    p.drawRect(QRectF(4.0, 2.0, 7.0, 4.5));
    // A small rectangle in the body colour over the shutter leaves a slot in it.
    p.setBrush(QColor(0x2f, 0x62, 0xb0));
    p.drawRect(QRectF(8.5, 2.8, 1.5, 3.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 8.5, 9.0, 5.5));
    p.setPen(pen(QColor(0x9a, 0xa3, 0xb0), 1.0));
    p.drawLine(QPointF(5.0, 10.5), QPointF(11.0, 10.5));
    p.drawLine(QPointF(5.0, 12.5), QPointF(9.5, 12.5));
}

// ---- The application icon: a screen with a selection being captured.

enum class IconStyle { ColourLight, ColourDark, MonoLight, MonoDark };

// Where the parts of the application icon lie, in the picture's design units.
struct ScreenLayout {
    // Bezel, neck and foot take one brush; screen and selection are drawn over the bezel.
    QRectF bezel;
    qreal radius;
    QRectF screen;
    QRectF selection;
    QRectF neck;
    QRectF foot;
    // Length of each arm of the corner marks when detailed is false; the detailed drawing uses 1.8
    // instead.
    qreal markReach; // corner marks of the plain drawing
};

// The 16-unit grid: whole pixels at 16 and at every multiple of 16 pixels.
// Bezel 0..15 x 1..11, glass 1..14 x 2..10, stand below.
const ScreenLayout grid16{{0.0, 1.0, 16.0, 11.0}, 1.5, {1.0, 2.0, 14.0, 9.0}, {4.0, 4.0, 8.0, 5.0},
                          {7.0, 12.0, 2.0, 2.0},  {4.0, 14.0, 8.0, 1.0}, 1.0};
// 22 and 24 pixels are no multiple of 16: scaled, every edge would fall between
// pixels and blur, so these sizes are laid out on their own pixel grid.
const ScreenLayout grid22{{0.0, 2.0, 22.0, 15.0}, 2.0, {1.0, 3.0, 20.0, 13.0}, {6.0, 6.0, 10.0, 7.0},
                          {10.0, 17.0, 2.0, 2.0}, {6.0, 19.0, 10.0, 1.0}, 2.0};
// In each layout the stand stacks under the bezel without gap: for grid24 the bezel ends at 3 + 16
// = 19, the neck spans 19 to 21 and the foot 21 to 22.
const ScreenLayout grid24{{0.0, 3.0, 24.0, 16.0}, 2.0, {1.0, 4.0, 22.0, 14.0}, {7.0, 7.0, 10.0, 8.0},
                          {11.0, 19.0, 2.0, 2.0}, {6.0, 21.0, 12.0, 1.0}, 2.0};

// The default grid16 is in 16 units and the Picture scales it; grid22 and grid24 are paired with a
// grid equal to the size, so one unit is one pixel.
void drawAppIcon(QPainter& p, IconStyle style, bool detailed, const ScreenLayout& layout = grid16)
{
    const bool mono = style == IconStyle::MonoLight || style == IconStyle::MonoDark;
    const QColor ink = style == IconStyle::MonoDark ? whiteInk : darkInk;
    // ColourDark takes the light bezel colour; all other styles take the dark one, and the mono
    // styles use the ink in its place.
    const QColor bezel = style == IconStyle::ColourDark ? QColor(0xe9, 0xeb, 0xee) : QColor(0x2e, 0x32, 0x38);
    const QColor accent(0xff, 0x9a, 0x1f);

    const QRectF& screen = layout.screen;
    const QRectF& selection = layout.selection;
    // A one-unit pen on this inset rectangle covers exactly the selection's outermost pixels:
    // grid16's selection 4..12 gives an edge at 4.5..11.5, and the stroke fills columns 4 and 11.
    const QRectF edge = selection.adjusted(0.5, 0.5, -0.5, -0.5); // its outline, on pixel centres

    p.setPen(Qt::NoPen);
    if (mono) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.0));
        // Inset by half a unit and with its radius reduced by half, so the outer edge of the
        // stroke meets the outline the colour styles fill.
        p.drawRoundedRect(layout.bezel.adjusted(0.5, 0.5, -0.5, -0.5), layout.radius - 0.5, layout.radius - 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setBrush(bezel);
        p.drawRoundedRect(layout.bezel, layout.radius, layout.radius);
    }
    // Neck and foot take whichever brush the branch above set: the bezel colour, or the ink in the
    // mono styles.
    p.drawRect(layout.neck);
    p.drawRoundedRect(layout.foot, 0.5, 0.5);

    if (mono) {
        QColor wash = ink;
        wash.setAlphaF(0.35);
        p.setBrush(wash);
        p.drawRect(selection);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(edge);
        // The mono styles stop here: no glass, shine or corner marks, and the inside of the bezel
        // stays transparent.
        return;
    }

    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(0x5c, 0xb4, 0xff));
    glass.setColorAt(1, QColor(0x1b, 0x55, 0xc2));
    p.setBrush(glass);
    p.drawRect(screen);
    // The shine is a triangle from the glass's top-left corner, 8 units along the top and 5.5 down
    // the left side.
    if (detailed) {
        // A faint highlight across the glass.
        QPainterPath shine;
        shine.moveTo(screen.topLeft());
        shine.lineTo(screen.left() + 8.0, screen.top());
        shine.lineTo(screen.left(), screen.top() + 5.5);
        shine.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawPath(shine);
    }
    // Translucent white, alpha 110 of 255, over the glass, so the selected area looks lighter than
    // the rest of the screen.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRect(selection);

    p.setBrush(Qt::NoBrush);
    if (detailed) {
        QPen dash(Qt::white, 0.25, Qt::DashLine);
        // Qt counts dash patterns in pen widths: 3 and 2 times 0.25 give 0.75-unit dashes and
        // 0.5-unit gaps, 12 and 8 pixels at 256 pixels.
        dash.setDashPattern({3.0, 2.0});
        p.setPen(dash);
        p.drawRect(selection);
    } else {
        p.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(edge);
    }

    // Orange corner marks of the selection.
    const qreal width = detailed ? 0.5 : 1.0;
    const qreal reach = detailed ? 1.8 : layout.markReach;
    // Detailed marks sit on the selection grown by half a unit; plain ones sit on edge, over the
    // white outline's own pixels, so near each corner they take its place.
    const QRectF marks = detailed ? selection.adjusted(-0.5, -0.5, 0.5, 0.5) : edge;
    p.setPen(QPen(accent, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (const auto& [corner, dx, dy] : {std::tuple{marks.topLeft(), 1, 1}, std::tuple{marks.topRight(), -1, 1},
                                         std::tuple{marks.bottomLeft(), 1, -1},
                                         std::tuple{marks.bottomRight(), -1, -1}}) {
        // Each mark is an L: from reach along y, through the corner, to reach along x; dx and dy
        // point inwards, so at the top right (dx -1, dy 1) the arms go down and to the left.
        p.drawPolyline(QPolygonF{{corner.x(), corner.y() + dy * reach}, corner, {corner.x() + dx * reach, corner.y()}});
    }
    if (detailed) {
        // The crosshair that drew the selection.
        p.setPen(QPen(Qt::white, 0.3));
        // The crosshair is centred 0.9 units beyond the selection's bottom-right corner, with arms
        // of 0.9 each way.
        const QPointF c = selection.bottomRight() + QPointF(0.9, 0.9);
        p.drawLine(c - QPointF(0.9, 0), c + QPointF(0.9, 0));
        p.drawLine(c - QPointF(0, 0.9), c + QPointF(0, 0.9));
    }
}

// ---- The maker: a square mark with a cut-out T, and the "@Tamrix" wordmark.

QPainterPath tamrixMark(const QRectF& square)
{
    // The mark is designed on 13 units; u scales it to any square, so drawLogo's 60-unit square
    // gives u = 60 / 13, about 4.6.
    const qreal u = square.width() / 13.0;
    auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * u, square.top() + y * u); };
    QPainterPath mark;
    mark.addRoundedRect(square, 2.6 * u, 2.6 * u);
    // The T, its bar slanted up to the right.
    const QPainterPath t = outline({at(2.5, 3.4), at(10.5, 2.4), at(10.5, 4.6), at(7.6, 4.9), at(7.6, 10.8),
                                    at(5.4, 10.8), at(5.4, 5.2), at(2.5, 5.6)});
    // Subtracting the T leaves it as a hole through the square.
    return mark.subtracted(t);
}

void drawMark(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A 13-unit square at 1.5 leaves a 1.5-unit margin on every side of the 16-unit grid.
    p.drawPath(tamrixMark(QRectF(1.5, 1.5, 13.0, 13.0)));
}

void drawLogo(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // 34 + 60 + 34 = 128, so the mark is centred across the logo; the text box starts at y 76,
    // below the mark's lower edge at 68.
    p.drawPath(tamrixMark(QRectF(34.0, 8.0, 60.0, 60.0)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The logo's grid equals its size, so 24 units are 24 pixels.
    font.setPixelSize(24);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(0.0, 76.0, 128.0, 36.0), Qt::AlignCenter, QStringLiteral("@Tamrix"));
}

// ---- The table of pictures.

struct Picture {
    int size;
    // render scales by size / grid: 32 pixels on a 16-unit grid give a factor of 2.
    qreal grid; // design units across the picture
    std::function<void(QPainter&)> draw;
};

std::map<QString, Picture> pictures()
{
    std::map<QString, Picture> all;
    auto icon = [&](const QString& name, int size, std::function<void(QPainter&)> draw) {
        // Assigned through operator[], so a later entry under the same name replaces an earlier
        // one.
        all[name] = Picture{size, 16.0, std::move(draw)};
    };
    // Single-ink menu icons: light and white variants.
    const std::pair<const char*, void (*)(QPainter&, const QColor&)> inked[] = {
        {"cursor", drawCursor}, {"sound", drawSoundOff}, {"uhr", drawClock}, {"Folder", drawFolder},
        {"help", drawHelp}, {"settings", drawGear}, {"quit", drawPower}};
    for (const auto& [base, draw] : inked) {
        // Each base gives two names, e.g. "uhr" gives uhr16 and uhr_white16; the lambdas copy the
        // function pointer.
        icon(QString::fromLatin1(base) + QStringLiteral("16"), 16, [draw](QPainter& p) { draw(p, darkInk); });
        icon(QString::fromLatin1(base) + QStringLiteral("_white16"), 16, [draw](QPainter& p) { draw(p, whiteInk); });
    }
    icon(QStringLiteral("Paste16"), 16, drawClipboard);
    icon(QStringLiteral("mail16"), 16,
         [](QPainter& p) { drawEnvelope(p, QColor(0xdc, 0xed, 0xff), QColor(0x1f, 0x5f, 0xa8)); });
    icon(QStringLiteral("EMail_sw16"), 16, [](QPainter& p) { drawEnvelope(p, Qt::white, Qt::black); });
    icon(QStringLiteral("Preview16"), 16, drawPhoto);
    icon(QStringLiteral("NoShadow16"), 16, drawWindow);
    icon(QStringLiteral("dikette16"), 16, drawFloppy);

    const std::pair<const char*, IconStyle> styles[] = {{"", IconStyle::ColourLight}, {"_w", IconStyle::ColourDark},
                                                        {"_bw", IconStyle::MonoLight}, {"_wbw", IconStyle::MonoDark}};
    for (const auto& [suffix, style] : styles) {
        // Four suffixes at two sizes give eight names, such as Screencapture_bw32, all on the
        // 16-unit grid.
        for (int size : {16, 32}) {
            icon(QStringLiteral("Screencapture") + QString::fromLatin1(suffix) + QString::number(size), size,
                 [style](QPainter& p) { drawAppIcon(p, style, false); });
        }
    }
    // At 128 and 256 pixels the 16-unit grid scales by 8 and 16, where the thin dashes and
    // crosshair still cover whole pixels.
    const auto large = [](QPainter& p) { drawAppIcon(p, IconStyle::ColourLight, true); };
    icon(QStringLiteral("Screencapture128_About"), 128, large);
    icon(QStringLiteral("Screencapture256_About"), 256, large);
    icon(QStringLiteral("fennrow-screen-capture"), 256, large);
    // The desktop's icon theme: one picture per size, sharp at each. The plain
    // drawing up to 64 pixels, the detailed one where its fine lines show.
    const auto plain = [](QPainter& p) { drawAppIcon(p, IconStyle::ColourLight, false); };
    for (int size : {16, 32, 48, 64})
        icon(QStringLiteral("AppIcon") + QString::number(size), size, plain);
    for (const auto& [size, layout] : {std::pair{22, &grid22}, std::pair{24, &grid24}}) {
        // Added directly rather than through icon, because these two take their own grid instead
        // of 16.
        all[QStringLiteral("AppIcon") + QString::number(size)] =
            Picture{size, qreal(size), [layout](QPainter& p) { drawAppIcon(p, IconStyle::ColourLight, false, *layout); }};
    }
    for (int size : {128, 256})
        icon(QStringLiteral("AppIcon") + QString::number(size), size, large);

    icon(QStringLiteral("TamrixQuadrat_n16"), 16, [](QPainter& p) { drawMark(p, darkInk); });
    icon(QStringLiteral("TamrixQuadrat_nw16"), 16, [](QPainter& p) { drawMark(p, whiteInk); });
    // The logos are drawn on a 128-unit grid, one unit per pixel at 128 pixels.
    all[QStringLiteral("TamrixLogoV3Black128")] = Picture{128, 128.0, [](QPainter& p) { drawLogo(p, darkInk); }};
    all[QStringLiteral("TamrixLogoV3White128")] = Picture{128, 128.0, [](QPainter& p) { drawLogo(p, whiteInk); }};
    return all;
}

QImage render(const Picture& picture)
{
    // Premultiplied ARGB is the format QPainter paints into, and its alpha channel lets
    // clearStroke cut transparent bands.
    QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent first, so every pixel a drawing leaves untouched is transparent in the
    // PNG.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(picture.size / picture.grid, picture.size / picture.grid);
    picture.draw(p);
    // Painting must end before the image is converted, or the copy could miss strokes still
    // pending.
    p.end();
    // Converted to straight ARGB32 before saving.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char* argv[])
{
    // drawLogo renders text, which needs a QGuiApplication to exist.
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // The output folder and at least one name are required.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make_pictures <output folder> <name>...\n");
        return 2;
    }
    const QDir folder(args.at(1));
    // mkpath also creates any missing parent folders.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The table is built once and shared by every name asked for.
    const auto all = pictures();
    for (const QString& name : args.mid(2)) {
        const auto found = all.find(name);
        // The first unknown name stops the run with 1; pictures already written stay in the
        // folder.
        if (found == all.end()) {
            std::fprintf(stderr, "make_pictures: no drawing for %s\n", qPrintable(name));
            return 1;
        }
        // A name given twice is drawn twice and saved to the same file.
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (!render(found->second).save(path, "PNG")) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
