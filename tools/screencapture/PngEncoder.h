#pragma once

#include <QByteArray>
#include "Image.h"

namespace capturetool {

// Encodes an opaque image as an 8-bit RGB PNG. Bands of rows are filtered
// and deflated on all cores at once and joined into one zlib stream, which
// makes a full-screen capture several times faster to write than a
// single-threaded encoder at the same size.
QByteArray encodePng(const Image& image);

// The zlib stream of the image's rows as 8-bit RGB, each row led by its PNG
// filter byte: what a PNG's IDAT holds, and what PDF and PostScript decode
// with FlateDecode and /Predictor 15. Empty for an empty image.
QByteArray deflateFilteredRows(const Image& image);

} // namespace capturetool
