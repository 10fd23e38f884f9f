#pragma once

#include <QImage>
#include <QString>

namespace capturetool {

// Asks the desktop's Screenshot portal for a picture of the whole desktop
// and waits for its answer. Needs a QCoreApplication. Null with `error` set
// to one line naming what is missing when the portal is absent, refuses,
// the user cancels, or no answer comes (the desktop's question for
// permission went unanswered). The file the portal wrote for us is removed.
QImage portalScreenshot(QString* error);

// For tests: how long to wait for the portal's answer, in milliseconds,
// instead of a little longer than the portal waits for the user.
inline constexpr char kPortalTimeoutVariable[] = "FENNROW_SCREENCAPTURE_PORTAL_TIMEOUT_MS";

} // namespace capturetool
