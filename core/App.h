#pragma once

#include "platform/Runtime.h"

#include <QDateTime>

#include <memory>
#include <vector>

class NSMenuItemMBS;
class NSUserNotificationCenterMBS;
class NSUserNotificationMBS;
class MyNSUserNotificationCenterDelegateMBS;

namespace platform {
class Window;
}

// The application object: version data, the runtime's events, and the status
// menu and capture operations (defined under capture/).
class App : public platform::Application {
public:
    // The one application object of the process.
    static App& instance();

    ~App() override;

    // Runtime events.
    void Event_Opening() override;
    void Event_Activated() override;
    bool Event_UnhandledException(const std::exception_ptr& error) override;
    bool Event_AppleEventReceived(const QString& eventClass, const QString& eventID) override;

    // Status menu and capture.
    void AddMenu();
    void CreateMenu();
    void Check4Screencapture();
    std::shared_ptr<NSUserNotificationMBS> Create(const QString& text);
    void TakeScreenshot();

    void CloseThisWindow(platform::Window* window);
    void Constructor();

    // The fixed instant of this build, as a new value in the local time zone.
    static QDateTime BuildDateTime();

    // The entries with a title of the status menu in use.
    std::vector<std::shared_ptr<NSMenuItemMBS>> items;
    std::shared_ptr<NSUserNotificationCenterMBS> m;
    std::shared_ptr<MyNSUserNotificationCenterDelegateMBS> d;

private:
    App();
};
