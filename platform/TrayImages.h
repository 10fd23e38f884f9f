#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>

#include <optional>

// Pictures as the desktop's tray and menus want them. A picture drawn in one
// grey ink (any opacity) is a template: it is shown in the colour of whatever
// it stands on, as the system's own symbols are, so it never vanishes on a
// panel or menu of its own shade. Coloured pictures are shown as they are.
namespace platform::trayimages {

// The one grey ink of the picture, or nothing when it has colour, several
// inks, or no visible pixel.
std::optional<QRgb> singleInk(const QImage& picture);

// The picture in `ink` where it is a template, else unchanged.
QImage inked(const QImage& picture, const QColor& ink);

// The picture at `size` x `size` pixels, in `ink` where it is a template.
// Enlarged, each pixel becomes a block of whole pixels, so the drawing stays
// sharp also at sizes that are no multiple of its own.
QImage sized(const QImage& picture, int size, const QColor& ink);

// A PNG of the picture in `ink` where it is a template (cached per picture
// and ink; empty for a null picture).
QByteArray png(const QImage& picture, const QColor& ink);

// The picture for a menu drawn by the desktop's tray host, whose shade no
// host says: where it is a template, in `ink` on an opaque rim of the other
// shade, so it stands out on a light and a dark menu alike; coloured
// pictures as they are. `scale` whole times its own size, enlarged in blocks
// of pixels, so it stays sharp on a screen of that density.
QImage hostMenuPicture(const QImage& picture, const QColor& ink, int scale);

// hostMenuPicture as a PNG (cached per picture, ink and scale; empty for a
// null picture).
QByteArray hostMenuPng(const QImage& picture, const QColor& ink, int scale);

// The picture inside an opaque outline `width` pixels wide, of the shade
// that stands out most from the picture's own edge, so it shows on a panel of
// any colour. Every pixel of the result is either opaque or clear.
QImage outlined(const QImage& picture, int width);

// How wide the outline of a picture of `size` pixels is.
int outlineWidth(int size);

// An icon of the picture in `ink` for a menu.
QIcon icon(const QImage& picture, const QColor& ink);

// The pixel sizes a status icon is offered in: every size from 16 to 48, 64,
// and the usual panel sizes at the device pixel ratio, so a host finds the
// size it draws and never scales the picture.
QList<int> traySizes(qreal devicePixelRatio);

// The status icon in each of `traySizes(devicePixelRatio)`, in `ink` where it
// is a template, outlined where `outline` is set.
QList<QImage> trayPictures(const QImage& picture, const QColor& ink, bool outline, qreal devicePixelRatio);

// The ink for a surface: light on dark, dark on light.
QColor inkFor(bool darkSurface);

} // namespace platform::trayimages
