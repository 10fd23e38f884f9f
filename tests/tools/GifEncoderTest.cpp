/*
 * Tests encodeGif and the GIF path of encodeImage. Each test paints a screen-like pixel buffer,
 * encodes it and decodes the result with readStrictly, Qt's reader and, when giftopnm is
 * installed, Netpbm's. paint builds the buffer with a row stride, padding and random top bytes,
 * and encoded passes it on with the stride in bytes. readStrictly parses the file and undoes the
 * LZW codes, returning the pixels, palette size, minimum code size, largest sub-block and count of
 * clear codes, or a problem text. Pictures of at most 256 colours must come back exactly; larger
 * ones are judged by palette size and average error.
 */
#include "GifEncoder.h"
#include "ImageEncoder.h"
#include "QImageConversion.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

using namespace capturetool;

namespace {

// Screen pixels as the tool gets them: 32-bit words, rows `stride` words
// apart, the top byte of each word left at whatever the server had there.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0; // in words
    std::vector<std::uint32_t> words;

    // Masks off the top byte, which paint fills with junk, so comparisons see only 0xRRGGBB.
    std::uint32_t rgb(int x, int y) const { return words[size_t(y) * size_t(stride) + size_t(x)] & 0xffffffu; }
};

// A xorshift generator: the same seed gives the same sequence, so every run paints the same
// pictures. A state of zero would stay zero.
quint32 nextRandom(quint32& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// `colourAt(x, y)` gives 0xRRGGBB; the padding at the end of each row holds
// a colour found nowhere in the picture, so reading it shows in the file.
Pixels paint(int width, int height, const std::function<std::uint32_t(int, int)>& colourAt, int padding = 0)
{
    Pixels p{width, height, width + padding, {}};
    // Every word starts with the fill value, and only the first width words of each row are
    // overwritten, so the padding keeps it.
    p.words.assign(size_t(p.stride) * size_t(height), 0x7f123457u);
    quint32 junk = 0x2545f491u;
    // Each pixel gets random bits in its top byte, so an encoder that reads that byte would get
    // wrong colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.words[size_t(y) * size_t(p.stride) + size_t(x)] = (colourAt(x, y) & 0xffffffu) | (nextRandom(junk) << 24);
    return p;
}

QByteArray encoded(const Pixels& p, QString* error = nullptr)
{
    QString ignored;
    // The stride goes to encodeGif in bytes, four per word.
    return encodeGif(p.words.data(), p.width, p.height, qsizetype(p.stride) * 4, error ? error : &ignored);
}

// Reads a GIF the way the format defines it, refusing whatever a lenient
// reader would let pass: codes beyond the table, a missing end code, data
// after it, too few or too many pixels, blocks out of place.
struct Strict {
    QString problem;
    int tableSize = 0;
    int minCodeSize = 0;
    int largestBlock = 0;
    int clears = 0;
    std::vector<std::uint32_t> pixels;
};

Strict readStrictly(const QByteArray& gif)
{
    Strict s;
    // Records the reason and returns a copy of s, so each check can end with return fail(...).
    auto fail = [&s](const QString& why) {
        s.problem = why;
        return s;
    };
    const auto* p = reinterpret_cast<const quint8*>(gif.constData());
    const size_t n = size_t(gif.size());
    // GIF stores 16-bit numbers least significant byte first.
    auto little16 = [p](size_t at) { return int(p[at] | p[at + 1] << 8); };
    if (n < 13 || std::memcmp(p, "GIF89a", 6) != 0)
        return fail("no GIF89a header");
    const int width = little16(6), height = little16(8);
    if (!(p[10] & 0x80))
        return fail("no global colour table");
    // The low three bits n of the packed field give 2^(n+1) entries: 7 gives 256, and 0 gives 2.
    s.tableSize = 2 << (p[10] & 7);
    size_t at = 13;
    if (n < at + 3 * size_t(s.tableSize))
        return fail("the colour table is cut short");
    std::vector<std::uint32_t> table;
    for (int i = 0; i < s.tableSize; ++i, at += 3)
        table.push_back(std::uint32_t(p[at]) << 16 | std::uint32_t(p[at + 1]) << 8 | p[at + 2]);
    // Skips each extension: past '!' and its label, then over sub-blocks each led by its length,
    // up to the zero terminator.
    while (at + 1 < n && p[at] == '!') { // extensions
        for (at += 2; at < n && p[at] != 0; at += p[at] + 1u) {
        }
        ++at;
    }
    if (at + 11 > n || p[at] != ',')
        return fail("no image descriptor");
    // The single image must start at 0,0 and have the logical screen's width and height.
    if (little16(at + 1) != 0 || little16(at + 3) != 0 || little16(at + 5) != width || little16(at + 7) != height)
        return fail("the image does not cover the screen");
    // The packed byte must be zero: no local colour table and no interlacing.
    if (p[at + 9] != 0)
        return fail("a local table or interlacing");
    s.minCodeSize = p[at + 10];
    if (s.minCodeSize < 2 || s.minCodeSize > 8)
        return fail(QStringLiteral("minimum code size %1").arg(s.minCodeSize));
    at += 11;
    std::vector<quint8> data;
    // Joins the sub-blocks into one byte string; a zero length ends the image data.
    for (;;) {
        if (at >= n)
            return fail("the image data runs past the end");
        const int length = p[at++];
        if (length == 0)
            break;
        if (at + size_t(length) > n)
            return fail("a sub-block runs past the end");
        s.largestBlock = std::max(s.largestBlock, length);
        data.insert(data.end(), p + at, p + at + length);
        at += size_t(length);
    }
    // The trailer ';' must be the very last byte, so anything after the image fails.
    if (at + 1 != n || p[at] != ';')
        return fail("no trailer right after the image");

    // With minimum code size 8, clear is 256, end is 257, the first new code is 258 and codes
    // start 9 bits wide.
    const int clear = 1 << s.minCodeSize, end = clear + 1;
    int codeWidth = s.minCodeSize + 1, next = clear + 2, previous = -1;
    // The string table keeps a prefix code and a last index per entry; 4096 entries, since GIF
    // codes are at most 12 bits.
    std::vector<int> prefix(4096, -1), suffix(4096, 0), first(4096, 0);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = first[size_t(i)] = i;
    size_t bit = 0;
    std::vector<int> string;
    // Follows the prefix chain back to a root and reverses it, giving the code's indices in
    // picture order.
    auto spell = [&](int code) {
        string.clear();
        for (int c = code; c >= 0; c = prefix[size_t(c)])
            string.push_back(suffix[size_t(c)]);
        std::reverse(string.begin(), string.end());
    };
    const size_t wanted = size_t(width) * size_t(height);
    for (;;) {
        if (bit + size_t(codeWidth) > data.size() * 8)
            return fail("the codes stop before the end code");
        int code = 0;
        // Codes are packed least significant bit first: bit k of the code is bit (bit % 8) of byte
        // bit / 8.
        for (int k = 0; k < codeWidth; ++k, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        // A clear resets the width, the next free code and previous. The count lets a test see
        // that the table filled.
        if (code == clear) {
            ++s.clears;
            codeWidth = s.minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        // The first code after a clear must be a root index, because no string has been added yet.
        if (previous < 0) {
            if (code >= clear)
                return fail(QStringLiteral("code %1 opens a table").arg(code));
            spell(code);
        } else {
            // A code may be at most the next free one. code == next means previous's string plus
            // its own first index: if previous spells "a b", code next spells "a b a".
            if (code > next || (code == next && next == 4096))
                return fail(QStringLiteral("code %1 beyond the table's %2").arg(code).arg(next));
            if (code < next)
                spell(code);
            else {
                spell(previous);
                string.push_back(string.front());
            }
            // Once 4096 entries exist the table stops growing and codes stay 12 bits until a
            // clear. Widening follows next: at 9 bits, next reaching 512 switches to 10 bits.
            if (next < 4096) {
                prefix[size_t(next)] = previous;
                suffix[size_t(next)] = string.front();
                ++next;
                if (next == (1 << codeWidth) && codeWidth < 12)
                    ++codeWidth;
            }
        }
        previous = code;
        for (int index : string) {
            // Indices must lie within the global table: index 3 with a 2-entry table fails.
            if (index >= s.tableSize)
                return fail(QStringLiteral("index %1 beyond the colour table").arg(index));
            s.pixels.push_back(table[size_t(index)]);
        }
        if (s.pixels.size() > wanted)
            return fail("more pixels than the image holds");
    }
    // Fewer than 8 bits may remain after the end code, the padding of the last byte; a whole byte
    // more fails.
    if (data.size() * 8 - bit >= 8)
        return fail("data after the end code");
    if (s.pixels.size() != wanted)
        return fail(QStringLiteral("%1 pixels of %2").arg(s.pixels.size()).arg(wanted));
    return s;
}

QImage decodedByQt(const QByteArray& gif)
{
    // Converted to RGB32 for direct pixel comparison. A file Qt cannot read gives a null image
    // whose size then differs.
    return QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
}

// Netpbm's reader, where installed: a second opinion from outside Qt. Its
// output is read here (Qt's reader refuses some sizes a GIF may have).
std::optional<QImage> decodedByNetpbm(const QByteArray& gif)
{
    const QString giftopnm = QStandardPaths::findExecutable(QStringLiteral("giftopnm"));
    if (giftopnm.isEmpty())
        return std::nullopt;
    QProcess process;
    // The GIF goes in on standard input, with up to 60 seconds allowed to finish.
    process.start(giftopnm, {});
    process.write(gif);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A failed run returns an empty QImage rather than nullopt, so the caller still compares it
    // and reports a size mismatch.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QImage();
    // PPM, or PGM and PBM for a grey or black-and-white picture: the kind,
    // width, height and (but for PBM) maximum, each after white space; one
    // more byte, then the pixels.
    const QByteArray pnm = process.readAllStandardOutput();
    const QByteArray kind = pnm.left(2);
    QList<QByteArray> fields;
    qsizetype at = 0;
    // Collects the kind, width, height and, except for P4, the maximum, each preceded by white
    // space.
    while (fields.size() < (kind == "P4" ? 3 : 4) && at < pnm.size()) {
        while (at < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[at])))
            ++at;
        const qsizetype start = at;
        while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at])))
            ++at;
        fields.append(pnm.mid(start, at - start));
    }
    // Skips the single white-space byte that ends the header.
    ++at;
    // Only a maximum of 255 is accepted for P5 and P6, so each sample is one byte.
    if (fields.size() < 3 || (kind != "P4" && fields.value(3) != "255"))
        return QImage();
    const int width = fields[1].toInt(), height = fields[2].toInt();
    // Row size is 3 bytes per pixel for P6 and 1 for P5; for P4 it is one bit per pixel rounded
    // up, so width 13 gives 2 bytes.
    const qsizetype rowBytes = kind == "P6" ? qsizetype(width) * 3 : kind == "P5" ? width : (width + 7) / 8;
    if (kind.size() != 2 || !QByteArray("P4P5P6").contains(kind) || pnm.size() - at != rowBytes * height)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint8*>(pnm.constData() + at + rowBytes * y);
        for (int x = 0; x < width; ++x) {
            // P4 bits run most significant first, and a set bit is black.
            if (kind == "P6")
                image.setPixel(x, y, qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
            else if (kind == "P5")
                image.setPixel(x, y, qRgb(row[x], row[x], row[x]));
            else
                image.setPixel(x, y, (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// The first pixel where the picture and the decoded image differ, or "".
std::string difference(const Pixels& p, const QImage& image)
{
    // A size mismatch is reported first, so the pixel loop never reads outside the image.
    if (image.width() != p.width || image.height() != p.height)
        return "decoded as " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((image.pixel(x, y) & 0xffffffu) != p.rgb(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

std::string difference(const Pixels& p, const std::vector<std::uint32_t>& pixels)
{
    // pixels is row-major with no padding; readStrictly has already checked that it holds exactly
    // width times height entries.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pixels[size_t(y) * size_t(p.width) + size_t(x)] != p.rgb(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

// Every reader at hand gives back exactly the picture.
void expectExact(const Pixels& p, const QByteArray& gif)
{
    const Strict strict = readStrictly(gif);
    ASSERT_TRUE(strict.problem.isEmpty()) << strict.problem.toStdString();
    EXPECT_EQ(difference(p, strict.pixels), "");
    EXPECT_LE(strict.largestBlock, 255);
    EXPECT_EQ(difference(p, decodedByQt(gif)), "") << "Qt's reader";
    if (const std::optional<QImage> netpbm = decodedByNetpbm(gif)) {
        EXPECT_EQ(difference(p, *netpbm), "") << "giftopnm";
    }
}

// Counts distinct 0xRRGGBB values, so padding and top bytes are ignored.
int colourCount(const Pixels& p)
{
    std::set<std::uint32_t> colours;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            colours.insert(p.rgb(x, y));
    return int(colours.size());
}

// An interface of at most 256 colours: panels, a title bar, buttons and
// anti-aliased text of 256 - 8 shades.
std::uint32_t interfaceColour(int x, int y, int width, int height)
{
    if (y < 24)
        return 0x2b2d30;
    if (x < width / 5)
        return (y / 32) % 2 ? 0xe8e8e8 : 0xdddddd;
    if (y > height - 40 && (x / 90) % 2 == 0)
        return x % 90 < 2 ? 0x3366cc : 0x4a86e8;
    const int column = (x * 7 + y * 3) % 61, row = y % 19;
    // (column * 13 + row * 29) % 248 adds 0 to 247 to the red byte of 0x101010.
    if (row < 12 && column < 40) // glyph strokes, shaded along their edges
        return 0x101010 + std::uint32_t((column * 13 + row * 29) % 248) * 0x010000;
    return 0xfafafa;
}

} // namespace

TEST(GifEncoder, PicturesOfAtMost256ColoursComeBackExactly)
{
    quint32 state = 99;
    std::vector<std::uint32_t> noiseColours;
    for (int i = 0; i < 256; ++i)
        noiseColours.push_back(nextRandom(state) & 0xffffff);
    // tableSize and minCodeSize are what the file must show. The table is the smallest power of
    // two, at least 2, holding the colours, and the code size matches it with a floor of 2: three
    // colours give 4 and 2, and seventeen give 32 and 5.
    struct Case {
        const char* name;
        int width, height, padding;
        std::function<std::uint32_t(int, int)> colour;
        int tableSize, minCodeSize;
    } cases[] = {
        {"one pixel", 1, 1, 0, [](int, int) { return 0xc0ffeeu; }, 2, 2},
        {"one colour", 300, 200, 0, [](int, int) { return 0x000000u; }, 2, 2},
        {"two colours", 97, 41, 3, [](int x, int y) { return (x ^ y) & 1 ? 0xffffffu : 0x0000ffu; }, 2, 2},
        {"three colours", 64, 64, 0, [](int x, int y) { return 0x102030u * std::uint32_t((x + y) % 3); }, 4, 2},
        {"seventeen colours", 50, 50, 1, [](int x, int y) { return 0x0f0f0fu * std::uint32_t((x * y) % 17); }, 32, 5},
        // Padded rows: the padding holds a colour the picture lacks.
        {"an interface, odd width and padded rows", 333, 257, 5,
         [](int x, int y) { return interfaceColour(x, y, 333, 257); }, 256, 8},
        // Random indices: codes grow to 12 bits and the table starts over
        // many times.
        {"noise of 256 colours", 1024, 768, 0,
         [&, state = quint32(7)](int, int) mutable { return noiseColours[nextRandom(state) % 256]; }, 256, 8},
        // Large enough to be split between threads; colours first met in
        // the lower bands, and long runs.
        {"a full screen whose colours change by band", 1280, 800, 0,
         [](int x, int y) {
             // y * 256 / 800 steps from 0 to 255 down the screen, and x / 400 adds 0 to 3 across
             // it.
             const std::uint32_t v = std::uint32_t((y * 256 / 800 + x / 400) % 256);
             return v << 16 | (255 - v) << 8 | ((v * 7) & 255);
         },
         256, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels p = paint(c.width, c.height, c.colour, c.padding);
        ASSERT_LE(colourCount(p), 256);
        QString error;
        const QByteArray gif = encoded(p, &error);
        ASSERT_FALSE(gif.isEmpty()) << error.toStdString();
        expectExact(p, gif);
        const Strict strict = readStrictly(gif);
        EXPECT_EQ(strict.tableSize, c.tableSize);
        EXPECT_EQ(strict.minCodeSize, c.minCodeSize);
    }
}

// Every length of code stream around the points where codes widen and
// where the table is full: the code width at the end code and at the clear
// code must be the reader's.
TEST(GifEncoder, CodeWidthsAreRightAtEveryLength)
{
    // Single-row pictures of 2, 4 and 256 colours at many widths. With 256 colours the width steps
    // by 97 below 3700 and by one after that, through the lengths where the table fills.
    for (const int colours : {2, 4, 256}) {
        const int longest = colours == 256 ? 4400 : 700;
        for (int width = 1; width <= longest; width += (colours == 256 && width < 3700) ? 97 : 1) {
            quint32 state = quint32(width * 31 + colours);
            std::vector<std::uint32_t> row;
            for (int x = 0; x < width; ++x)
                row.push_back(0x030507u * (nextRandom(state) % std::uint32_t(colours)));
            const Pixels p = paint(width, 1, [&](int x, int) { return row[size_t(x)]; });
            const QByteArray gif = encoded(p);
            const Strict strict = readStrictly(gif);
            ASSERT_TRUE(strict.problem.isEmpty()) << colours << " colours, " << width << " pixels: "
                                                  << strict.problem.toStdString();
            ASSERT_EQ(difference(p, strict.pixels), "") << colours << " colours, " << width << " pixels";
            ASSERT_EQ(difference(p, decodedByQt(gif)), "") << colours << " colours, " << width << " pixels";
            // Above 4200 random indices of 256 colours the 4096-entry table fills, so the stream
            // must hold at least two clears.
            if (colours == 256 && width > 4200) {
                EXPECT_GE(strict.clears, 2) << "the table never filled";
            }
        }
    }
}

TEST(GifEncoder, ThousandsOfColoursComeBackCloseIn256)
{
    // A photograph's smooth gradients and grain.
    quint32 grain = 5;
    // Smooth sine terms plus grain of -3 to 3; with these ranges every channel stays within 0 to
    // 255, red for example between about 32 and 198.
    const Pixels p = paint(512, 384, [&](int x, int y) {
        const int g = int(nextRandom(grain) % 7) - 3;
        const int r = int(60 + 110 * x / 512.0 + 25 * std::sin(y / 30.0)) + g;
        const int gr = int(70 + 120 * y / 384.0 + 20 * std::sin((x + y) / 50.0)) + g;
        const int b = int(170 - 90 * y / 384.0 + 30 * std::cos(x / 45.0)) + g;
        return std::uint32_t(r << 16 | gr << 8 | b);
    });
    ASSERT_GT(colourCount(p), 5000);
    const QByteArray gif = encoded(p);
    const Strict strict = readStrictly(gif);
    ASSERT_TRUE(strict.problem.isEmpty()) << strict.problem.toStdString();
    EXPECT_EQ(strict.tableSize, 256);
    const QImage back = decodedByQt(gif);
    ASSERT_EQ(back.size(), QSize(p.width, p.height));
    std::set<QRgb> used;
    double pixelError = 0, blockError = 0;
    // Walks 8 x 8 blocks; 512 and 384 divide evenly. pixelError sums absolute channel differences,
    // while sum keeps signed ones, so dithering errors that cancel within a block count near zero.
    for (int by = 0; by < p.height; by += 8)
        for (int bx = 0; bx < p.width; bx += 8) {
            double sum[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const QRgb a = p.rgb(x, y), b = back.pixel(x, y);
                    used.insert(b);
                    const int d[3] = {qRed(b) - qRed(a), qGreen(b) - qGreen(a), qBlue(b) - qBlue(a)};
                    for (int k = 0; k < 3; ++k) {
                        pixelError += std::abs(d[k]);
                        sum[k] += d[k];
                    }
                }
            for (double s : sum)
                blockError += std::abs(s) / 64;
        }
    // Both errors are averaged per channel sample: pixels / 64 is the number of blocks times three
    // channels.
    const double pixels = 3.0 * p.width * p.height;
    EXPECT_LE(int(used.size()), 256);
    EXPECT_LT(pixelError / pixels, 6.0);
    // Dithering keeps the colour of every small area; the nearest palette
    // colour alone is off by about three times as much.
    EXPECT_LT(blockError / (pixels / 64), 1.0);
    if (const std::optional<QImage> netpbm = decodedByNetpbm(gif)) {
        // Netpbm must decode the file to exactly the image Qt gives.
        EXPECT_EQ(*netpbm, back) << "giftopnm";
    }
}

TEST(GifEncoder, BandsOfFewColoursTogetherTooManyAreFitted)
{
    // Split between two threads (where there are two), each half of the
    // screen has 200 colours; together they have 400.
    const Pixels p = paint(1024, 700, [](int x, int y) {
        // shade is x / 4, plus 56 on alternate 100-row bands, wrapped at 200. That gives 200 greys
        // above row 350 and, below it, 200 colours with red fixed at 0x40 and blue at half the
        // green, which no grey matches.
        const std::uint32_t shade = std::uint32_t(x / 4 + (y % 200 < 100 ? 0 : 56)) % 200;
        return y < 350 ? 0x010101u * shade : 0x400000u + (shade << 8) + shade / 2;
    });
    ASSERT_EQ(colourCount(p), 400);
    const QByteArray gif = encoded(p);
    const Strict strict = readStrictly(gif);
    ASSERT_TRUE(strict.problem.isEmpty()) << strict.problem.toStdString();
    EXPECT_EQ(strict.tableSize, 256);
    double error = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t a = p.rgb(x, y), b = strict.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The mean absolute error per channel sample must stay under one level.
    EXPECT_LT(error / (3.0 * p.width * p.height), 1.0);
}

TEST(GifEncoder, InterfaceColoursStayExactBesideAPhotograph)
{
    // A photograph on the left pushes the screen past 256 colours; the
    // window on the right keeps its flat colours and its text, undithered,
    // though the text's light edges come within a shade of the background.
    const Pixels p = paint(800, 300, [](int x, int y) {
        // A gradient over the left half gives the screen far more than 256 colours.
        if (x < 400)
            return std::uint32_t((x * 255 / 400) << 16 | (y * 255 / 300) << 8 | ((x + y) % 256));
        if (y < 24)
            return 0x2b2d30u;
        const int column = (x * 7 + y * 3) % 61, row = y % 19;
        // Every eighth stroke column is dark; the rest are light shades just above the background.
        if (row < 12 && column < 40)
            return column % 8 == 0 ? 0x202020u : 0xfbfbfbu + 0x010101u * std::uint32_t((column + row) % 5);
        return 0xfafafau;
    });
    const QImage back = decodedByQt(encoded(p));
    ASSERT_EQ(back.size(), QSize(p.width, p.height));
    int flat = 0, wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 400; x < p.width; ++x) {
            const std::uint32_t c = p.rgb(x, y);
            // Only the three flat colours are checked; the light stroke shades may map to nearby
            // palette entries.
            if (c == 0xfafafa || c == 0x2b2d30 || c == 0x202020) {
                ++flat;
                wrong += (back.pixel(x, y) & 0xffffffu) != c;
            }
        }
    EXPECT_EQ(wrong, 0) << "of " << flat;
}

TEST(GifEncoder, RefusesWhatCannotBeAGif)
{
    // 65537 words cover the largest case, the 65536 pixels of the too-tall one.
    const std::vector<std::uint32_t> row(65537, 0x00ff00);
    struct Case {
        const char* name;
        int width, height;
        qsizetype stride;
        const char* says;
    } cases[] = {
        {"too wide", 65536, 1, 65536 * 4, "65535"},
        {"too tall", 1, 65536, 4, "65535"},
        {"empty", 0, 10, 4, "empty"},
        {"stride shorter than a row", 10, 2, 36, "rows"},
        {"stride between pixels", 3, 2, 14, "rows"},
    };
    // Strides are in bytes: 36 is shorter than the 40 of a 10-pixel row, and 14 is not a multiple
    // of 4. The error text only has to contain the says fragment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(encodeGif(row.data(), c.width, c.height, c.stride, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // The widest a GIF holds is still written.
    const Pixels widest = paint(65535, 1, [](int x, int) { return x % 3 ? 0x00ff00u : 0xff0000u; });
    QString error;
    // A width of 65535 is the largest the header's 16-bit field holds.
    const QByteArray gif = encoded(widest, &error);
    ASSERT_FALSE(gif.isEmpty()) << error.toStdString();
    expectExact(widest, gif);
}

TEST(GifEncoder, TheToolWritesTheScreensPixelsInAnyLayout)
{
    // The capture's fourth byte is undefined; other layouts are converted.
    const Pixels p = paint(123, 45, [](int x, int y) { return interfaceColour(x, y, 123, 45); });
    // Rows are copied without padding into RGB32, keeping the random top byte; the RGB888 copy has
    // no fourth byte at all.
    QImage screen(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(screen.scanLine(y), p.words.data() + size_t(y) * size_t(p.stride), size_t(p.width) * 4);
    for (const QImage& image : {screen, screen.convertToFormat(QImage::Format_RGB888)}) {
        SCOPED_TRACE(image.format());
        QString error;
        // toImage's result goes to encodeImage as a GIF, and both layouts must decode to exactly
        // the painted colours.
        const QByteArray gif = encodeImage(toImage(image), ImageFormat::Gif, &error);
        ASSERT_FALSE(gif.isEmpty()) << error.toStdString();
        expectExact(p, gif);
    }
}
