/*
 * Builds Image values over either freshly malloc'd pixels or a caller's buffer. A shared owner_
 * releases the memory when the last copy goes. copy() clips a rectangle and duplicates its rows
 * into a new malloc'd Image.
 */
#include "Image.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace capturetool {

Image::Image(int width, int height)
{
    // Non-positive sides leave a null Image with every field zero.
    if (width <= 0 || height <= 0)
        return;
    // Not zeroed: every pixel is written by whoever asked for the picture,
    // and untouched pages cost nothing.
    void* memory = std::malloc(size_t(width) * size_t(height) * 4);
    if (!memory)
        return;
    preferHugePages(memory, size_t(width) * size_t(height) * 4);
    owner_ = std::shared_ptr<void>(memory, std::free);
    pixels_ = static_cast<std::uint32_t*>(memory);
    width_ = width;
    height_ = height;
    stride_ = qsizetype(width) * 4;
}

Image::Image(std::uint32_t* pixels, int width, int height, qsizetype strideBytes, std::function<void()> release)
    : owner_(pixels, [release = std::move(release)](void*) {
          if (release)
              release();
      }),
      pixels_(pixels), width_(width), height_(height), stride_(strideBytes)
{
}

void preferHugePages(void* data, size_t size)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // The start is rounded up and the end down to 2 MiB; 4 MiB at 0x1F0000 advises only 0x200000
    // to 0x400000, and smaller buffers may get none.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Image Image::copy(const QRect& area) const
{
    const QRect part = area.intersected(rect());
    if (part.isEmpty())
        return {};
    Image result(part.width(), part.height());
    if (result.isNull())
        return {};
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.row(y), row(part.top() + y) + part.left(), size_t(part.width()) * 4);
    return result;
}

} // namespace capturetool
