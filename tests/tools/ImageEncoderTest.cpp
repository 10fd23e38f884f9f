#include "ImageEncoder.h"
#include "OutputFiles.h"
#include "PngEncoder.h"
#include "QImageConversion.h"

#include "ToolSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using namespace capturetool;

namespace {

QImage decoded(const QByteArray& data, const char* format)
{
    return QImage::fromData(data, format).convertToFormat(QImage::Format_RGB32);
}

// A picture with flat areas, gradients and noise, so every row filter wins
// somewhere.
QImage mixed(int width, int height)
{
    QImage image = tooltest::noise(width, height, 7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, y % 40 < 20 ? qRgb(x % 256, y % 256, 128) : qRgb(200, 200, 200));
    }
    return image;
}

// The image with the fourth byte of every pixel cleared, as X may leave it.
QImage withoutAlpha(const QImage& image)
{
    QImage padded = image.copy();
    for (int y = 0; y < padded.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(padded.scanLine(y));
        for (int x = 0; x < padded.width(); ++x)
            line[x] &= 0x00ffffffu;
    }
    return padded;
}

QByteArray ascii85Decode(const QByteArray& text)
{
    QByteArray out;
    quint32 value = 0;
    int count = 0;
    for (char c : text) {
        if (c == '~')
            break;
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        value = value * 85 + quint32(c - '!');
        if (++count == 5) {
            for (int k = 3; k >= 0; --k)
                out.append(char(value >> (8 * k)));
            value = 0;
            count = 0;
        }
    }
    if (count > 0) {
        for (int k = count; k < 5; ++k)
            value = value * 85 + 84;
        for (int k = 3; k > 3 - (count - 1); --k)
            out.append(char(value >> (8 * k)));
    }
    return out;
}

// A JPEG decoded by the library itself, each pixel from its own block
// alone (no smoothing across blocks), with the number of its complaints
// about the stream, such as a restart marker out of sequence.
struct StrictJpeg {
    QImage image;
    int warnings = 0;
};

StrictJpeg decodeJpegStrictly(const QByteArray& data)
{
    StrictJpeg result;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    info.client_data = &result;
    errors.emit_message = [](j_common_ptr common, int level) {
        if (level < 0)
            ++static_cast<StrictJpeg*>(common->client_data)->warnings;
    };
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return result;
    }
    info.out_color_space = JCS_EXT_BGRX;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    result.image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = result.image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

} // namespace

TEST(PngEncoder, DecodesToTheSamePixelsAtEverySize)
{
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(3, 200), QSize(65, 130), QSize(1920, 1080)}) {
        const QImage image = mixed(size.width(), size.height());
        EXPECT_EQ(decoded(encodePng(toImage(image)), "PNG"), image) << size.width() << "x" << size.height();
    }
}

TEST(PngEncoder, IgnoresTheScreensPaddingByte)
{
    // X leaves the fourth byte of a pixel undefined; the file is opaque anyway.
    QImage image = tooltest::noise(50, 40, 3);
    const QImage padded = withoutAlpha(image);
    EXPECT_EQ(decoded(encodePng(toImage(padded)), "PNG"), image);
}

TEST(ImageEncoder, BmpAndTiffAreLossless)
{
    // Odd widths pad BMP rows; taller images make several TIFF strips.
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(101, 67), QSize(65, 300), QSize(1921, 130)}) {
        const QImage image = mixed(size.width(), size.height());
        const QImage padded = withoutAlpha(image); // the screen's fourth byte is undefined
        QString error;
        EXPECT_EQ(decoded(encodeImage(toImage(padded), ImageFormat::Bmp, &error), "BMP"), image) << size.width() << "x" << size.height();
        EXPECT_EQ(decoded(encodeImage(toImage(padded), ImageFormat::Tif, &error), "TIFF"), image) << size.width() << "x" << size.height();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

TEST(ImageEncoder, FilesWrittenStraightFromTheEncoderHoldTheSameBytes)
{
    // A capture's BMP goes to its file in slices of rows, bottom row first
    // (tall and wide images take several slices, odd widths pad rows); a
    // JPEG goes from its bands without being joined in memory.
    QTemporaryDir dir;
    for (const ImageFormat format : {ImageFormat::Bmp, ImageFormat::Jpg}) {
        for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(1921, 130), QSize(3, 70000), QSize(640, 480)}) {
            // Pure noise codes to more than half a byte a pixel, beyond the
            // room first set aside for a JPEG band.
            const QImage picture = size.width() == 640 ? tooltest::noise(640, 480, 5) : mixed(size.width(), size.height());
            const Image image = toImage(withoutAlpha(picture));
            QString error;
            const FileContent content = encodeForFile(image, format, &error);
            ASSERT_TRUE(content.write || !content.data.isEmpty()) << error.toStdString();
            const QString path = dir.filePath(QStringLiteral("%1x%2.%3").arg(size.width()).arg(size.height()).arg(int(format)));
            ASSERT_TRUE(writeAll({{path, content}}, &error)) << error.toStdString();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(bytes, encodeImage(image, format, &error)) << int(format) << ": " << size.width() << "x" << size.height();
            if (format == ImageFormat::Jpg && size.width() == 640) {
                EXPECT_GT(bytes.size(), 640 * 480 / 2);
            }
        }
    }
}

