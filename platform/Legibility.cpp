/*
 * Computes how bright a colour looks and the contrast ratio between two colours, and finds a
 * readable shade of a colour by stepping its HSL lightness one unit at a time toward white or
 * black until the contrast reaches ReadableContrast.
 */
#include "platform/Legibility.h"

#include <algorithm>
#include <cmath>

namespace platform {

double Luminance(QRgb colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB curve: channel 128 is 0.502, giving ((0.502 + 0.055) / 1.055) ^ 2.4,
        // about 0.216.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double LuminanceContrast(double a, double b)
{
    // The 0.05 keeps black finite: white on black is 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double Contrast(const QColor& a, const QColor& b)
{
    return LuminanceContrast(Luminance(a.rgb()), Luminance(b.rgb()));
}

QColor ReadableShade(const QColor& colour, const QColor& ground)
{
    if (Contrast(colour, ground) >= ReadableContrast)
        return colour;
    // Towards white on a ground darker than the middle, towards black on a
    // lighter one; the far end always reads.
    const bool lighter = Contrast(Qt::white, ground) >= Contrast(Qt::black, ground);
    const QColor hsl = colour.toHsl();
    // Starting from the colour's own lightness makes the first passing shade the nearest one.
    for (int step = 1; step <= 255; ++step) {
        const int lightness = hsl.lightness() + (lighter ? step : -step);
        if (lightness < 0 || lightness > 255)
            break;
        const QColor shade = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        if (Contrast(shade, ground) >= ReadableContrast)
            return shade;
    }
    // Reached when no shade within range passes.
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace platform
