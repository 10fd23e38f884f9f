/*
 * Loads the desktop module from the executable's own directory, asks its entry function for the
 * function table and keeps that table; selectArea turns the table's flag-and-out-parameter call
 * into an optional.
 */
#include "DesktopModule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace capturetool {

std::unique_ptr<DesktopModule> DesktopModule::load(QString* error)
{
    // Resolving /proc/self/exe finds the module beside the running binary, whatever the working
    // directory is.
    const QString module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                           + QStringLiteral("/" FENNROW_DESKTOP_MODULE_NAME);
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call.
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<DesktopModuleFunction*>(dlsym(handle, FENNROW_DESKTOP_MODULE_ENTRY))
                         : nullptr;
    const DesktopModuleFunctions* functions = entry ? entry() : nullptr;
    if (!functions) {
        *error = QStringLiteral("cannot load the desktop module %1").arg(module);
        return nullptr;
    }
    return std::unique_ptr<DesktopModule>(new DesktopModule(functions));
}

std::optional<Selection> DesktopModule::selectArea(const Image& desktop, const QList<OverlayScreen>& screens,
                                                   const QList<QRect>& windows, bool windowsOnly) const
{
    Selection selection;
    if (!functions_->selectArea(desktop, screens, windows, windowsOnly, &selection))
        return std::nullopt;
    return selection;
}

} // namespace capturetool
