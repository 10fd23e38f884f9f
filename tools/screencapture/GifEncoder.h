#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace capturetool {

// A GIF89a file of one image with a global colour table. `xrgb` holds
// `height` rows of `width` pixels 0xAARRGGBB (the top byte is ignored),
// `strideBytes` apart. A picture of at most 256 colours is kept exactly;
// one of more gets a palette of 256 fitted to it and error diffusion.
// Empty with `error` set when the image cannot be a GIF (a side beyond
// 65535 pixels, an empty image or a stride shorter than a row).
QByteArray encodeGif(const std::uint32_t* xrgb, int width, int height, qsizetype strideBytes, QString* error);

} // namespace capturetool
