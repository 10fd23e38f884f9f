#pragma once

#include "platform/Notifications.h"

// Answers the user's clicks on the application's notifications: a click on a
// notification's contents reveals the last captured file.
class MyNSUserNotificationCenterDelegateMBS : public NSUserNotificationCenterDelegateMBS {
public:
    void Event_didActivateNotification(NSUserNotificationCenterMBS& center,
                                       const std::shared_ptr<NSUserNotificationMBS>& notification) override;
    bool Event_shouldPresentNotification(NSUserNotificationCenterMBS& center,
                                         const std::shared_ptr<NSUserNotificationMBS>& notification) override;
};
