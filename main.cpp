#include "core/App.h"
#include "core/MainMenuBar.h"
#include "core/Module1.h"

#include "capture/MyCocoaStatusItemMBS.h"

#include "platform/MenuBar.h"
#include "platform/MenuPopup.h"
#include "platform/Preferences.h"
#include "platform/Runtime.h"
#include "platform/TrayItem.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The status menu on a Wayland desktop, opened by the running application.
    if (platform::menupopup::isMenuProcess(argc, argv))
        return platform::menupopup::run(argc, argv);
    QApplication runtime(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::BundleIdentifier));
    App& app = App::instance();
    platform::MenuBar::setShownBar([]() -> platform::MenuBar& { return MainMenuBar::instance(); });
    const int code = platform::run(app);
    // The finalisers, while the runtime still stands: the status item with
    // its menus, then the tray item that showed it.
    Module1::e.reset();
    platform::TrayItem::close();
    return code;
}
