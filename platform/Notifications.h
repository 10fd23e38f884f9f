#pragma once

#include "platform/Replaceable.h"

#include <QString>

#include <functional>
#include <memory>

// One user notification: what the desktop shows and, once the user has acted
// on it, how.
class NSUserNotificationMBS {
public:
    QString Title;
    QString subTitle;
    QString informativeText;
    bool hasActionButton = false;
    QString actionButtonTitle;
    // 1: the user clicked the contents; 2: the action button.
    int activationType = 0;

    // Whether the desktop's notification service can be used.
    static bool Available();
};

// Hands notifications to the desktop. The user's answers go to the delegate
// that exists at that moment.
class NSUserNotificationCenterMBS {
public:
    NSUserNotificationCenterMBS();
    ~NSUserNotificationCenterMBS();
    NSUserNotificationCenterMBS(const NSUserNotificationCenterMBS&) = delete;
    NSUserNotificationCenterMBS& operator=(const NSUserNotificationCenterMBS&) = delete;

    void deliverNotification(const std::shared_ptr<NSUserNotificationMBS>& notification);

private:
    // Lets answers that arrive after this centre has gone find nobody.
    std::shared_ptr<NSUserNotificationCenterMBS*> self_;
};

// Receives the user's answers to delivered notifications. Creating the object
// is all that binds it: the delegate created last gets the events, on the main
// thread, through the dispatch boundary, until it is destroyed.
class NSUserNotificationCenterDelegateMBS {
public:
    NSUserNotificationCenterDelegateMBS();
    virtual ~NSUserNotificationCenterDelegateMBS();
    NSUserNotificationCenterDelegateMBS(const NSUserNotificationCenterDelegateMBS&) = delete;
    NSUserNotificationCenterDelegateMBS& operator=(const NSUserNotificationCenterDelegateMBS&) = delete;

    // The user acted on a notification; its activationType says how.
    virtual void Event_didActivateNotification(NSUserNotificationCenterMBS& center,
                                               const std::shared_ptr<NSUserNotificationMBS>& notification);
    // Asked on delivery while the application is active: false keeps the
    // notification from being shown.
    virtual bool Event_shouldPresentNotification(NSUserNotificationCenterMBS& center,
                                                 const std::shared_ptr<NSUserNotificationMBS>& notification);

    // The delegate the centre answers to, or null.
    static NSUserNotificationCenterDelegateMBS* current();
};

namespace platform {

// The desktop's notification service.
class NotificationService : public Replaceable<NotificationService> {
public:
    virtual ~NotificationService() = default;
    virtual bool available() = 0;
    // Shows `notification`; `activated` is called with 1 (contents) or 2
    // (action button) each time the user acts on it.
    virtual void deliver(const NSUserNotificationMBS& notification, std::function<void(int)> activated) = 0;
    static NotificationService& real();
};

} // namespace platform
