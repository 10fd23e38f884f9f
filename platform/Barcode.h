#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// A barcode generator over libzint: the symbology numbers are zint's own
// (58 is QR Code). Set the properties, Encode a text, then take the Picture.
class BarcodeGeneratorMBS {
public:
    int Symbology = 20; // zint's default, Code 128
    // The quiet zone around the symbol, in modules, on every side.
    int BorderWidth = 0;
    QColor ForeColor{Qt::black};
    QColor BackColor{Qt::white};

    // Encodes `text` (UTF-8) with the current properties. A failure leaves no
    // picture and its reason in LastError.
    void Encode(const QString& text);

    // The encoded symbol in ForeColor on BackColor, one pixel per module; a
    // null picture when nothing has been encoded successfully.
    QImage Picture() const { return picture_; }
    QString LastError() const { return error_; }

private:
    QImage picture_;
    QString error_;
};

namespace PictureRotateGlobalsMBS {

// A new picture of exactly `width` x `height` pixels; with `antiAlias` false
// every pixel takes the colour of one source pixel (no smoothing). Throws
// std::invalid_argument for a null picture, as the platform does for a
// missing object. `yieldTicks` is accepted for the callers' sake: scaling
// never yields to the event loop here.
QImage ScaleMBS(const QImage& picture, int width, int height, bool antiAlias = false, int yieldTicks = 0);

} // namespace PictureRotateGlobalsMBS
