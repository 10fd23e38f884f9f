// Screen pixels of every layout an X server uses, turned into xRGB: the
// byte orders and channel layouts no test server here gives.

#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace capturetool;

namespace {

// Builds a format from only its size, byte order and channel masks; every other field, such as the
// colormap, the level lists and the scanline pad, keeps the value PixelFormat gives it by default.
PixelFormat layout(int bitsPerPixel, bool msbFirst, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    PixelFormat format;
    format.bitsPerPixel = bitsPerPixel;
    format.mostSignificantByteFirst = msbFirst;
    format.redMask = red;
    format.greenMask = green;
    format.blueMask = blue;
    return format;
}

} // namespace

TEST(PixelFormat, EveryLayoutGivesTheSameColours)
{
    // Zero masks and a colormap: each 8-bit pixel value is an index into the colormap, whose
    // entries are already xRGB.
    PixelFormat indexed = layout(8, false, 0, 0, 0);
    indexed.colormap = {0xff000000, 0xff102030, 0xffc0ffee};
    // Direct colour: each mask picks a field that indexes its channel's level list. In the case
    // below, the LSB-first bytes 0x20 0x10 make 0x1020, whose fields are red 2, green 1 and blue
    // 0, giving 0xff, 0x20 and 0x33. The bytes 0x00 0x28 make 0x2800 with red field 5, past the
    // three red levels, so red is 0.
    PixelFormat direct16 = layout(16, false, 0xf800, 0x7e0, 0x1f);
    direct16.redLevels = {0x00, 0x80, 0xff};
    direct16.greenLevels = {0x10, 0x20};
    direct16.blueLevels = {0x33};
    // The bytes 0x00 0x02 0x01 0x00, LSB first, make 0x00010200: red field 1 gives 0xaa, green
    // field 2 gives 0xbb and blue field 0 gives 0xcc.
    PixelFormat direct32 = layout(32, false, 0xff0000, 0xff00, 0xff);
    direct32.redLevels = {0x00, 0xaa};
    direct32.greenLevels = {0x00, 0x00, 0xbb};
    direct32.blueLevels = {0xcc};
    const struct {
        const char* name;
        PixelFormat format;
        std::vector<std::uint8_t> row;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        // 5-6-5: 3 of 31 is 24.7 of 255, 33 of 63 is 133.6
        {"16 bits, 5-6-5, LSB first", layout(16, false, 0xf800, 0x7e0, 0x1f),
         {0x23, 0x1c, 0xff, 0xff, 0x00, 0xf8},
         {0xff198619, 0xffffffff, 0xffff0000}},
        {"16 bits, 5-6-5, MSB first", layout(16, true, 0xf800, 0x7e0, 0x1f),
         {0x1c, 0x23, 0xff, 0xff, 0xf8, 0x00},
         {0xff198619, 0xffffffff, 0xffff0000}},
        // 5-5-5 with the top bit unused: it must not leak into a channel
        {"16 bits, 5-5-5", layout(16, false, 0x7c00, 0x3e0, 0x1f),
         {0x1f, 0x80, 0x01, 0x7c},
         {0xff0000ff, 0xffff0008}},
        // 10 bits a channel: 1023 is 255, 512 is 127.6, 3 is 0.75
        {"32 bits, 10-10-10, LSB first", layout(32, false, 0x3ff00000, 0xffc00, 0x3ff),
         {0x03, 0x00, 0xf8, 0x3f},
         {0xffff8001}},
        {"32 bits, 10-10-10, MSB first", layout(32, true, 0x3ff00000, 0xffc00, 0x3ff),
         {0x3f, 0xf8, 0x00, 0x03},
         {0xffff8001}},
        {"32 bits, 10-10-10 blue high", layout(32, false, 0x3ff, 0xffc00, 0x3ff00000),
         {0x03, 0x00, 0xf8, 0x3f},
         {0xff0180ff}},
        // BGR order and the top byte, undefined, left out
        {"32 bits, BGR", layout(32, false, 0xff, 0xff00, 0xff0000), {0x11, 0x22, 0x33, 0x99}, {0xff112233}},
        {"32 bits, xRGB, MSB first", layout(32, true, 0xff0000, 0xff00, 0xff), {0x99, 0x11, 0x22, 0x33}, {0xff112233}},
        {"24 bits packed, LSB first", layout(24, false, 0xff0000, 0xff00, 0xff),
         {0x33, 0x22, 0x11, 0x66, 0x55, 0x44},
         {0xff112233, 0xff445566}},
        {"24 bits packed, MSB first", layout(24, true, 0xff0000, 0xff00, 0xff),
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
         {0xff112233, 0xff445566}},
        // 3-3-2 true colour, blue high: 7 of 7 is 255, 3 of 3 is 255, 5 of 7 is 182
        {"8 bits, 3-3-2", layout(8, false, 0x7, 0x38, 0xc0), {0xc7, 0x28}, {0xffff00ff, 0xff00b600}},
        // through the colormap; a value past its end is black
        {"8 bits, colormap", indexed, {0x02, 0x01, 0x00, 0xfe}, {0xffc0ffee, 0xff102030, 0xff000000, 0xff000000}},
        // direct colour: each field through its own column; past its end, 0
        {"16 bits, direct colour", direct16, {0x20, 0x10, 0x00, 0x28}, {0xffff2033, 0xff001033}},
        {"32 bits, direct colour", direct32, {0x00, 0x02, 0x01, 0x00}, {0xffaabbcc}},
    };
    // Every expected value has alpha 0xff whatever the format, and scaled channels round to the
    // nearest level: 24.7 becomes 0x19 and 133.6 becomes 0x86.
    for (const auto& c : cases) {
        const PixelConverter converter(c.format);
        // The output holds exactly as many pixels as the case expects, so convertRow is asked for
        // that count, and the row must carry enough bytes for it.
        std::vector<std::uint32_t> converted(c.expected.size());
        converter.convertRow(c.row.data(), converted.data(), int(converted.size()));
        EXPECT_EQ(converted, c.expected) << c.name;
    }
}