TEST(ImageEncoder, JpegKeepsColoursAndIgnoresThePaddingByte)
{
    // Smooth colour fields, whose colours a lossy encoder keeps closely;
    // partial blocks at the edges.
    for (const QSize size : {QSize(1, 1), QSize(17, 9), QSize(640, 480)}) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(40 + x * 150 / size.width(), 200 - y * 120 / size.height(), 90));
        const QImage padded = withoutAlpha(image);
        QString error;
        const QByteArray jpeg = encodeImage(toImage(image), ImageFormat::Jpg, &error);
        ASSERT_TRUE(jpeg.startsWith("\xff\xd8\xff")) << error.toStdString();
        EXPECT_EQ(encodeImage(toImage(padded), ImageFormat::Jpg, &error), jpeg);
        const QImage back = decoded(jpeg, "JPEG");
        ASSERT_EQ(back.size(), size);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = back.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 10) << size.width() << "x" << size.height();
    }
}

TEST(ImageEncoder, JpegOfALargeImageIsOneValidStreamOfIndependentRows)
{
    // A large image is encoded in bands on several cores and joined; the
    // result must be one stream a strict decoder reads without complaint,
    // each 16-row strip of it exactly what that strip gives alone.
    for (const QSize size : {QSize(301, 600), QSize(1920, 1080), QSize(64, 2000)}) {
        const QImage image = withoutAlpha(mixed(size.width(), size.height()));
        QString error;
        const StrictJpeg whole = decodeJpegStrictly(encodeImage(toImage(image), ImageFormat::Jpg, &error));
        ASSERT_EQ(whole.image.size(), size) << error.toStdString();
        EXPECT_EQ(whole.warnings, 0) << size.width() << "x" << size.height();
        for (int top = 0; top < size.height(); top += 16) {
            const QImage strip = image.copy(0, top, size.width(), std::min(16, size.height() - top));
            const StrictJpeg alone = decodeJpegStrictly(encodeImage(toImage(strip), ImageFormat::Jpg, &error));
            ASSERT_EQ(whole.image.copy(0, top, strip.width(), strip.height()), alone.image)
                << size.width() << "x" << size.height() << ", rows from " << top;
        }
    }
}

TEST(ImageEncoder, PdfIsOnePageOfTheImagesSizeWithAValidIndex)
{
    const QImage image = mixed(321, 123);
    QString error;
    const QByteArray pdf = encodeImage(toImage(image), ImageFormat::Pdf, &error);
    ASSERT_TRUE(pdf.startsWith("%PDF-1.4")) << error.toStdString();
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 321 123]"));
    EXPECT_TRUE(pdf.contains("/Count 1"));
    EXPECT_TRUE(pdf.contains("/Width 321 /Height 123"));

    // Every object the cross-reference table names starts where it says.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n") + 1;
    const QByteArray startxref = pdf.mid(pdf.lastIndexOf("startxref\n") + 10).split('\n').first();
    EXPECT_EQ(startxref.toLongLong(), xref);
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    for (int object = 1; object <= 5; ++object) {
        const qsizetype offset = lines.at(2 + object).left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }
    // The image data is exactly the filtered, deflated rows.
    const qsizetype stream = pdf.indexOf("stream\n") + 7;
    const QByteArray rows = deflateFilteredRows(toImage(image));
    EXPECT_EQ(pdf.mid(stream, rows.size()), rows);
}

TEST(ImageEncoder, PostScriptIsOnePageOfTheImagesSize)
{
    const QImage image = mixed(200, 90);
    QString error;
    const QByteArray ps = encodeImage(toImage(image), ImageFormat::Ps, &error);
    ASSERT_TRUE(ps.startsWith("%!PS-Adobe-3.0\n")) << error.toStdString();
    EXPECT_TRUE(ps.contains("%%BoundingBox: 0 0 200 90\n"));
    EXPECT_TRUE(ps.contains("<< /PageSize [200 90] >> setpagedevice"));
    EXPECT_TRUE(ps.contains("%%Pages: 1\n"));
    const qsizetype data = ps.indexOf(">> image\n") + 9;
    const QByteArray encoded = ps.mid(data, ps.indexOf("~>", data) + 2 - data);
    EXPECT_EQ(ascii85Decode(encoded), deflateFilteredRows(toImage(image)));
}

TEST(OutputFiles, WritesAllOrNothing)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("one.png"));
    const QString second = dir.filePath(QStringLiteral("missing/two.png"));
    QFile::remove(first);
    QString error;
    EXPECT_FALSE(writeAll({{first, "1"}, {second, "2"}}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write ") + second)) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()); // no leftovers

    EXPECT_TRUE(writeAll({{first, "new"}}, &error));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
}

TEST(OutputFiles, TellsWhyAPathCannotTakeACapture)
{
    QTemporaryDir dir;
    EXPECT_EQ(unwritableReason(dir.filePath(QStringLiteral("a.png"))), QString());
    EXPECT_EQ(unwritableReason(dir.path()), QStringLiteral("cannot write %1: it is a folder").arg(dir.path()));
    const QString missing = dir.filePath(QStringLiteral("no/a.png"));
    EXPECT_EQ(unwritableReason(missing), QStringLiteral("cannot write %1: no such folder").arg(missing));
}
