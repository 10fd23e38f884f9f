#pragma once

#include <QImage>
#include <QString>

namespace capturetool {

// Asks the desktop's Screenshot portal for a picture of the whole desktop
// and waits for its answer. Needs a QCoreApplication. Null with `error` set
// to one line naming what is missing when the portal is absent, refuses,
// or the user cancels. The file the portal wrote for us is removed.
QImage portalScreenshot(QString* error);

} // namespace capturetool
