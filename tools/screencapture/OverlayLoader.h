#pragma once

#include "OverlayModuleEntry.h"

#include <QString>

#include <memory>

namespace capturetool {

// The selection overlay module beside the executable, which brings the
// widget toolkit with it. Once loaded it stays: the toolkit's globals live
// until exit.
class OverlayModule {
public:
    // Null, with `error` saying which module, when it cannot be loaded.
    static std::unique_ptr<OverlayModule> load(QString* error);

    // The toolkit's application the overlay needs (a QApplication), made
    // with the tool's arguments; the platform is chosen beforehand through
    // QT_QPA_PLATFORM.
    std::unique_ptr<QGuiApplication> makeApplication(int& argc, char** argv) const;

    // selectArea() under that application: no value when the user cancelled.
    std::optional<Selection> selectArea(const QImage& desktop, const QList<OverlayScreen>& screens,
                                        const QList<QRect>& windows, bool windowsOnly) const;

private:
    OverlayModule(MakeApplicationFunction* make, SelectAreaFunction* select) : make_(make), select_(select) {}

    MakeApplicationFunction* make_;
    SelectAreaFunction* select_;
};

} // namespace capturetool
