#include "ImageEncoder.h"

#include "GifEncoder.h"
#include "OutputFiles.h"
#include "PngEncoder.h"
#include "X11Screen.h"


#include <openjpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace capturetool {

namespace {

void putLittle16(char* out, quint16 value)
{
    out[0] = char(value);
    out[1] = char(value >> 8);
}

void putLittle32(char* out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (8 * i));
}

// Runs `work(first, count)` over the image's rows in one band per core.
template <typename Work>
void inBands(int height, int bandCount, Work work)
{
    std::vector<std::thread> workers;
    for (int b = 0, row = 0; b < bandCount; ++b) {
        const int rows = height / bandCount + (b < height % bandCount ? 1 : 0);
        if (b == bandCount - 1)
            work(b, row, rows);
        else
            workers.emplace_back(work, b, row, rows);
        row += rows;
    }
    for (auto& w : workers)
        w.join();
}

// As for PNG: four threads at most, which a busy machine still gives.
int coreCount()
{
    return int(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
}

// 24-bit BMP, rows bottom-up, each padded to four bytes.
struct BmpLayout {
    qint64 rowBytes = 0;
    qint64 total = 0;
};

std::optional<BmpLayout> bmpLayout(const Image& image, QString* error)
{
    const qint64 rowBytes = (qint64(image.width()) * 3 + 3) & ~qint64(3);
    const qint64 total = 54 + rowBytes * image.height();
    if (total > 0x7fffffff) {
        *error = QStringLiteral("cannot encode bmp: the image is too large");
        return std::nullopt;
    }
    return BmpLayout{rowBytes, total};
}

void putBmpHeader(char* h, const Image& image, const BmpLayout& layout)
{
    std::memset(h, 0, 54);
    h[0] = 'B';
    h[1] = 'M';
    putLittle32(h + 2, quint32(layout.total));
    putLittle32(h + 10, 54);     // pixel data offset
    putLittle32(h + 14, 40);     // info header size
    putLittle32(h + 18, quint32(image.width()));
    putLittle32(h + 22, quint32(image.height())); // positive: bottom-up
    putLittle16(h + 26, 1);      // planes
    putLittle16(h + 28, 24);     // bits per pixel
    putLittle32(h + 34, quint32(layout.rowBytes * image.height()));
    putLittle32(h + 38, 2835);   // 72 dpi
    putLittle32(h + 42, 2835);
}

void putBmpRow(const Image& image, int y, const BmpLayout& layout, char* out)
{
    const std::uint32_t* src = image.row(y);
    auto* dst = reinterpret_cast<quint8*>(out);
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        dst[3 * x] = quint8(blueOf(src[x]));
        dst[3 * x + 1] = quint8(greenOf(src[x]));
        dst[3 * x + 2] = quint8(redOf(src[x]));
    }
    for (qint64 pad = qint64(width) * 3; pad < layout.rowBytes; ++pad)
        dst[pad] = 0;
}

QByteArray encodeBmp(const Image& image, QString* error)
{
    const std::optional<BmpLayout> layout = bmpLayout(image, error);
    if (!layout)
        return {};
    QByteArray bmp(qsizetype(layout->total), Qt::Uninitialized);
    preferHugePages(bmp.data(), size_t(bmp.size()));
    putBmpHeader(bmp.data(), image, *layout);
    char* pixels = bmp.data() + 54;
    const int height = image.height();
    inBands(height, std::max(1, std::min(coreCount(), height / 128)), [&](int, int first, int rows) {
        for (int y = first; y < first + rows; ++y)
            putBmpRow(image, y, *layout, pixels + layout->rowBytes * (height - 1 - y));
    });
    return bmp;
}

// The same file written in slices of rows through one small buffer, which
// stays in the cache: a BMP is larger than the screen's pixels, and a
// buffer of its size would be fresh memory the system must first clear.
bool writeBmp(const Image& image, const BmpLayout& layout, int fd)
{
    const int slice = int(std::max<qint64>(1, (qint64(256) << 10) / layout.rowBytes));
    std::unique_ptr<char[]> buffer(new char[size_t(std::max<qint64>(54, layout.rowBytes * slice))]);
    putBmpHeader(buffer.get(), image, layout);
    if (!writeBytes(fd, buffer.get(), 54))
        return false;
    for (int y = image.height() - 1; y >= 0;) {
        char* out = buffer.get();
        for (int k = 0; k < slice && y >= 0; ++k, --y, out += layout.rowBytes)
            putBmpRow(image, y, layout, out);
        if (!writeBytes(fd, buffer.get(), size_t(out - buffer.get())))
            return false;
    }
    return true;
}

