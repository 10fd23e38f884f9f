#pragma once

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

} // namespace platform
