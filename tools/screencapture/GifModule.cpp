#include "GifModule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdlib>

namespace capturetool {

QByteArray encodeGif(const QImage& image, QString* error)
{
    const QString module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                           + QStringLiteral("/" FENNROW_GIF_MODULE_NAME);
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<EncodeGifFunction*>(dlsym(handle, FENNROW_GIF_MODULE_ENTRY)) : nullptr;
    if (!entry) {
        *error = QStringLiteral("cannot load the GIF writer %1").arg(module);
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray packed;
    packed.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);

    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray gif;
    if (entry(reinterpret_cast<const unsigned char*>(packed.constData()), rgb.width(), rgb.height(), &out, &size) == 0)
        gif = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    else
        *error = QStringLiteral("cannot encode GIF");
    std::free(out);
    // The module stays loaded: GraphicsMagick keeps global state until exit.
    return gif;
}

} // namespace capturetool
