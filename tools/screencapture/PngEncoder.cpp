#include "PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace capturetool {

namespace {

// Rows are kept with three zero bytes before their first pixel, and the row
// above the first is all zeros, so that the filters need no edge cases and
// the compiler can run them on vectors.
constexpr int kLead = 3;

// Chooses the filter of one row: the one with the smallest sum of
// magnitudes (the usual heuristic). One pass computes the three filtered
// rows, each behind its filter-type byte; returns the row to compress,
// filter byte first. The unfiltered row is copied behind `none`'s byte only
// when it wins.
const quint8* filterRow(const quint8* __restrict prev, const quint8* __restrict cur, int bytes,
                        quint8* __restrict none, quint8* __restrict sub, quint8* __restrict up,
                        quint8* __restrict paeth)
{
    for (int i = 0; i < bytes; ++i) {
        const int x = cur[i], a = cur[i - kLead], b = prev[i], c = prev[i - kLead];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        sub[1 + i] = quint8(x - a);
        up[1 + i] = quint8(x - b);
        paeth[1 + i] = quint8(x - predicted);
    }
    auto magnitudes = [bytes](const quint8* __restrict row) {
        unsigned sum = 0;
        for (int i = 0; i < bytes; ++i)
            sum += unsigned(std::abs(int(qint8(row[i]))));
        return sum;
    };
    const unsigned sums[4] = {magnitudes(cur), magnitudes(sub + 1), magnitudes(up + 1), magnitudes(paeth + 1)};
    switch (std::min_element(sums, sums + 4) - sums) {
    case 0:
        std::memcpy(none + 1, cur, size_t(bytes));
        return none;
    case 1:
        return sub;
    case 2:
        return up;
    default:
        return paeth;
    }
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    std::unique_ptr<quint8[]> deflated;
    size_t deflatedSize = 0;
    uLong adler = 1;
    uLong crc = 0; // of the deflated bytes, for the PNG chunk
    size_t rawSize = 0;
    bool ok = false;
};

// Filters the band's rows and feeds them to deflate one by one, so that
// nothing the size of the image is written twice.
void encodeBand(const Image& image, Band& band)
{
    const int width = image.width();
    const int rowBytes = width * 3;
    const size_t stride = size_t(rowBytes) + kLead;
    std::vector<quint8> rows(stride * 6 + kLead, 0); // previous, current, and the four filtered
    quint8* prev = rows.data() + kLead;
    quint8* cur = prev + stride;
    quint8* none = cur + stride;
    quint8* sub = none + stride;
    quint8* up = sub + stride;
    quint8* paeth = up + stride;
    none[0] = 0;
    sub[0] = 1;
    up[0] = 2;
    paeth[0] = 4;

    auto toRgb = [&](int y, quint8* dst) {
        const std::uint32_t* src = image.row(y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = quint8(redOf(src[x]));
            dst[3 * x + 1] = quint8(greenOf(src[x]));
            dst[3 * x + 2] = quint8(blueOf(src[x]));
        }
    };

    // Raw deflate; every band but the last ends on a byte boundary (sync
    // flush) so the bands can be laid end to end as one stream.
    z_stream z{};
    if (deflateInit2(&z, 2, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    band.rawSize = size_t(rowBytes + 1) * band.rows;
    const size_t capacity = deflateBound(&z, uLong(band.rawSize)) + 16;
    band.deflated.reset(new quint8[capacity]); // only the pages written are touched
    preferHugePages(band.deflated.get(), capacity);
    z.next_out = band.deflated.get();
    z.avail_out = uInt(capacity);

    if (band.firstRow > 0)
        toRgb(band.firstRow - 1, prev);
    uLong adler = 1;
    bool ok = true;
    for (int k = 0; k < band.rows && ok; ++k) {
        toRgb(band.firstRow + k, cur);
        const quint8* filtered = filterRow(prev, cur, rowBytes, none, sub, up, paeth);
        adler = adler32(adler, filtered, uInt(rowBytes + 1));
        z.next_in = const_cast<Bytef*>(filtered);
        z.avail_in = uInt(rowBytes + 1);
        ok = deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
        std::swap(prev, cur);
    }
    if (ok) {
        const int result = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        band.ok = band.last ? result == Z_STREAM_END : result == Z_OK;
    }
    band.adler = adler;
    band.deflatedSize = z.total_out;
    deflateEnd(&z);
    band.crc = crc32(0, band.deflated.get(), uInt(band.deflatedSize));
}

// The image's filtered rows deflated in bands, one per core, all at once.
// Empty when the image is empty or compression failed.
std::vector<Band> compressBands(const Image& image)
{
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return {};

    // Four bands at most: more threads save little time on a busy machine
    // and cost CPU time in start-up and compressor state.
    const int cores = int(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    const int bandCount = std::max(1, std::min(cores, height / 64));
    std::vector<Band> bands(bandCount);
    for (int b = 0, row = 0; b < bandCount; ++b) {
        const int rows = height / bandCount + (b < height % bandCount ? 1 : 0);
        bands[b].firstRow = row;
        bands[b].rows = rows;
        bands[b].last = b == bandCount - 1;
        row += rows;
    }
    std::vector<std::thread> workers;
    for (int b = 1; b < bandCount; ++b)
        workers.emplace_back(encodeBand, std::cref(image), std::ref(bands[b]));
    encodeBand(image, bands[0]);
    for (auto& w : workers)
        w.join();
    for (const Band& band : bands) {
        if (!band.ok)
            return {};
    }
    return bands;
}

constexpr char kZlibHeader[2] = {char(0x78), char(0x01)};

char* putBigEndian(char* out, quint32 value)
{
    out[0] = char(value >> 24);
    out[1] = char(value >> 16);
    out[2] = char(value >> 8);
    out[3] = char(value);
    return out + 4;
}

} // namespace

QByteArray deflateFilteredRows(const Image& image)
{
    const std::vector<Band> bands = compressBands(image);
    if (bands.empty())
        return {};
    size_t total = sizeof kZlibHeader + 4;
    for (const Band& band : bands)
        total += band.deflatedSize;
    QByteArray stream(qsizetype(total), Qt::Uninitialized);
    char* out = stream.data();
    std::memcpy(out, kZlibHeader, sizeof kZlibHeader);
    out += sizeof kZlibHeader;
    uLong adler = 1;
    for (const Band& band : bands) {
        std::memcpy(out, band.deflated.get(), band.deflatedSize);
        out += band.deflatedSize;
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
    }
    putBigEndian(out, quint32(adler));
    return stream;
}

QByteArray encodePng(const Image& image)
{
    // Built in place: the bands are copied once, and the chunk checksum is
    // combined from theirs, computed where they were compressed.
    const std::vector<Band> bands = compressBands(image);
    if (bands.empty())
        return {};
    size_t deflated = 0;
    for (const Band& band : bands)
        deflated += band.deflatedSize;
    const size_t idatLength = sizeof kZlibHeader + deflated + 4;
    const size_t total = 8 + (12 + 13) + (12 + idatLength) + 12;
    if (idatLength > 0x7fffffffu)
        return {}; // beyond what one chunk may hold
    QByteArray png(qsizetype(total), Qt::Uninitialized);
    preferHugePages(png.data(), total);
    char* out = png.data();
    std::memcpy(out, "\x89PNG\r\n\x1a\n", 8);
    out += 8;

    char* chunk = out;
    out = putBigEndian(out, 13);
    std::memcpy(out, "IHDR", 4);
    out = putBigEndian(out + 4, quint32(image.width()));
    out = putBigEndian(out, quint32(image.height()));
    *out++ = char(8); // bit depth
    *out++ = char(2); // colour type: RGB
    *out++ = char(0); // deflate
    *out++ = char(0); // adaptive filtering
    *out++ = char(0); // no interlace
    out = putBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk + 4), 4 + 13)));

    out = putBigEndian(out, quint32(idatLength));
    std::memcpy(out, "IDAT", 4);
    std::memcpy(out + 4, kZlibHeader, sizeof kZlibHeader);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out), 4 + sizeof kZlibHeader);
    out += 4 + sizeof kZlibHeader;
    uLong adler = 1;
    for (const Band& band : bands) {
        std::memcpy(out, band.deflated.get(), band.deflatedSize);
        out += band.deflatedSize;
        crc = crc32_combine(crc, band.crc, z_off_t(band.deflatedSize));
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
    }
    char* adlerBytes = out;
    out = putBigEndian(out, quint32(adler));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(adlerBytes), 4);
    out = putBigEndian(out, quint32(crc));

    out = putBigEndian(out, 0);
    std::memcpy(out, "IEND", 4);
    putBigEndian(out + 4, quint32(crc32(0, reinterpret_cast<const Bytef*>("IEND"), 4)));
    return png;
}

} // namespace capturetool
