/*
 * Loads the bundle's PNG pictures. BundlePicture asks whichever PictureLoader is installed; the
 * running application's loader reads name.png from the Resources folder through ReadPngFile, which
 * opens the file by its path's bytes and decodes it as PNG alone.
 */
#include "platform/Pictures.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
class BundlePictureLoader final : public PictureLoader {
public:
    PictureRef load(const QString& name) override
    {
        QImage image = ReadPngFile(Bundle::ResourcesFolder().Child(name + QStringLiteral(".png")));
        // A missing or unreadable file gives a null image, which becomes a null PictureRef rather
        // than an empty picture.
        if (image.isNull())
            return nullptr;
        return std::make_shared<const QImage>(std::move(image));
    }
};
} // namespace

PictureLoader& PictureLoader::real()
{
    static BundlePictureLoader loader;
    return loader;
}

QImage ReadPngFile(const FolderItem& file)
{
    // Opened by the path's bytes: Qt's text form of a name that is no valid
    // UTF-8 names no file.
    const int fd = ::open(file.NativeBytes().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile device;
    // If the open fails, QFile does not take the descriptor, so it is closed here; once open,
    // AutoCloseHandle makes the QFile close it.
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImageReader reader(&device, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

PictureRef BundlePicture(const QString& name)
{
    return PictureLoader::instance().load(name);
}

} // namespace platform
