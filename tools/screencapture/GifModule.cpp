/*
 * Loads the GIF writer module from the executable's directory on every call and repacks the xRGB
 * picture into tightly packed three-byte RGB rows. It passes them to the module's entry point and
 * copies the malloc'd result into a QByteArray before freeing it. A failed load or encode leaves
 * the result empty and sets `error`.
 */
#include "GifModule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdlib>

namespace capturetool {

QByteArray encodeGif(const std::uint32_t* xrgb, int width, int height, qsizetype strideBytes, QString* error)
{
    // The canonical path of /proc/self/exe is the running binary's real directory, with symlinks
    // resolved.
    const QString module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                           + QStringLiteral("/" FENNROW_GIF_MODULE_NAME);
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<EncodeGifFunction*>(dlsym(handle, FENNROW_GIF_MODULE_ENTRY)) : nullptr;
    if (!entry) {
        *error = QStringLiteral("cannot load the GIF writer %1").arg(module);
        return {};
    }
    // The size is computed in qsizetype so large captures do not overflow int; 1920x1080 gives
    // 6220800 bytes.
    QByteArray packed(qsizetype(width) * height * 3, Qt::Uninitialized);
    char* out3 = packed.data();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(xrgb) + y * strideBytes);
        for (int x = 0; x < width; ++x) {
            *out3++ = char(line[x] >> 16);
            *out3++ = char(line[x] >> 8);
            *out3++ = char(line[x]);
        }
    }

    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray gif;
    if (entry(reinterpret_cast<const unsigned char*>(packed.constData()), width, height, &out, &size) == 0)
        gif = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    else
        *error = QStringLiteral("cannot encode GIF");
    // This runs on both paths; when the entry never set `out`, it is still null and freeing it
    // does nothing.
    std::free(out);
    // The module stays loaded: GraphicsMagick keeps global state until exit.
    return gif;
}

} // namespace capturetool
