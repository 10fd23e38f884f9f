#pragma once

#include <QColor>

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

} // namespace contrast
