#pragma once

#include "CaptureOptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace capturetool {

// The whole file content of `image` in `format`; empty with `error` set when
// it cannot be encoded. PDF and PostScript put the image on one page of its
// own size (one pixel to one point), losslessly.
QByteArray encodeImage(const QImage& image, ImageFormat format, QString* error);

} // namespace capturetool
