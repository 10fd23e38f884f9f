#include "platform/TrayImages.h"

#include "platform/Legibility.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace platform::trayimages {

namespace {

// Pixels fainter than this are edge smoothing and do not decide the ink.
constexpr int faint = 24;
// How far the channels of one ink may drift (smoothing, rounding).
constexpr int drift = 24;

struct CacheKey {
    qint64 picture;
    QRgb ink;
    int scale = 0; // 0: the plain picture
    bool operator==(const CacheKey&) const = default;
};

void appendBigEndian(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4).append(data);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                                       uInt(out.size() - start))));
}

// An 8-bit RGBA PNG of the picture. Written here rather than through
// QImage::save, which loads every image format plugin to ask which of them
// wants to write PNG.
QByteArray encodePng(const QImage& picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    QByteArray rows;
    rows.reserve((rowBytes + 1) * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        rows.append('\0').append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian(header, quint32(rgba.width()));
    appendBigEndian(header, quint32(rgba.height()));
    header.append(char(8)).append(char(6)).append(3, '\0'); // 8 bits, RGBA, no interlace
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

size_t qHash(const CacheKey& key, size_t salt = 0)
{
    return ::qHash(key.picture, salt) ^ ::qHash(key.ink, salt) ^ ::qHash(key.scale, salt);
}

// Bounded: the application shows a few dozen pictures in at most a few inks.
template <typename Value>
Value& cached(QHash<CacheKey, Value>& cache, const CacheKey& key, bool& found)
{
    auto it = cache.find(key);
    found = it != cache.end();
    if (found)
        return *it;
    if (cache.size() > 512)
        cache.clear();
    return cache[key];
}

} // namespace

std::optional<QRgb> singleInk(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    std::optional<QRgb> ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < faint)
                continue;
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            if (std::max({r, g, b}) - std::min({r, g, b}) > drift)
                return std::nullopt; // coloured
            if (!ink) {
                ink = pixel;
                continue;
            }
            if (std::abs(r - qRed(*ink)) > drift || std::abs(g - qGreen(*ink)) > drift
                || std::abs(b - qBlue(*ink)) > drift)
                return std::nullopt; // a second ink
        }
    }
    if (ink)
        ink = qRgb(qRed(*ink), qGreen(*ink), qBlue(*ink));
    return ink;
}

QImage inked(const QImage& picture, const QColor& ink)
{
    if (picture.isNull() || !ink.isValid() || !singleInk(picture))
        return picture;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb colour = ink.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), qAlpha(row[x]));
    }
    return image;
}

QImage sized(const QImage& picture, int size, const QColor& ink)
{
    const QImage image = inked(picture, ink);
    if (image.isNull() || (image.width() == size && image.height() == size))
        return image.convertToFormat(QImage::Format_ARGB32);
    // Enlarging by blocks of pixels keeps every edge on whole pixels; only a
    // smaller size has to be smoothed.
    const bool enlarged = size >= image.width() && size >= image.height();
    return image
        .scaled(size, size, Qt::KeepAspectRatio, enlarged ? Qt::FastTransformation : Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QImage outlined(const QImage& picture, int width)
{
    if (picture.isNull() || width < 1)
        return picture;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    // The drawing's pixels: solid where at least half opaque, shown where
    // more than edge smoothing.
    std::vector<char> solid(std::size_t(w) * h), shown(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            solid[std::size_t(y) * w + x] = qAlpha(row[x]) >= 128;
            shown[std::size_t(y) * w + x] = qAlpha(row[x]) >= faint;
        }
    }
    auto isSolid = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && solid[std::size_t(y) * w + x]; };
    auto isShown = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && shown[std::size_t(y) * w + x]; };

    // The outline takes the shade farthest from the drawing's own edge.
    double edge = 0;
    int count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (isSolid(x, y) && !(isSolid(x - 1, y) && isSolid(x + 1, y) && isSolid(x, y - 1) && isSolid(x, y + 1))) {
                edge += Luminance(source.pixel(x, y));
                ++count;
            }
        }
    }
    if (count == 0)
        return source;
    edge /= count;
    const QColor light = inkFor(true), dark = inkFor(false);
    const QColor halo =
        LuminanceContrast(edge, Luminance(light.rgb())) >= LuminanceContrast(edge, Luminance(dark.rgb())) ? light : dark;

    // The outline: the solid drawing grown by `width`.
    std::vector<char> ring(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool near = false;
            for (int dy = -width; dy <= width && !near; ++dy)
                for (int dx = -width; dx <= width && !near; ++dx)
                    near = isSolid(x + dx, y + dy);
            ring[std::size_t(y) * w + x] = near;
        }
    }
    // What lies outside it, reached from the border without crossing it:
    // fainter pixels there are edge smoothing and go. Fainter pixels it
    // encloses (a wash of the ink) stay, on the outline's shade.
    std::vector<char> outside(std::size_t(w) * h);
    std::vector<QPoint> open;
    auto reach = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * w + x;
        if (x >= 0 && y >= 0 && x < w && y < h && !ring[i] && !outside[i]) {
            outside[i] = true;
            open.push_back({x, y});
        }
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!open.empty()) {
        const QPoint p = open.back();
        open.pop_back();
        reach(p.x() - 1, p.y());
        reach(p.x() + 1, p.y());
        reach(p.x(), p.y() - 1);
        reach(p.x(), p.y() + 1);
    }

    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!ring[i] && (outside[i] || !isShown(x, y))) {
                row[x] = 0;
                continue;
            }
            // The picture over the opaque outline.
            const QRgb pixel = source.pixel(x, y);
            const int a = qAlpha(pixel);
            auto over = [a](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
            row[x] = qRgb(over(qRed(pixel), halo.red()), over(qGreen(pixel), halo.green()),
                          over(qBlue(pixel), halo.blue()));
        }
    }
    return out;
}

