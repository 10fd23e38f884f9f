#include "platform/Pictures.h"

#include "platform/Bundle.h"

#include <QImageReader>

namespace platform {

namespace {
class BundlePictureLoader final : public PictureLoader {
public:
    PictureRef load(const QString& name) override
    {
        QImage image = ReadPngFile(Bundle::ResourcesFolder().Child(name + QStringLiteral(".png")).NativePath());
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

QImage ReadPngFile(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

PictureRef BundlePicture(const QString& name)
{
    return PictureLoader::instance().load(name);
}

} // namespace platform
