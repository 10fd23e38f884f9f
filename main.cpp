#include "core/App.h"
#include "core/MainMenuBar.h"

#include "platform/MenuBar.h"
#include "platform/Preferences.h"
#include "platform/Runtime.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication runtime(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::BundleIdentifier));
    App& app = App::instance();
    platform::MenuBar::setShownBar([]() -> platform::MenuBar& { return MainMenuBar::instance(); });
    return platform::run(app);
}
