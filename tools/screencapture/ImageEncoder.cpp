#include "ImageEncoder.h"

#include "GifModule.h"
#include "PngEncoder.h"
#include "X11Screen.h"

#include <QBuffer>
#include <QImageWriter>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace capturetool {

namespace {

QByteArray encodeWithQt(const QImage& image, const char* format, QString* error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(92);
    if (qstrcmp(format, "tiff") == 0)
        writer.setCompression(1); // LZW
    if (!writer.write(image)) {
        *error = QStringLiteral("cannot encode %1: %2").arg(QLatin1String(format), writer.errorString());
        return {};
    }
    return data;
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
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    image.detach();
    makeOpaque(image);
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::Bmp:
        return encodeWithQt(image, "bmp", error);
    case ImageFormat::Jpg:
        return encodeWithQt(image, "jpeg", error);
    case ImageFormat::Tif:
        return encodeWithQt(image, "tiff", error);
    case ImageFormat::Pdf:
        return encodePdf(image, error);
    case ImageFormat::Ps:
        return encodePostScript(image, error);
    case ImageFormat::Jp2:
        return encodeJpeg2000(image, error);
    case ImageFormat::Gif:
        return encodeGif(image, error);
    }
    return {};
}

} // namespace capturetool
