/*
 * Handles launch and activation. The launch reads the preferences and prepares the output folder
 * before building the status item and its menu, because the icon, marks and Dock badge depend on
 * them. It then completes the capture option string and sets up the Dock icon and the notification
 * objects. Each activation refreshes the Dock badge.
 */
#include "core/App.h"
#include "core/Module1.h"

#include "about/ModuleErrorAndFeature.h"
#include "capture/MyNSUserNotificationCenterDelegateMBS.h"

#include "platform/Notifications.h"

void App::Event_Opening()
{
    // The launch starts as the user left it.
    Module1::readPrefs();
    ModuleErrorAndFeature::MakeBuildString(0);
    ModuleErrorAndFeature::MakePlatformString();
    Module1::GetCurrentCountry();
    Check4Screencapture();
    Module1::CheckOutputFolder();
    CreateMenu();
    AddMenu();

    // The status menu's marks follow the flags; the option string catches up
    // with them here.
    Module1::InteractiveMode = true;
    // Starting from "-d", this gives "-d -i ". With ".png", the following steps append " -t PNG ",
    // giving "-d -i  -t PNG ".
    Module1::ScrParameter += QStringLiteral(" -i ");
    QString format = Module1::FileExtension.toUpper();
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    if (point >= 0)
        format.remove(point, 1);
    Module1::ScrParameter = Module1::ScrParameter + QStringLiteral(" -t ") + format + QStringLiteral(" ");

    Module1::ShowOrHideAppIcon(Module1::DockIconVisible);
    m = std::make_shared<NSUserNotificationCenterMBS>();
    d = std::make_shared<MyNSUserNotificationCenterDelegateMBS>();
    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();
}

void App::Event_Activated()
{
    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();
}
