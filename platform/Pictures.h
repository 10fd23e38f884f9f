#pragma once

#include "platform/FolderItem.h"
#include "platform/Replaceable.h"

#include <QImage>
#include <QString>

#include <memory>

namespace platform {

// A picture is shared, never altered once loaded.
using PictureRef = std::shared_ptr<const QImage>;

// Loads the bundle's pictures by name; null when the bundle has no picture of
// that name.
class PictureLoader : public Replaceable<PictureLoader> {
public:
    virtual ~PictureLoader() = default;
    virtual PictureRef load(const QString& name) = 0;
    static PictureLoader& real();
};

// The bundle's picture of that name, read from its Resources folder.
PictureRef BundlePicture(const QString& name);

// A PNG file as an image; null when it cannot be read. Read by the built-in
// PNG reader alone: a plain QImage(path) asks every image format plugin
// first, which loads all of them and their libraries at start-up.
QImage ReadPngFile(const FolderItem& file);

} // namespace platform
