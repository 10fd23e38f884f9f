#include "Image.h"
#include "X11Screen.h"

#include <gtest/gtest.h>

#include <vector>

using namespace capturetool;

namespace {

Image filled(int width, int height, std::uint32_t pixel)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.row(y)[x] = pixel;
    return image;
}

// The pixels of `image` as rows of values, for readable failures.
std::vector<std::vector<std::uint32_t>> pixelsOf(const Image& image)
{
    std::vector<std::vector<std::uint32_t>> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.emplace_back(image.row(y), image.row(y) + image.width());
    return rows;
}

} // namespace

TEST(Image, CopyIsClippedAndHasPixelsOfItsOwn)
{
    Image picture(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            picture.row(y)[x] = std::uint32_t(y * 10 + x);

    const Image part = picture.copy(QRect(3, 2, 10, 10));
    ASSERT_EQ(part.size(), QSize(2, 2));
    EXPECT_EQ(pixelsOf(part), (std::vector<std::vector<std::uint32_t>>{{23, 24}, {33, 34}}));
    picture.row(2)[3] = 99;
    EXPECT_EQ(part.row(0)[0], 23u);
    EXPECT_TRUE(picture.copy(QRect(5, 0, 3, 3)).isNull());

    // A screen that is the whole root shares its pixels; any other is cut.
    EXPECT_EQ(cutOut(picture, {0, picture.rect()}).constBits(), picture.constBits());
    const Image screen = cutOut(picture, {0, QRect(-2, 1, 4, 2)});
    EXPECT_EQ(pixelsOf(screen), (std::vector<std::vector<std::uint32_t>>{{10, 11}, {20, 21}}));
}

TEST(Image, ForeignPixelsAreReleasedWithTheLastCopy)
{
    std::uint32_t pixels[4] = {1, 2, 3, 4};
    int released = 0;
    {
        const Image outer(pixels, 1, 2, 8, [&released] { ++released; }); // rows two pixels apart
        {
            const Image copy = outer;
            EXPECT_EQ(copy.row(1)[0], 3u);
        }
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

TEST(DrawCursor, BlendsThePremultipliedCursorOverThePicture)
{
    // Source over: the cursor's pixel plus what it lets through of the
    // picture's, rounded; the screen's padding byte plays no part.
    const struct {
        std::uint32_t picture;
        std::uint32_t cursor;
        std::uint32_t expected;
    } cases[] = {
        {0x00abcdef, 0xff102030, 0xff102030}, // opaque
        {0x00abcdef, 0x00000000, 0xffabcdef}, // clear
        {0x00ffffff, 0x80404040, 0xffbfbfbf}, // half grey over white
        {0x00c8c864, 0x80000000, 0xff646432}, // half shadow
        {0x77c8c864, 0x80000000, 0xff646432}, // the same, padding byte set
        {0x00000000, 0x40ff0000, 0xffff0000}, // saturated source stays in range
    };
    for (const auto& c : cases) {
        Image picture = filled(1, 1, c.picture);
        CursorImage cursor{0, QPoint(0, 0), filled(1, 1, c.cursor)};
        drawCursor(picture, {0, QRect(0, 0, 1, 1)}, cursor);
        EXPECT_EQ(picture.row(0)[0], c.expected) << std::hex << c.picture << " under " << c.cursor;
    }
}

TEST(DrawCursor, ClipsToThePictureOfItsOwnScreen)
{
    // A 2x2 cursor (pixels 1, 2 / 3, 4, opaque) over a 4x3 picture of zeros
    // that shows the screen at `area`.
    const auto o = [](std::uint32_t v) { return 0xff000000u | v; };
    using Rows = std::vector<std::vector<std::uint32_t>>;
    const struct {
        QRect area;
        int cursorRoot;
        QPoint topLeft;
        Rows expected;
    } cases[] = {
        {{0, 0, 4, 3}, 0, {1, 1}, {{0, 0, 0, 0}, {0, o(1), o(2), 0}, {0, o(3), o(4), 0}}},
        {{0, 0, 4, 3}, 0, {-1, -1}, {{o(4), 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {{0, 0, 4, 3}, 0, {3, 2}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, o(1)}}},
        {{100, 50, 4, 3}, 0, {99, 50}, {{o(2), 0, 0, 0}, {o(4), 0, 0, 0}, {0, 0, 0, 0}}},
        {{0, 0, 4, 3}, 0, {4, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {{0, 0, 4, 3}, 1, {1, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, // another root's cursor
    };
    for (const auto& c : cases) {
        Image picture = filled(4, 3, 0);
        Image pointer(2, 2);
        pointer.row(0)[0] = o(1);
        pointer.row(0)[1] = o(2);
        pointer.row(1)[0] = o(3);
        pointer.row(1)[1] = o(4);
        drawCursor(picture, {0, c.area}, CursorImage{c.cursorRoot, c.topLeft, pointer});
        EXPECT_EQ(pixelsOf(picture), c.expected) << c.topLeft.x() << "," << c.topLeft.y();
    }
}
