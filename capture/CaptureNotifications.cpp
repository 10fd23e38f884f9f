// The per-file capture notification and the notification delegate. (Built out next.)
#include "core/App.h"

#include "platform/Notifications.h"

std::shared_ptr<NSUserNotificationMBS> App::Create(const QString&)
{
    return std::make_shared<NSUserNotificationMBS>();
}
