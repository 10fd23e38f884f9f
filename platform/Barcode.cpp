/*
 * Draws barcodes through libzint, opened with dlopen on the first call to Zint::library and never
 * closed, so the four resolved functions stay valid for the rest of the run. Encode fills a
 * zint_symbol from the generator's public properties, encodes the text as UTF-8, renders it to
 * zint's RGB raster and copies that raster into picture_. The symbol is freed by SymbolDeleter
 * through the loaded ZBarcode_Delete when the unique_ptr goes out of scope. ScaleMBS is a thin
 * wrapper over QImage::scaled.
 */
#include "platform/Barcode.h"

#include <zint.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

namespace {

// libzint, loaded at the first barcode: only the About window draws one, and
// start-up need not map it.
struct Zint {
    decltype(&ZBarcode_Create) create = nullptr;
    decltype(&ZBarcode_Encode) encode = nullptr;
    decltype(&ZBarcode_Buffer) buffer = nullptr;
    decltype(&ZBarcode_Delete) destroy = nullptr;

    static const Zint* library()
    {
        // The lambda runs once per process. If the library or any of the four symbols is missing,
        // every later call returns null without loading again.
        static const Zint zint = [] {
            Zint z;
            if (void* handle = dlopen(FENNROW_ZINT_SONAME, RTLD_NOW | RTLD_LOCAL)) {
                z.create = reinterpret_cast<decltype(create)>(dlsym(handle, "ZBarcode_Create"));
                z.encode = reinterpret_cast<decltype(encode)>(dlsym(handle, "ZBarcode_Encode"));
                z.buffer = reinterpret_cast<decltype(buffer)>(dlsym(handle, "ZBarcode_Buffer"));
                z.destroy = reinterpret_cast<decltype(destroy)>(dlsym(handle, "ZBarcode_Delete"));
            }
            return z;
        }();
        return zint.create && zint.encode && zint.buffer && zint.destroy ? &zint : nullptr;
    }
};

void copyColour(char (&target)[10], const QColor& colour)
{
    // HexRgb gives "#rrggbb" without alpha; dropping the '#' and upper-casing turns pure red into
    // "FF0000", which fits the ten bytes together with its terminator.
    const QByteArray hex = colour.name(QColor::HexRgb).mid(1).toUpper().toLatin1();
    qstrncpy(target, hex.constData(), sizeof target);
}

struct SymbolDeleter {
    // library() cannot be null here, since a symbol exists only after create, which is reached
    // only through a non-null library.
    void operator()(zint_symbol* symbol) const { Zint::library()->destroy(symbol); }
};

} // namespace

void BarcodeGeneratorMBS::Encode(const QString& text)
{
    picture_ = QImage();
    error_.clear();

    const Zint* zint = Zint::library();
    if (!zint) {
        error_ = QStringLiteral("cannot load " FENNROW_ZINT_SONAME);
        return;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(zint->create());
    if (!symbol) {
        error_ = QStringLiteral("out of memory");
        return;
    }
    symbol->symbology = Symbology;
    symbol->input_mode = UNICODE_MODE;
    // The border is a quiet zone of background modules on every side.
    symbol->whitespace_width = BorderWidth;
    symbol->whitespace_height = BorderWidth;
    symbol->scale = 0.5f; // one pixel per module
    symbol->show_hrt = 0;
    copyColour(symbol->fgcolour, ForeColor);
    copyColour(symbol->bgcolour, BackColor);

    const QByteArray data = text.toUtf8();
    int result = zint->encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                 static_cast<int>(data.size()));
    // A result below ZINT_ERROR, a warning included, still goes on to rendering; an error skips
    // rendering and leaves errtxt as the reason.
    if (result < ZINT_ERROR)
        result = zint->buffer(symbol.get(), 0);
    if (result >= ZINT_ERROR || !symbol->bitmap) {
        error_ = QString::fromUtf8(symbol->errtxt);
        return;
    }

    // zint's raster is packed RGB rows; copy it out before the symbol goes.
    const int width = symbol->bitmap_width;
    const int height = symbol->bitmap_height;
    const QImage view(symbol->bitmap, width, height, 3 * width, QImage::Format_RGB888);
    picture_ = view.convertToFormat(QImage::Format_RGB32);
}

namespace PictureRotateGlobalsMBS {

QImage ScaleMBS(const QImage& picture, int width, int height, bool antiAlias, int /*yieldTicks*/)
{
    if (picture.isNull())
        throw std::invalid_argument("ScaleMBS: no picture");
    return picture.scaled(width, height, Qt::IgnoreAspectRatio,
                          antiAlias ? Qt::SmoothTransformation : Qt::FastTransformation);
}

} // namespace PictureRotateGlobalsMBS
