#include "OverlayLoader.h"

#include "OverlayModuleEntry.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace capturetool {

std::optional<Selection> selectAreaWithOverlay(int& argc, char** argv, const QImage& desktop,
                                               const QList<QRect>& windows, bool windowsOnly, QString* error)
{
    const QString module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                           + QStringLiteral("/" FENNROW_OVERLAY_MODULE_NAME);
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<SelectAreaFunction*>(dlsym(handle, FENNROW_OVERLAY_MODULE_ENTRY)) : nullptr;
    if (!entry) {
        *error = QStringLiteral("cannot load the selection overlay %1").arg(module);
        return std::nullopt;
    }
    Selection selection;
    if (!entry(&argc, argv, &desktop, &windows, windowsOnly, &selection))
        return std::nullopt;
    // The module stays loaded: the toolkit's globals live until exit.
    return selection;
}

} // namespace capturetool
