#pragma once

#include "GifModuleEntry.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace capturetool {

// GIF comes from GraphicsMagick (colour reduction and LZW). Linking it costs
// every run tens of milliseconds of start-up, so it lives in a module beside
// the executable that is loaded only when a GIF is asked for.
QByteArray encodeGif(const QImage& image, QString* error);

} // namespace capturetool
