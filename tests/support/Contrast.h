#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cmath>

// Contrast between two colours as the web's accessibility guidelines count
// it: 1 for the same colour, 21 for black on white; 3 is plainly visible.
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

} // namespace contrast