// Baseline RGB TIFF of deflated strips with the horizontal predictor, the
// strips compressed on all cores at once.
QByteArray encodeTiff(const Image& image, QString* error)
{
    const int width = image.width(), height = image.height();
    const int stripCount = std::max(1, std::min(coreCount(), height / 64));
    const int rowsPerStrip = (height + stripCount - 1) / stripCount;
    struct Strip {
        std::unique_ptr<quint8[]> data; // only the pages written are touched
        size_t size = 0;
        bool ok = false;
    };
    std::vector<Strip> strips(size_t((height + rowsPerStrip - 1) / rowsPerStrip));
    const int bands = int(strips.size());
    std::vector<std::thread> workers;
    auto compress = [&](int s) {
        const int first = s * rowsPerStrip;
        const int rows = std::min(rowsPerStrip, height - first);
        const size_t rowBytes = size_t(width) * 3;
        std::vector<quint8> row(rowBytes);
        z_stream z{};
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) // after differencing, more effort gains little
            return;
        Strip& strip = strips[size_t(s)];
        const size_t capacity = deflateBound(&z, uLong(rowBytes * rows)) + 16;
        strip.data.reset(new quint8[capacity]);
        preferHugePages(strip.data.get(), capacity);
        z.next_out = strip.data.get();
        z.avail_out = uInt(capacity);
        bool ok = true;
        for (int y = first; y < first + rows && ok; ++y) {
            const std::uint32_t* src = image.row(y);
            int r0 = 0, g0 = 0, b0 = 0;
            for (int x = 0; x < width; ++x) {
                const int r = redOf(src[x]), g = greenOf(src[x]), b = blueOf(src[x]);
                row[3 * x] = quint8(r - r0);
                row[3 * x + 1] = quint8(g - g0);
                row[3 * x + 2] = quint8(b - b0);
                r0 = r;
                g0 = g;
                b0 = b;
            }
            z.next_in = row.data();
            z.avail_in = uInt(rowBytes);
            ok = deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
        }
        strip.ok = ok && deflate(&z, Z_FINISH) == Z_STREAM_END;
        strip.size = z.total_out;
        deflateEnd(&z);
    };
    for (int s = 1; s < bands; ++s)
        workers.emplace_back(compress, s);
    compress(0);
    for (auto& w : workers)
        w.join();

    // Header, strips, then the tables and the directory.
    qint64 offset = 8;
    std::vector<quint32> stripOffsets, stripSizes;
    for (const Strip& strip : strips) {
        if (!strip.ok) {
            *error = QStringLiteral("cannot encode tiff");
            return {};
        }
        stripOffsets.push_back(quint32(offset));
        stripSizes.push_back(quint32(strip.size));
        offset += qint64(strip.size);
    }
    offset += offset & 1; // tables start on a word boundary
    const qint64 offsetsAt = offset;
    const qint64 sizesAt = offsetsAt + 4 * bands;
    const qint64 bitsAt = sizesAt + 4 * bands;
    const qint64 resolutionAt = bitsAt + 8; // two rationals: 72/1
    const qint64 directoryAt = resolutionAt + 8;
    constexpr int kEntries = 14;
    const qint64 total = directoryAt + 2 + 12 * kEntries + 4;
    if (total > 0xffffffffLL) {
        *error = QStringLiteral("cannot encode tiff: the image is too large");
        return {};
    }
    QByteArray tiff(qsizetype(total), '\0');
    char* out = tiff.data();
    std::memcpy(out, "II*\0", 4);
    putLittle32(out + 4, quint32(directoryAt));
    for (int s = 0; s < bands; ++s) {
        std::memcpy(out + stripOffsets[size_t(s)], strips[size_t(s)].data.get(), strips[size_t(s)].size);
        putLittle32(out + offsetsAt + 4 * s, stripOffsets[size_t(s)]);
        putLittle32(out + sizesAt + 4 * s, stripSizes[size_t(s)]);
    }
    for (int c = 0; c < 3; ++c)
        putLittle16(out + bitsAt + 2 * c, 8);
    putLittle32(out + resolutionAt, 72);
    putLittle32(out + resolutionAt + 4, 1);

    char* entry = out + directoryAt;
    putLittle16(entry, kEntries);
    entry += 2;
    // Entries in tag order; a value of four bytes or less sits in the entry.
    auto put = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        putLittle16(entry, tag);
        putLittle16(entry + 2, type);
        putLittle32(entry + 4, count);
        if (type == 3 && count == 1)
            putLittle16(entry + 8, quint16(value));
        else
            putLittle32(entry + 8, value);
        entry += 12;
    };
    constexpr quint16 kShort = 3, kLong = 4, kRational = 5;
    put(256, kLong, 1, quint32(width));
    put(257, kLong, 1, quint32(height));
    put(258, kShort, 3, quint32(bitsAt));
    put(259, kShort, 1, 8); // Deflate
    put(262, kShort, 1, 2); // RGB
    put(273, kLong, quint32(bands), bands == 1 ? stripOffsets[0] : quint32(offsetsAt));
    put(277, kShort, 1, 3);
    put(278, kLong, 1, quint32(rowsPerStrip));
    put(279, kLong, quint32(bands), bands == 1 ? stripSizes[0] : quint32(sizesAt));
    put(282, kRational, 1, quint32(resolutionAt));
    put(283, kRational, 1, quint32(resolutionAt));
    put(284, kShort, 1, 1); // one plane, pixels interleaved
    put(296, kShort, 1, 2); // inches
    put(317, kShort, 1, 2); // horizontal differencing
    putLittle32(entry, 0); // no further directory
    return tiff;
}

