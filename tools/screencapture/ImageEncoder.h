#pragma once

#include "CaptureOptions.h"
#include "Image.h"
#include "OutputFiles.h"

#include <QByteArray>
#include <QString>

namespace capturetool {

// The whole file content of `image` in `format`; empty with `error` set when
// it cannot be encoded. PDF and PostScript put the image on one page of its
// own size (one pixel to one point), losslessly.
// The padding byte of the pixels is ignored: every file is opaque.
QByteArray encodeImage(const Image& image, ImageFormat format, QString* error);

// What writeAll() needs for a file of `image` in `format`: for BMP, as
// large as the pixels themselves, a writer that converts them in slices
// (the image must outlive it); for the rest, encodeImage()'s bytes. Empty
// bytes and no writer, with `error` set, when it cannot be encoded.
FileContent encodeForFile(const Image& image, ImageFormat format, QString* error);

} // namespace capturetool
