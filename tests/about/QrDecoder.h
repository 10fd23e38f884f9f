#pragma once

#include <QImage>
#include <QStringList>

// Reads every QR Code in a picture with zbar, as a phone would read it off
// the screen. `margin` pixels of white are added around the picture first.
QStringList DecodeQrCodes(const QImage& picture, int margin = 0);
