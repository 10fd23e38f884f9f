#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");

class FreedesktopNotifications final : public NotificationService {
public:
    bool available() override
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (!bus)
            return false;
        if (bus->isServiceRegistered(notificationsService))
            return true;
        // A notification daemon is often started on demand by the bus.
        const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
        return activatable.isValid() && activatable.value().contains(notificationsService);
    }
};

} // namespace

NotificationService& NotificationService::real()
{
    static FreedesktopNotifications service;
    return service;
}

} // namespace platform

bool NSUserNotificationMBS::Available()
{
    return platform::NotificationService::instance().available();
}
