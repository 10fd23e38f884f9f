#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

namespace capturetool {

// A picture of 32-bit pixels 0xAARRGGBB in native byte order, the layout
// the X server gives (xRGB: the top byte may be undefined). Rows lie
// strideBytes() apart. Copies of an Image share its pixels, so a grab
// backed by a shared-memory segment is never copied; copy() makes pixels
// of one's own. The tool's core uses this instead of the toolkit's image,
// whose GUI library would cost every capture its start-up.
class Image {
public:
    Image() = default;
    // Uninitialised pixels; null when the memory cannot be had.
    Image(int width, int height);
    // Pixels owned by someone else; `release` runs when the last copy goes.
    Image(std::uint32_t* pixels, int width, int height, qsizetype strideBytes, std::function<void()> release);

    bool isNull() const { return !pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    qsizetype strideBytes() const { return stride_; }
    QSize size() const { return QSize(width_, height_); }
    QRect rect() const { return QRect(0, 0, width_, height_); }

    const std::uint32_t* constBits() const { return pixels_; }
    const std::uint32_t* row(int y) const { return at(y); }
    std::uint32_t* row(int y) { return at(y); }

    // The part `area` of the picture, clipped to it, in pixels of its own.
    Image copy(const QRect& area) const;

private:
    std::uint32_t* at(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels_) + y * stride_);
    }

    std::shared_ptr<void> owner_;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    qsizetype stride_ = 0;
};

// Asks the kernel to back a large buffer with huge pages where it can: a
// few faults instead of one per 4 KiB page, which a capture's buffers of
// many megabytes, each written once, otherwise spend much of their time on.
void preferHugePages(void* data, size_t size);

constexpr int redOf(std::uint32_t pixel) { return int((pixel >> 16) & 0xff); }
constexpr int greenOf(std::uint32_t pixel) { return int((pixel >> 8) & 0xff); }
constexpr int blueOf(std::uint32_t pixel) { return int(pixel & 0xff); }

} // namespace capturetool
