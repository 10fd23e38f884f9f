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

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    const int start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start));
    appendBigEndian(out, quint32(crc));
}

inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// One row as filter byte + filtered RGB. Each row gets the filter with the
// smallest sum of magnitudes (the usual heuristic): one pass measures all
// four, a second writes the chosen one.
void filterRow(const quint8* prev, const quint8* cur, int bytes, quint8* out)
{
    long sums[4] = {0, 0, 0, 0};
    auto magnitude = [](int filtered) { return std::abs(int(qint8(quint8(filtered)))); };
    for (int i = 0; i < bytes; ++i) {
        const int a = i >= 3 ? cur[i - 3] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = (prev && i >= 3) ? prev[i - 3] : 0;
        sums[0] += magnitude(cur[i]);
        sums[1] += magnitude(cur[i] - a);
        sums[2] += magnitude(cur[i] - b);
        sums[3] += magnitude(cur[i] - paeth(a, b, c));
    }
    const int best = int(std::min_element(sums, sums + 4) - sums);
    static const quint8 filterType[4] = {0, 1, 2, 4}; // None, Sub, Up, Paeth
    out[0] = filterType[best];
    quint8* row = out + 1;
    switch (best) {
    case 0:
        std::memcpy(row, cur, size_t(bytes));
        break;
    case 1:
        for (int i = 0; i < bytes; ++i)
            row[i] = quint8(cur[i] - (i >= 3 ? cur[i - 3] : 0));
        break;
    case 2:
        for (int i = 0; i < bytes; ++i)
            row[i] = quint8(cur[i] - (prev ? prev[i] : 0));
        break;
    default:
        for (int i = 0; i < bytes; ++i) {
            const int a = i >= 3 ? cur[i - 3] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = (prev && i >= 3) ? prev[i - 3] : 0;
            row[i] = quint8(cur[i] - paeth(a, b, c));
        }
        break;
    }
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    std::unique_ptr<quint8[]> deflated;
    size_t deflatedSize = 0;
    uLong adler = 1;
    size_t rawSize = 0;
    bool ok = false;
};

void encodeBand(const QImage& image, Band& band)
{
    const int width = image.width();
    const int rowBytes = width * 3;
    std::vector<quint8> rgb(size_t(rowBytes) * 2);
    const size_t rawSize = size_t(rowBytes + 1) * band.rows;
    std::unique_ptr<quint8[]> raw(new quint8[rawSize]); // every byte is written below

    auto toRgb = [&](int y, quint8* dst) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = quint8(qRed(src[x]));
            dst[3 * x + 1] = quint8(qGreen(src[x]));
            dst[3 * x + 2] = quint8(qBlue(src[x]));
        }
    };
    quint8* prev = rgb.data();
    quint8* cur = rgb.data() + rowBytes;
    const bool hasPrev = band.firstRow > 0;
    if (hasPrev)
        toRgb(band.firstRow - 1, prev);
    for (int k = 0; k < band.rows; ++k) {
        toRgb(band.firstRow + k, cur);
        filterRow((k > 0 || hasPrev) ? prev : nullptr, cur, rowBytes, raw.get() + size_t(k) * (rowBytes + 1));
        std::swap(prev, cur);
    }
    band.rawSize = rawSize;
    band.adler = adler32(1, raw.get(), uInt(rawSize));

    // Raw deflate; every band but the last ends on a byte boundary (sync
    // flush) so the bands can be laid end to end as one stream.
    z_stream z{};
    if (deflateInit2(&z, 2, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    const size_t capacity = deflateBound(&z, uLong(rawSize)) + 16;
    band.deflated.reset(new quint8[capacity]);
    z.next_in = raw.get();
    z.avail_in = uInt(rawSize);
    z.next_out = band.deflated.get();
    z.avail_out = uInt(capacity);
    const int result = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = band.last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    band.deflatedSize = z.total_out;
    deflateEnd(&z);
}

} // namespace

QByteArray deflateFilteredRows(const QImage& source)
{
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return {};

    const int cores = int(std::max(1u, std::min(16u, std::thread::hardware_concurrency())));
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

    QByteArray idat;
    size_t total = 6;
    for (const Band& band : bands) {
        if (!band.ok)
            return {};
        total += band.deflatedSize;
    }
    idat.reserve(qsizetype(total));
    idat.append(char(0x78));
    idat.append(char(0x01));
    uLong adler = 1;
    for (const Band& band : bands) {
        idat.append(reinterpret_cast<const char*>(band.deflated.get()), qsizetype(band.deflatedSize));
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
    }
    appendBigEndian(idat, quint32(adler));
    return idat;
}

QByteArray encodePng(const QImage& image)
{
    const QByteArray idat = deflateFilteredRows(image);
    if (idat.isEmpty())
        return {};
    const int width = image.width();
    const int height = image.height();
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // colour type: RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(idat.size() + 64);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace capturetool
