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
QImage sized(const QImage& picture, int size, const QColor& ink);

// A PNG of the picture in `ink` where it is a template (cached per picture
// and ink; empty for a null picture).
QByteArray png(const QImage& picture, const QColor& ink);

// A template picture with a thin rim in `rim` around its ink, so it shows on
// a panel of either shade; other pictures unchanged.
QImage rimmed(const QImage& picture, const QColor& rim);

// An icon of the picture in `ink`, with the sizes trays ask for.
QIcon icon(const QImage& picture, const QColor& ink, bool forTray = false);

// The pixel sizes a status icon is exported in: 16 to 48 and those sizes at
// the device pixel ratio.
QList<int> traySizes(qreal devicePixelRatio);

// The ink for a surface: light on dark, dark on light.
QColor inkFor(bool darkSurface);

} // namespace platform::trayimages