// JPEG of quality 92 with 4:2:0 chroma, read straight from the screen's
// pixels (the library takes the 32-bit layout as it is).
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpegFailed(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// One band of rows encoded as a JPEG of its own, a restart marker after
// every row of MCUs when `restarts`.
struct JpegBand {
    int firstRow = 0;
    int rows = 0;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    unsigned char* reserved = nullptr; // ours; the library mallocs a larger one when it is full
    size_t start = 0;                  // where the coded data begins
    QString error;
    JpegBand() = default;
    JpegBand(const JpegBand&) = delete;
    JpegBand& operator=(const JpegBand&) = delete;
    ~JpegBand()
    {
        if (data != reserved)
            std::free(data);
        std::free(reserved);
    }
};

void encodeJpegBand(const Image& image, JpegBand& band, bool restarts)
{
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        if (band.data != band.reserved)
            std::free(band.data);
        band.data = nullptr;
        band.error = QStringLiteral("cannot encode jpeg: %1").arg(QString::fromLocal8Bit(errors.message));
        return;
    }
    jpeg_create_compress(&info);
    // Room for half a byte a pixel, more than quality 92 takes of a screen
    // (noise may take more: the library then grows it by copies). Only the
    // pages written are touched.
    band.size = std::max<unsigned long>(65536, static_cast<unsigned long>(image.width()) * band.rows / 2);
    band.reserved = static_cast<unsigned char*>(std::malloc(band.size));
    if (band.reserved)
        preferHugePages(band.reserved, band.size);
    else
        band.size = 0;
    band.data = band.reserved;
    jpeg_mem_dest(&info, &band.data, &band.size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(band.rows);
    info.input_components = 4;
    info.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    if (restarts)
        info.restart_in_rows = 1;
    info.density_unit = 1; // dots per inch
    info.X_density = 72;
    info.Y_density = 72;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<std::uint32_t*>(image.row(band.firstRow + int(info.next_scanline))));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

// Where a band's entropy-coded data starts (just past its scan header), or
// 0 when the stream is not as the library writes it.
size_t scanStart(const unsigned char* data, size_t size, size_t* frameHeader)
{
    size_t at = 2; // past SOI
    while (at + 4 <= size && data[at] == 0xff) {
        const int marker = data[at + 1];
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        if (marker == 0xc0 && frameHeader)
            *frameHeader = at;
        at += 2 + length;
        if (marker == 0xda)
            return at <= size ? at : 0;
    }
    return 0;
}

// JPEG of quality 92 with 4:2:0 chroma, read straight from the screen's
// pixels (the library takes the 32-bit layout as it is). Bands of whole
// MCU rows are encoded on all cores at once, each band's rows separated by
// restart markers, which reset the coder's state: laid end to end with one
// more marker between bands and the markers numbered through, they are one
// baseline stream of the whole image. The stream is the first band's
// headers (its frame height set to the whole image's), then each band's
// coded data, led by its marker after the first.
struct JpegStream {
    std::vector<JpegBand> bands;
    size_t headerSize = 0;
    unsigned char markers[64][2] = {}; // the marker before each band but the first

    // Calls `put(data, size)` for each piece in order; false as soon as it is.
    template <typename Put>
    bool write(Put put) const
    {
        if (bands.size() == 1)
            return put(bands[0].data, size_t(bands[0].size));
        if (!put(bands[0].data, headerSize))
            return false;
        for (size_t b = 0; b < bands.size(); ++b) {
            if (b > 0 && !put(markers[b], 2))
                return false;
            if (!put(bands[b].data + bands[b].start, size_t(bands[b].size) - 2 - bands[b].start))
                return false;
        }
        static const unsigned char end[2] = {0xff, 0xd9}; // EOI
        return put(end, 2);
    }
};

std::shared_ptr<JpegStream> encodeJpegStream(const Image& image, QString* error)
{
    constexpr int kMcuRows = 16; // 4:2:0: a row of MCUs is 16 pixel rows
    const int mcuRows = (image.height() + kMcuRows - 1) / kMcuRows;
    const int bandCount = std::max(1, std::min({coreCount(), mcuRows / 8, 64}));
    auto stream = std::make_shared<JpegStream>();
    std::vector<JpegBand>& bands = stream->bands;
    bands = std::vector<JpegBand>(static_cast<size_t>(bandCount));
    for (int b = 0, mcu = 0; b < bandCount; ++b) {
        const int count = mcuRows / bandCount + (b < mcuRows % bandCount ? 1 : 0);
        bands[size_t(b)].firstRow = mcu * kMcuRows;
        bands[size_t(b)].rows = std::min(count * kMcuRows, image.height() - mcu * kMcuRows);
        mcu += count;
    }
    const bool restarts = bandCount > 1;
    std::vector<std::thread> workers;
    for (int b = 1; b < bandCount; ++b)
        workers.emplace_back(encodeJpegBand, std::cref(image), std::ref(bands[size_t(b)]), restarts);
    encodeJpegBand(image, bands[0], restarts);
    for (auto& w : workers)
        w.join();
    for (const JpegBand& band : bands) {
        if (!band.data) {
            *error = band.error;
            return nullptr;
        }
    }
    if (!restarts)
        return stream;

    size_t frame = 0;
    stream->headerSize = scanStart(bands[0].data, bands[0].size, &frame);
    for (JpegBand& band : bands) {
        band.start = &band == &bands[0] ? stream->headerSize : scanStart(band.data, band.size, nullptr);
        if (band.start == 0 || band.size < band.start + 2 || frame == 0) {
            *error = QStringLiteral("cannot encode jpeg: unexpected stream");
            return nullptr;
        }
    }
    bands[0].data[frame + 5] = static_cast<unsigned char>(image.height() >> 8);
    bands[0].data[frame + 6] = static_cast<unsigned char>(image.height());
    // Only restart markers follow 0xff in coded data (a data byte 0xff is
    // followed by 0x00); they are renumbered in sequence where they are.
    int restart = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
        if (b > 0) {
            stream->markers[b][0] = 0xff;
            stream->markers[b][1] = static_cast<unsigned char>(0xd0 + (restart++ & 7));
        }
        unsigned char* at = bands[b].data + bands[b].start;
        unsigned char* const end = bands[b].data + bands[b].size - 2; // before EOI
        while (at < end) {
            auto* mark = static_cast<unsigned char*>(std::memchr(at, 0xff, size_t(end - at)));
            if (!mark || mark + 1 >= end)
                break;
            if ((mark[1] & 0xf8) == 0xd0)
                mark[1] = static_cast<unsigned char>(0xd0 + (restart++ & 7));
            at = mark + 2;
        }
    }
    return stream;
}