// Each row takes width times bits per pixel, rounded up to a multiple of the pad in bits. 317
// pixels of 24 bits are 7608 bits, which a 32-bit pad raises to 7616 bits, 952 bytes, while an
// 8-bit pad leaves 951.
TEST(PixelFormat, RowsArePaddedToTheScanlinePad)
{
    const struct {
        int bitsPerPixel;
        int pad;
        int width;
        qsizetype bytes;
    } cases[] = {
        {8, 32, 317, 320}, {8, 8, 317, 317}, {16, 32, 317, 636}, {16, 16, 317, 634},
        {24, 32, 317, 952}, {24, 8, 317, 951}, {32, 32, 317, 1268},
    };
    for (const auto& c : cases) {
        PixelFormat format;
        format.bitsPerPixel = c.bitsPerPixel;
        format.scanlinePad = c.pad;
        EXPECT_EQ(format.bytesPerLine(c.width), c.bytes) << c.bitsPerPixel << " bits, pad " << c.pad;
    }
}

TEST(PixelFormat, OnlyLittleEndianXrgbWordsAreTakenAsTheyCome)
{
    // A default-constructed format must itself count as little-endian 32-bit xRGB; each copy below
    // changes one thing, and every such change must make isXrgb32 false.
    PixelFormat format;
    EXPECT_TRUE(format.isXrgb32());
    PixelFormat msb = format;
    msb.mostSignificantByteFirst = true;
    PixelFormat bgr = format;
    std::swap(bgr.redMask, bgr.blueMask);
    PixelFormat deep = layout(32, false, 0x3ff00000, 0xffc00, 0x3ff);
    PixelFormat indexed = format;
    indexed.colormap = {0xff000000};
    PixelFormat direct = format;
    // Level lists, like a colormap, must rule a format out even when its masks and byte order are
    // xRGB's.
    direct.redLevels = direct.greenLevels = direct.blueLevels = {0x00, 0xff};
    for (const PixelFormat& other : {msb, bgr, deep, indexed, direct, layout(24, false, 0xff0000, 0xff00, 0xff)})
        EXPECT_FALSE(other.isXrgb32());
}
