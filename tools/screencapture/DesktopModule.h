#pragma once

#include "DesktopModuleEntry.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

namespace capturetool {

// The desktop module beside the executable, which brings the GUI toolkit
// and the session bus with it. Once loaded it stays: the toolkit's globals
// live until exit.
class DesktopModule {
public:
    // Null, with `error` saying which module, when it cannot be loaded.
    static std::unique_ptr<DesktopModule> load(QString* error);

    std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool widgets) const
    {
        return std::unique_ptr<QCoreApplication>(functions_->makeApplication(&argc, argv, widgets));
    }
    QList<DesktopScreen> screens(bool siblingsOfPrimary) const { return functions_->screens(siblingsOfPrimary); }
    // No value when the user cancelled.
    std::optional<Selection> selectArea(const Image& desktop, const QList<OverlayScreen>& screens,
                                        const QList<QRect>& windows, bool windowsOnly) const;
    Image portalScreenshot(QString* error) const { return functions_->portalScreenshot(error); }
    int serveClipboard(int argc, char** argv) const { return functions_->serveClipboard(argc, argv); }

private:
    explicit DesktopModule(const DesktopModuleFunctions* functions) : functions_(functions) {}

    const DesktopModuleFunctions* functions_;
};

} // namespace capturetool