QByteArray encodeJpeg(const Image& image, QString* error)
{
    const std::shared_ptr<JpegStream> stream = encodeJpegStream(image, error);
    if (!stream)
        return {};
    QByteArray jpeg;
    stream->write([&jpeg](const unsigned char* data, size_t size) {
        jpeg.append(reinterpret_cast<const char*>(data), qsizetype(size));
        return true;
    });
    return jpeg;
}

// The page formats hold the image as PNG-filtered, deflated rows.
struct PageImage {
    QByteArray pixels;
    QByteArray w;
    QByteArray h;
};

std::optional<PageImage> pageImage(const Image& image, QString* error)
{
    PageImage page{deflateFilteredRows(image), QByteArray::number(image.width()), QByteArray::number(image.height())};
    if (page.pixels.isEmpty()) {
        *error = QStringLiteral("cannot compress the image");
        return std::nullopt;
    }
    return page;
}

QByteArray encodePdf(const Image& image, QString* error)
{
    const std::optional<PageImage> page = pageImage(image, error);
    if (!page)
        return {};
    const auto& [pixels, w, h] = *page;
    const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";

    QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h
           + "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
    object("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h
           + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
             " /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns "
           + w + " >> /Length " + QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");

    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray ascii85(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() * 5 / 4 + data.size() / 60 + 16);
    int column = 0;
    auto put = [&](char c) {
        out.append(c);
        if (++column == 75) {
            out.append('\n');
            column = 0;
        }
    };
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; i += 4) {
        const int count = int(std::min<qsizetype>(4, n - i));
        quint32 value = 0;
        for (int k = 0; k < 4; ++k)
            value = (value << 8) | (k < count ? bytes[i + k] : 0);
        if (value == 0 && count == 4) {
            put('z');
            continue;
        }
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = char('!' + value % 85);
            value /= 85;
        }
        for (int k = 0; k < count + 1; ++k)
            put(digits[k]);
    }
    out += "~>\n";
    return out;
}

