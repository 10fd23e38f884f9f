/*
 * Finds the overlay module in the running executable's own folder, opens it with the dynamic
 * loader and keeps its two entry points, so that the application is made and the area selected by
 * code inside the module. load() must succeed before either is called.
 */
#include "OverlayLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <dlfcn.h>

namespace capturetool {

std::unique_ptr<OverlayModule> OverlayModule::load(QString* error)
{
    const QString module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                           + QStringLiteral("/" FENNROW_OVERLAY_MODULE_NAME);
    // RTLD_NOW resolves every symbol at load, so an incomplete module fails here rather than
    // mid-selection.
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    auto* make = handle ? reinterpret_cast<MakeApplicationFunction*>(dlsym(handle, FENNROW_OVERLAY_MAKE_APPLICATION))
                        : nullptr;
    auto* select = handle ? reinterpret_cast<SelectAreaFunction*>(dlsym(handle, FENNROW_OVERLAY_SELECT_AREA)) : nullptr;
    // Both entry points are needed; one alone is reported as a load failure.
    if (!make || !select) {
        *error = QStringLiteral("cannot load the selection overlay %1").arg(module);
        return nullptr;
    }
    return std::unique_ptr<OverlayModule>(new OverlayModule(make, select));
}

std::unique_ptr<QGuiApplication> OverlayModule::makeApplication(int& argc, char** argv) const
{
    // `argc` goes by address, so the application can change the caller's count.
    return std::unique_ptr<QGuiApplication>(make_(&argc, argv));
}

std::optional<Selection> OverlayModule::selectArea(const QImage& desktop, const QList<OverlayScreen>& screens,
                                                   const QList<QRect>& windows, bool windowsOnly) const
{
    Selection selection;
    // A false result means the user cancelled.
    if (!select_(&desktop, &screens, &windows, windowsOnly, &selection))
        return std::nullopt;
    return selection;
}

} // namespace capturetool
