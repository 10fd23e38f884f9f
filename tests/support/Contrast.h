#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPoint>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

// Contrast between two colours as the web's accessibility guidelines count
// it: 1 for the same colour, 21 for black on white; 3 is plainly visible,
// body text reads from 4.5.
namespace contrast {

inline double luminance(const QColor& colour)
{
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

inline double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How the picture looks on a surface of `background`.
inline QImage over(const QImage& picture, const QColor& background)
{
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

// The picture's edge on `background`: its visible pixels that touch the
// surface (a clear pixel, or the picture's border). Each must have, within
// `reach` pixels, a visible pixel that stands at least 3:1 off the surface,
// or that stretch of the shape is lost on it. Returns the first edge pixel
// that has none, or (-1, -1).
inline QPoint unseenEdge(const QImage& picture, const QColor& background, int reach)
{
    const QImage icon = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage shown = over(icon, background);
    auto clear = [&](int x, int y) {
        return x < 0 || y < 0 || x >= icon.width() || y >= icon.height() || qAlpha(icon.pixel(x, y)) == 0;
    };
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (clear(x, y) || !(clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
                continue;
            bool seen = false;
            for (int dy = -reach; dy <= reach && !seen; ++dy) {
                for (int dx = -reach; dx <= reach && !seen; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    seen = !clear(sx, sy) && ratio(shown.pixelColor(sx, sy), background) >= 3.0;
                }
            }
            if (!seen)
                return {x, y};
        }
    }
    return {-1, -1};
}

// Whether `shade` is `colour` made lighter or darker: the same hue (within
// the rounding of 8-bit channels) and still saturated.
inline bool sameHue(const QColor& shade, const QColor& colour)
{
    const int apart = std::abs(shade.toHsl().hslHue() - colour.toHsl().hslHue());
    return std::min(apart, 360 - apart) <= 3 && shade.toHsl().hslSaturation() >= colour.toHsl().hslSaturation() / 2;
}

// The text a widget shows, taken away and given back (labels, buttons,
// check boxes, pop-up menus and text areas); false for any other widget.
inline bool swapText(QWidget* widget, QString& text)
{
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown = label->text();
        label->QLabel::setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown = button->text();
        button->setText(text);
    } else if (auto* popup = qobject_cast<QComboBox*>(widget); popup && popup->currentIndex() >= 0) {
        shown = popup->currentText();
        popup->setItemText(popup->currentIndex(), text);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
        shown = area->toPlainText();
        area->setPlainText(text);
    } else {
        return false;
    }
    text = shown;
    return true;
}

// How a widget's text reads where `screen` (a window's content, or the
// window) shows it: the screen is rendered as it stands and again without
// the text; the pixels that differ are the text's, each measured against the
// pixel beneath it. Returns the contrast of the text's colour as drawn, or 0
// when no pixel of the text shows at all.
inline double shownContrast(QWidget* screen, QWidget* text, QImage* shot = nullptr)
{
    // A text area's scroll bar changes with its text; only its page counts.
    const QWidget* page = qobject_cast<QPlainTextEdit*>(text) ? static_cast<QPlainTextEdit*>(text)->viewport() : text;
    const QRect area(page->mapTo(screen, QPoint(0, 0)), page->size());
    const QImage with = screen->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QString held;
    if (!swapText(text, held))
        return 0;
    const QImage without = screen->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    swapText(text, held);
    if (shot)
        *shot = with;

    std::vector<double> inked;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                inked.push_back(ratio(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))));
    if (inked.empty())
        return 0;
    // Where a stroke covers a pixel whole, the pixel shows the text's colour;
    // the smoothed edges around it are fainter. A few such pixels, not a
    // stray one, make the text's colour.
    std::sort(inked.begin(), inked.end());
    return inked[inked.size() - std::min<size_t>(inked.size(), 3)];
}

} // namespace contrast
