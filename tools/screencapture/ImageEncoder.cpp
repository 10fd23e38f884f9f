#include "ImageEncoder.h"

#include "GifEncoder.h"
#include "PngEncoder.h"
#include "X11Screen.h"


#include <openjpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace capturetool {

namespace {

// The image as 32-bit pixels whose colour channels can be read directly.
QImage readablePixels(const QImage& source)
{
    return source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
               ? source
               : source.convertToFormat(QImage::Format_RGB32);
}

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
QByteArray encodeBmp(const QImage& source, QString* error)
{
    const QImage image = readablePixels(source);
    const int width = image.width(), height = image.height();
    const qint64 rowBytes = (qint64(width) * 3 + 3) & ~qint64(3);
    const qint64 total = 54 + rowBytes * height;
    if (total > 0x7fffffff) {
        *error = QStringLiteral("cannot encode bmp: the image is too large");
        return {};
    }
    QByteArray bmp(qsizetype(total), Qt::Uninitialized);
    char* h = bmp.data();
    std::memset(h, 0, 54);
    h[0] = 'B';
    h[1] = 'M';
    putLittle32(h + 2, quint32(total));
    putLittle32(h + 10, 54);     // pixel data offset
    putLittle32(h + 14, 40);     // info header size
    putLittle32(h + 18, quint32(width));
    putLittle32(h + 22, quint32(height)); // positive: bottom-up
    putLittle16(h + 26, 1);      // planes
    putLittle16(h + 28, 24);     // bits per pixel
    putLittle32(h + 34, quint32(rowBytes * height));
    putLittle32(h + 38, 2835);   // 72 dpi
    putLittle32(h + 42, 2835);
    char* pixels = h + 54;
    inBands(height, std::max(1, std::min(coreCount(), height / 128)), [&](int, int first, int rows) {
        for (int y = first; y < first + rows; ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            auto* dst = reinterpret_cast<quint8*>(pixels + rowBytes * (height - 1 - y));
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = quint8(qBlue(src[x]));
                dst[3 * x + 1] = quint8(qGreen(src[x]));
                dst[3 * x + 2] = quint8(qRed(src[x]));
            }
            for (qint64 pad = qint64(width) * 3; pad < rowBytes; ++pad)
                dst[pad] = 0;
        }
    });
    return bmp;
}

// Baseline RGB TIFF of deflated strips with the horizontal predictor, the
// strips compressed on all cores at once.
QByteArray encodeTiff(const QImage& source, QString* error)
{
    const QImage image = readablePixels(source);
    const int width = image.width(), height = image.height();
    const int stripCount = std::max(1, std::min(coreCount(), height / 64));
    const int rowsPerStrip = (height + stripCount - 1) / stripCount;
    struct Strip {
        std::vector<quint8> data;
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
        if (deflateInit(&z, 2) != Z_OK)
            return;
        Strip& strip = strips[size_t(s)];
        strip.data.resize(deflateBound(&z, uLong(rowBytes * rows)) + 16);
        z.next_out = strip.data.data();
        z.avail_out = uInt(strip.data.size());
        bool ok = true;
        for (int y = first; y < first + rows && ok; ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int r0 = 0, g0 = 0, b0 = 0;
            for (int x = 0; x < width; ++x) {
                const int r = qRed(src[x]), g = qGreen(src[x]), b = qBlue(src[x]);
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
        strip.data.resize(z.total_out);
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
        stripSizes.push_back(quint32(strip.data.size()));
        offset += qint64(strip.data.size());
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
        std::memcpy(out + stripOffsets[size_t(s)], strips[size_t(s)].data.data(), strips[size_t(s)].data.size());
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

QByteArray encodeJpeg(const QImage& source, QString* error)
{
    const QImage image = readablePixels(source);
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        *error = QStringLiteral("cannot encode jpeg: %1").arg(QString::fromLocal8Bit(errors.message));
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.density_unit = 1; // dots per inch
    info.X_density = 72;
    info.Y_density = 72;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

// The page formats hold the image as PNG-filtered, deflated rows.
struct PageImage {
    QByteArray pixels;
    QByteArray w;
    QByteArray h;
};

std::optional<PageImage> pageImage(const QImage& image, QString* error)
{
    PageImage page{deflateFilteredRows(image), QByteArray::number(image.width()), QByteArray::number(image.height())};
    if (page.pixels.isEmpty()) {
        *error = QStringLiteral("cannot compress the image");
        return std::nullopt;
    }
    return page;
}

QByteArray encodePdf(const QImage& image, QString* error)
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

QByteArray encodePostScript(const QImage& image, QString* error)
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
QByteArray encodeJpeg2000(const QImage& image, QString* error)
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
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            jp2->comps[0].data[i] = qRed(line[x]);
            jp2->comps[1].data[i] = qGreen(line[x]);
            jp2->comps[2].data[i] = qBlue(line[x]);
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

QByteArray encodeImage(const QImage& source, ImageFormat format, QString* error)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        *error = QStringLiteral("the capture is empty");
        return {};
    }
    if (format == ImageFormat::Png) {
        // Reads only the colour channels, so the screen's pixels go in as they are.
        QByteArray data = encodePng(source);
        if (data.isEmpty())
            *error = QStringLiteral("cannot encode PNG");
        return data;
    }
    if (format == ImageFormat::Bmp)
        return encodeBmp(source, error);
    if (format == ImageFormat::Tif)
        return encodeTiff(source, error);
    if (format == ImageFormat::Jpg)
        return encodeJpeg(source, error);
    if (format == ImageFormat::Gif) {
        // Reads only the colour channels: no opaque copy of a whole screen.
        const QImage image = readablePixels(source);
        return encodeGif(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(), image.height(),
                         image.bytesPerLine(), error);
    }
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    image.detach();
    makeOpaque(image);
    switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Bmp:
    case ImageFormat::Tif:
    case ImageFormat::Jpg:
    case ImageFormat::Gif:
        break;
    case ImageFormat::Pdf:
        return encodePdf(image, error);
    case ImageFormat::Ps:
        return encodePostScript(image, error);
    case ImageFormat::Jp2:
        return encodeJpeg2000(image, error);
    }
    return {};
}

} // namespace capturetool
