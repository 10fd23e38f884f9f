#pragma once

#include "GifModuleEntry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace capturetool {

// GIF comes from GraphicsMagick (colour reduction and LZW). Linking it costs
// every run tens of milliseconds of start-up, so it lives in a module beside
// the executable that is loaded only when a GIF is asked for.
// `xrgb` holds `height` rows of `width` pixels, `strideBytes` apart.
QByteArray encodeGif(const std::uint32_t* xrgb, int width, int height, qsizetype strideBytes, QString* error);

} // namespace capturetool
