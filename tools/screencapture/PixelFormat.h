#pragma once

#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace capturetool {

// How an X screen lays out its pixels in a Z-format image, and what colour
// each pixel value stands for: by the visual's channel masks, or (for the
// visuals that go through a colormap) by the colormap's entries: the whole
// pixel indexes it, or, on a direct-colour visual, each channel's field.
struct PixelFormat {
    int bitsPerPixel = 32; // 8, 16, 24 or 32
    int scanlinePad = 32;  // rows are padded to a multiple of this many bits
    bool mostSignificantByteFirst = false;
    std::uint32_t redMask = 0xff0000;
    std::uint32_t greenMask = 0xff00;
    std::uint32_t blueMask = 0xff;
    // Non-empty: the pixel value is an index into these 0xffRRGGBB colours.
    QList<std::uint32_t> colormap;
    // Non-empty (direct colour): each channel's field is an index into its
    // own column of the colormap, these 8-bit levels; past their end, 0.
    QList<std::uint8_t> redLevels, greenLevels, blueLevels;

    // Whether the pixels already are the xRGB words of Image, as on nearly
    // every screen: nothing to convert.
    bool isXrgb32() const;
    qsizetype bytesPerLine(int width) const;
};

// One colour channel value of `max` steps scaled to 8 bits, rounded.
constexpr int scaledTo8Bits(std::uint32_t value, std::uint32_t max)
{
    return max == 0 ? 0 : int((std::uint64_t(value) * 255 + max / 2) / max);
}

// Turns rows of pixels in a screen's format into opaque xRGB pixels.
class PixelConverter {
public:
    explicit PixelConverter(const PixelFormat& format);
    // Converts the first `width` pixels of the row at `source`.
    void convertRow(const std::uint8_t* source, std::uint32_t* target, int width) const;

private:
    struct Channel {
        int shift = 0;
        std::uint32_t max = 0;
        std::vector<std::uint8_t> scaled; // by field value, when the field is small
        std::uint32_t of(std::uint32_t pixel) const;
    };
    std::uint32_t colourOf(std::uint32_t pixel) const;

    PixelFormat format_;
    Channel red_, green_, blue_;
    std::vector<std::uint32_t> byValue_; // every pixel value's colour, for 8 and 16 bits per pixel
};

} // namespace capturetool
