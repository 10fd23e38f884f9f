#pragma once

#include "platform/Replaceable.h"

#include <QString>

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

namespace platform {

// The desktop's notification service.
class NotificationService : public Replaceable<NotificationService> {
public:
    virtual ~NotificationService() = default;
    virtual bool available() = 0;
    static NotificationService& real();
};

} // namespace platform
