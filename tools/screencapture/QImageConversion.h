#pragma once

// Between the tool's own Image and the toolkit's QImage, for the desktop
// module and the tests, which have the GUI library anyway.

#include "Image.h"

#include <QImage>

namespace capturetool {

// The image's pixels as an Image of its own (the QImage is detached
// first, so writing to one never changes the other).
inline Image toImage(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage pixels = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                        ? source
                        : source.convertToFormat(QImage::Format_RGB32);
    auto* bits = reinterpret_cast<std::uint32_t*>(pixels.bits());
    return Image(bits, pixels.width(), pixels.height(), pixels.bytesPerLine(), [pixels] {});
}

// A QImage over the Image's pixels (no copy), valid as long as `image` is.
inline QImage wrapAsQImage(const Image& image)
{
    if (image.isNull())
        return {};
    return QImage(reinterpret_cast<const uchar*>(image.constBits()), image.width(), image.height(),
                  image.strideBytes(), QImage::Format_RGB32);
}

// A QImage of its own with the Image's pixels, made opaque.
inline QImage toQImage(const Image& image)
{
    QImage copy = wrapAsQImage(image).copy();
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return copy;
}

} // namespace capturetool
