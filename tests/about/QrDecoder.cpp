/*
 * Reads QR codes in a Qt image with the zbar C library. The picture is painted onto a white 8-bit
 * greyscale canvas that is margin pixels larger on every side. The rows are copied into one
 * contiguous buffer, and a zbar scanner with only QR enabled scans that buffer. The data of each
 * symbol found is returned as UTF-8 text, in zbar's order.
 */
#include "QrDecoder.h"

#include <zbar.h>

using namespace zbar;

#include <QPainter>

#include <memory>

QStringList DecodeQrCodes(const QImage& picture, int margin)
{
    QImage framed(picture.width() + 2 * margin, picture.height() + 2 * margin, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    {
        QPainter painter(&framed);
        painter.drawImage(margin, margin, picture);
    }
    // zbar wants tightly packed rows.
    QByteArray grey;
    // QImage pads each scan line to a 4-byte boundary, so copying only width bytes per row drops
    // the padding; for example, a 10-pixel-wide canvas has 12-byte lines, of which 10 are kept.
    for (int y = 0; y < framed.height(); ++y)
        grey.append(reinterpret_cast<const char*>(framed.constScanLine(y)), framed.width());

    std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t*)> scanner(zbar_image_scanner_create(),
                                                                                   zbar_image_scanner_destroy);
    // Turning every symbology off first leaves QR as the only one enabled by the next line.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> image(zbar_image_create(), zbar_image_destroy);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), static_cast<unsigned>(framed.width()), static_cast<unsigned>(framed.height()));
    // zbar reads grey in place, so the buffer has to outlive the scan; with a null cleanup
    // handler, zbar frees nothing.
    zbar_image_set_data(image.get(), grey.constData(), static_cast<unsigned long>(grey.size()), nullptr);

    QStringList texts;
    if (zbar_scan_image(scanner.get(), image.get()) > 0) {
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol;
             symbol = zbar_symbol_next(symbol))
            texts << QString::fromUtf8(zbar_symbol_get_data(symbol), static_cast<int>(zbar_symbol_get_data_length(symbol)));
    }
    return texts;
}