QByteArray encodePostScript(const Image& image, QString* error)
{
    const std::optional<PageImage> page = pageImage(image, error);
    if (!page)
        return {};
    const auto& [pixels, w, h] = *page;
    QByteArray ps;
    ps += "%!PS-Adobe-3.0\n"
          "%%Creator: screencapture\n"
          "%%BoundingBox: 0 0 " + w + " " + h + "\n"
          "%%LanguageLevel: 3\n"
          "%%Pages: 1\n"
          "%%EndComments\n"
          "%%BeginSetup\n"
          "<< /PageSize [" + w + " " + h + "] >> setpagedevice\n"
          "%%EndSetup\n"
          "%%Page: 1 1\n"
          "gsave\n" + w + " " + h + " scale\n"
          "/DeviceRGB setcolorspace\n"
          "<< /ImageType 1 /Width " + w + " /Height " + h + " /BitsPerComponent 8\n"
          "   /Decode [0 1 0 1 0 1] /ImageMatrix [" + w + " 0 0 -" + h + " 0 " + h + "]\n"
          "   /DataSource currentfile /ASCII85Decode filter\n"
          "     << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " + w + " >> /FlateDecode filter\n"
          ">> image\n";
    ps += ascii85(pixels);
    ps += "grestore\nshowpage\n%%Trailer\n%%EOF\n";
    return ps;
}

// OpenJPEG writes through callbacks; the JP2 writer seeks back to fill in
// box lengths, so the memory stream keeps a position.
struct MemoryStream {
    QByteArray data;
    qint64 position = 0;
};

OPJ_SIZE_T streamWrite(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->position + qint64(size) > s->data.size())
        s->data.resize(s->position + qint64(size));
    std::memcpy(s->data.data() + s->position, buffer, size);
    s->position += qint64(size);
    return size;
}

