/*
 * Converts pixel rows in an X screen's layout into opaque 0xffRRGGBB words. The constructor
 * derives each channel's shift and field width from its mask and builds look-up tables: per
 * channel, the 8-bit level of every field value, and, for pixels of 16 bits or fewer, the final
 * colour of every pixel value. convertRow builds each pixel from its bytes in the screen's byte
 * order and either looks it up or passes it to colourOf.
 */
#include "PixelFormat.h"

#include <bit>

namespace capturetool {

bool PixelFormat::isXrgb32() const
{
    return bitsPerPixel == 32 && !mostSignificantByteFirst && colormap.isEmpty() && redLevels.isEmpty()
           && greenLevels.isEmpty() && blueLevels.isEmpty() && redMask == 0xff0000 && greenMask == 0xff00
           && blueMask == 0xff;
}

qsizetype PixelFormat::bytesPerLine(int width) const
{
    const qsizetype bits = qsizetype(width) * bitsPerPixel;
    // Rounds the row's bits up to whole pad units, then counts bytes: 3 pixels at 24 bits with a
    // 32-bit pad give 72 bits, which round up to 3 units, or 12 bytes.
    return (bits + scanlinePad - 1) / scanlinePad * (scanlinePad / 8);
}

std::uint32_t PixelConverter::Channel::of(std::uint32_t pixel) const
{
    const std::uint32_t value = (pixel >> shift) & max;
    return scaled.empty() ? std::uint32_t(scaledTo8Bits(value, max)) : scaled[value];
}

PixelConverter::PixelConverter(const PixelFormat& format) : format_(format)
{
    const struct {
        Channel* channel;
        std::uint32_t mask;
        const QList<std::uint8_t>& levels;
    } channels[] = {{&red_, format.redMask, format.redLevels},
                    {&green_, format.greenMask, format.greenLevels},
                    {&blue_, format.blueMask, format.blueLevels}};
    for (const auto& [channel, mask, levels] : channels) {
        if (mask == 0)
            continue;
        // A mask of 0xf800 gives shift 11 and max 0x1f, so 32 field values are scaled and 0x1f
        // maps to 255.
        channel->shift = std::countr_zero(mask);
        channel->max = mask >> channel->shift;
        if (channel->max <= 0xffff) {
            channel->scaled.resize(channel->max + 1);
            for (std::uint32_t v = 0; v <= channel->max; ++v)
                channel->scaled[v] = !levels.isEmpty() ? (v < std::uint32_t(levels.size()) ? levels.at(v) : 0)
                                                       : std::uint8_t(scaledTo8Bits(v, channel->max));
        }
    }
    // Small pixels: one look-up per pixel.
    if (format.bitsPerPixel <= 16) {
        // Filled only after the channels are set, since colourOf reads them: 256 entries at 8 bits
        // per pixel, 65536 at 16.
        byValue_.resize(std::size_t(1) << format.bitsPerPixel);
        for (std::uint32_t v = 0; v < byValue_.size(); ++v)
            byValue_[v] = colourOf(v);
    }
}

std::uint32_t PixelConverter::colourOf(std::uint32_t pixel) const
{
    if (!format_.colormap.isEmpty())
        return pixel < std::uint32_t(format_.colormap.size()) ? format_.colormap.at(pixel) : 0xff000000u;
    return 0xff000000u | red_.of(pixel) << 16 | green_.of(pixel) << 8 | blue_.of(pixel);
}

void PixelConverter::convertRow(const std::uint8_t* source, std::uint32_t* target, int width) const
{
    const bool msb = format_.mostSignificantByteFirst;
    switch (format_.bitsPerPixel) {
    case 8:
        for (int x = 0; x < width; ++x)
            target[x] = byValue_[source[x]];
        break;
    case 16:
        for (int x = 0; x < width; ++x, source += 2)
            target[x] = byValue_[msb ? source[0] << 8 | source[1] : source[1] << 8 | source[0]];
        break;
    case 24:
        for (int x = 0; x < width; ++x, source += 3) {
            const std::uint32_t pixel = msb ? std::uint32_t(source[0]) << 16 | source[1] << 8 | source[2]
                                            : std::uint32_t(source[2]) << 16 | source[1] << 8 | source[0];
            target[x] = colourOf(pixel);
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x, source += 4) {
            const std::uint32_t pixel =
                msb ? std::uint32_t(source[0]) << 24 | std::uint32_t(source[1]) << 16 | source[2] << 8 | source[3]
                    : std::uint32_t(source[3]) << 24 | std::uint32_t(source[2]) << 16 | source[1] << 8 | source[0];
            target[x] = colourOf(pixel);
        }
        break;
    default:
        break;
    }
}

} // namespace capturetool
