#pragma once

#include <QColor>

namespace platform {

// How bright a colour looks, from 0 for black to 1 for white, as contrast is
// counted for legibility.
double Luminance(QRgb colour);

// How far apart two luminances stand for reading, counted as the web's
// accessibility guidelines count it: 1 for the same colour, 21 for black on
// white. Body text reads from 4.5.
double LuminanceContrast(double a, double b);
double Contrast(const QColor& a, const QColor& b);
inline constexpr double ReadableContrast = 4.5;

// `colour` where it reads on `ground`; else the shade of its hue nearest to
// it that does: lighter on a dark ground, darker on a light one.
QColor ReadableShade(const QColor& colour, const QColor& ground);

} // namespace platform