OPJ_OFF_T streamSkip(OPJ_OFF_T size, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    s->position += size;
    if (s->position > s->data.size())
        s->data.resize(s->position);
    return size;
}

OPJ_BOOL streamSeek(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    s->position = position;
    if (s->position > s->data.size())
        s->data.resize(s->position);
    return OPJ_TRUE;
}

// Lossless JPEG 2000 (reversible wavelet, one quality layer).
QByteArray encodeJpeg2000(const Image& image, QString* error)
{
    const int width = image.width();
    const int height = image.height();
    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (auto& c : components) {
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(width);
        c.h = OPJ_UINT32(height);
        c.prec = 8;
        c.sgnd = 0;
    }
    opj_image_t* jp2 = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    if (!jp2) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    jp2->x0 = jp2->y0 = 0;
    jp2->x1 = OPJ_UINT32(width);
    jp2->y1 = OPJ_UINT32(height);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* line = image.row(y);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            jp2->comps[0].data[i] = redOf(line[x]);
            jp2->comps[1].data[i] = greenOf(line[x]);
            jp2->comps[2].data[i] = blueOf(line[x]);
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0; // lossless
    parameters.cp_disto_alloc = 1;
    parameters.tcp_mct = 1;
    // Each resolution level halves the image; the smallest must keep a pixel.
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) > 0)
        ++levels;
    parameters.numresolution = levels;

    MemoryStream memory;
    bool ok = false;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
    if (codec && stream) {
        opj_stream_set_user_data(stream, &memory, nullptr);
        opj_stream_set_write_function(stream, streamWrite);
        opj_stream_set_skip_function(stream, streamSkip);
        opj_stream_set_seek_function(stream, streamSeek);
        ok = opj_setup_encoder(codec, &parameters, jp2);
        if (ok)
            opj_codec_set_threads(codec, int(std::max(1u, std::thread::hardware_concurrency())));
        ok = ok && opj_start_compress(codec, jp2, stream) && opj_encode(codec, stream)
             && opj_end_compress(codec, stream);
    }
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(jp2);
    if (!ok) {
        *error = QStringLiteral("cannot encode JPEG 2000");
        return {};
    }
    return memory.data;
}

} // namespace

QByteArray encodeImage(const Image& image, ImageFormat format, QString* error)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        *error = QStringLiteral("the capture is empty");
        return {};
    }
    // Every encoder reads only the colour channels, so the screen's pixels
    // go in as they are.
    switch (format) {
    case ImageFormat::Png: {
        QByteArray data = encodePng(image);
        if (data.isEmpty())
            *error = QStringLiteral("cannot encode PNG");
        return data;
    }
    case ImageFormat::Bmp:
        return encodeBmp(image, error);
    case ImageFormat::Tif:
        return encodeTiff(image, error);
    case ImageFormat::Jpg:
        return encodeJpeg(image, error);
    case ImageFormat::Pdf:
        return encodePdf(image, error);
    case ImageFormat::Ps:
        return encodePostScript(image, error);
    case ImageFormat::Jp2:
        return encodeJpeg2000(image, error);
    case ImageFormat::Gif:
        return encodeGif(image.constBits(), image.width(), image.height(), image.strideBytes(), error);
    }
    return {};
}

FileContent encodeForFile(const Image& image, ImageFormat format, QString* error)
{
    if (format == ImageFormat::Bmp && !image.isNull()) {
        const std::optional<BmpLayout> layout = bmpLayout(image, error);
        if (!layout)
            return QByteArray();
        return std::function<bool(int)>([image, layout = *layout](int fd) { return writeBmp(image, layout, fd); });
    }
    if (format == ImageFormat::Jpg && !image.isNull()) {
        // Written from the bands as they are, never joined in memory.
        const std::shared_ptr<const JpegStream> stream = encodeJpegStream(image, error);
        if (!stream)
            return QByteArray();
        return std::function<bool(int)>([stream](int fd) {
            return stream->write([fd](const unsigned char* data, size_t size) {
                return writeBytes(fd, reinterpret_cast<const char*>(data), size);
            });
        });
    }
    return encodeImage(image, format, error);
}

} // namespace capturetool
