#include "platform/TrayImages.h"

#include <QHash>
#include <QPixmap>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::trayimages {

namespace {

// Pixels fainter than this are edge smoothing and do not decide the ink.
constexpr int faint = 24;
// How far the channels of one ink may drift (smoothing, rounding).
constexpr int drift = 24;

struct CacheKey {
    qint64 picture;
    QRgb ink;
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
    return ::qHash(key.picture, salt) ^ ::qHash(key.ink, salt);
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
    // Whole multiples keep the drawing's pixel edges; other sizes are smoothed.
    const bool whole = size % image.width() == 0 && size % image.height() == 0;
    return image
        .scaled(size, size, Qt::KeepAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QImage rimmed(const QImage& picture, const QColor& rim)
{
    if (picture.isNull() || !singleInk(picture))
        return picture;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The rim: the ink's outline grown by one pixel, under the ink.
            int grown = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                        grown = std::max(grown, qAlpha(source.pixel(sx, sy)));
                }
            }
            const QRgb ink = source.pixel(x, y);
            const double a = qAlpha(ink) / 255.0;
            const double r = grown * 0.85 / 255.0 * (1.0 - a);
            const double alpha = a + r;
            if (alpha <= 0) {
                row[x] = 0;
                continue;
            }
            auto mix = [&](int inkChannel, int rimChannel) {
                return static_cast<int>(std::lround((inkChannel * a + rimChannel * r) / alpha));
            };
            row[x] = qRgba(mix(qRed(ink), rim.red()), mix(qGreen(ink), rim.green()), mix(qBlue(ink), rim.blue()),
                           static_cast<int>(std::lround(alpha * 255)));
        }
    }
    return out;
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

QIcon icon(const QImage& picture, const QColor& ink, bool forTray)
{
    if (picture.isNull())
        return {};
    static QHash<CacheKey, QIcon> menuIcons;
    static QHash<CacheKey, QIcon> trayIcons;
    bool found = false;
    QIcon& icon = cached(forTray ? trayIcons : menuIcons, {picture.cacheKey(), ink.isValid() ? ink.rgba() : 0}, found);
    if (!found) {
        if (forTray) {
            for (int size : traySizes(1.0))
                icon.addPixmap(QPixmap::fromImage(sized(picture, size, ink)));
        } else {
            icon.addPixmap(QPixmap::fromImage(inked(picture, ink)));
        }
    }
    return icon;
}

QList<int> traySizes(qreal devicePixelRatio)
{
    QList<int> sizes{16, 22, 24, 32, 48};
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

QColor inkFor(bool darkSurface)
{
    return darkSurface ? QColor(0xff, 0xff, 0xff) : QColor(0x1f, 0x1f, 0x1f);
}

} // namespace platform::trayimages