int outlineWidth(int size)
{
    return std::max(1, size / 16);
}

QByteArray png(const QImage& picture, const QColor& ink)
{
    if (picture.isNull())
        return {};
    static QHash<CacheKey, QByteArray> cache;
    bool found = false;
    QByteArray& bytes = cached(cache, {picture.cacheKey(), ink.isValid() ? ink.rgba() : 0}, found);
    if (!found)
        bytes = encodePng(inked(picture, ink));
    return bytes;
}

QImage hostMenuPicture(const QImage& picture, const QColor& ink, int scale)
{
    if (picture.isNull())
        return picture;
    scale = std::max(1, scale);
    // The rim is the status icon's, one pixel wide at the picture's own
    // size; drawn there and then enlarged, every size shows the same pixels.
    const QImage image = singleInk(picture) ? outlined(inked(picture, ink), 1) : picture;
    if (scale == 1)
        return image.convertToFormat(QImage::Format_ARGB32);
    return image
        .scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray hostMenuPng(const QImage& picture, const QColor& ink, int scale)
{
    if (picture.isNull())
        return {};
    static QHash<CacheKey, QByteArray> cache;
    bool found = false;
    scale = std::max(1, scale);
    QByteArray& bytes = cached(cache, {picture.cacheKey(), ink.isValid() ? ink.rgba() : 0, scale}, found);
    if (!found)
        bytes = encodePng(hostMenuPicture(picture, ink, scale));
    return bytes;
}

QIcon icon(const QImage& picture, const QColor& ink)
{
    if (picture.isNull())
        return {};
    static QHash<CacheKey, QIcon> icons;
    bool found = false;
    QIcon& icon = cached(icons, {picture.cacheKey(), ink.isValid() ? ink.rgba() : 0}, found);
    if (!found)
        icon.addPixmap(QPixmap::fromImage(inked(picture, ink)));
    return icon;
}

QList<int> traySizes(qreal devicePixelRatio)
{
    // Panels draw their icons at any size their user sets, most between 16
    // and 48 pixels; 64 is 32 on a screen of twice the density.
    QList<int> sizes;
    for (int size = 16; size <= 48; ++size)
        sizes << size;
    sizes << 64;
    if (devicePixelRatio > 1.0) {
        for (int size : {16, 22, 24, 32, 48}) {
            const int scaled = static_cast<int>(std::lround(size * devicePixelRatio));
            if (!sizes.contains(scaled))
                sizes << scaled;
        }
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QList<QImage> trayPictures(const QImage& picture, const QColor& ink, bool outline, qreal devicePixelRatio)
{
    QList<QImage> pictures;
    if (picture.isNull())
        return pictures;
    QHash<int, QImage> made;
    for (int size : traySizes(devicePixelRatio)) {
        if (!outline) {
            pictures << sized(picture, size, ink);
            continue;
        }
        // A whole multiple of a size made before with room for its outline
        // is that picture in blocks of pixels, as the pictures of a known
        // panel are: a host that shrinks the largest picture to its size by a
        // whole factor then gets the smaller one exactly.
        QImage multiple;
        for (int factor = 2; factor <= size / 16 && multiple.isNull(); ++factor) {
            if (size % factor == 0 && made.contains(size / factor))
                multiple = made.value(size / factor).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        if (!multiple.isNull()) {
            made.insert(size, multiple);
            pictures << multiple;
            continue;
        }
        // The drawing leaves room for the outline all round, where that does
        // not make it smaller than it is drawn.
        const int width = outlineWidth(size);
        const int inner = std::max(size - 2 * width, std::min(size, std::max(picture.width(), picture.height())));
        QImage canvas(size, size, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage((size - inner) / 2, (size - inner) / 2, sized(picture, inner, ink));
        }
        const QImage image = outlined(canvas, width);
        if (inner == size - 2 * width)
            made.insert(size, image);
        pictures << image;
    }
    return pictures;
}

QColor inkFor(bool darkSurface)
{
    return darkSurface ? QColor(0xff, 0xff, 0xff) : QColor(0x1f, 0x1f, 0x1f);
}

} // namespace platform::trayimages
