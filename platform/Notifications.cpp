#include "platform/Notifications.h"

#include "platform/Runtime.h"
#include "platform/SystemServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

namespace platform {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");
const QString buttonAction = QStringLiteral("show");
// A notification daemon started on demand may take a moment to answer.
constexpr int notifyTimeoutMs = 10000;

// The service's signals concern every client's notifications: answers are
// routed by the ids our own Notify calls returned.
class NotificationSignals final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QHash<uint, std::function<void(int)>> waiting;
    bool bodyMarkup = false;
    bool capabilitiesKnown = false;

public slots:
    void actionInvoked(uint id, const QString& key)
    {
        const auto found = waiting.constFind(id);
        if (found == waiting.cend())
            return;
        const int type = key == defaultAction ? 1 : key == buttonAction ? 2 : 0;
        if (type == 0)
            return;
        // A copy: the answer may deliver another notification and grow the table.
        const std::function<void(int)> activated = found.value();
        activated(type);
    }

    void notificationClosed(uint id, uint /*reason*/) { waiting.remove(id); }
};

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

    void deliver(const NSUserNotificationMBS& notification, std::function<void(int)> activated) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        NotificationSignals* listener = listen(bus);
        if (!listener)
            return;
        if (!listener->capabilitiesKnown) {
            const QDBusReply<QStringList> capabilities = bus.call(
                QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                               QStringLiteral("GetCapabilities")),
                QDBus::Block, notifyTimeoutMs);
            listener->capabilitiesKnown = capabilities.isValid();
            listener->bodyMarkup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
        }

        QStringList actions{defaultAction, QString()};
        if (notification.hasActionButton)
            actions << buttonAction
                    << (notification.actionButtonTitle.isEmpty() ? platform::LocalizedString(QStringLiteral("Notifications.langShow"), QStringLiteral("Show"), QString())
                                                             : notification.actionButtonTitle);

        // The desktop has no subtitle line: it opens the body.
        QStringList lines;
        for (const QString& line : {notification.subTitle, notification.informativeText}) {
            if (!line.isEmpty())
                lines << (listener->bodyMarkup ? line.toHtmlEscaped() : line);
        }

        QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                             notificationsService, QStringLiteral("Notify"));
        notify << QGuiApplication::applicationDisplayName() << uint(0) << QString() << notification.Title
               << lines.join(QLatin1Char('\n')) << actions << QVariantMap() << int(-1);
        // Blocking, so the id is known before any answer to it can be handled.
        const QDBusReply<uint> id = bus.call(notify, QDBus::Block, notifyTimeoutMs);
        if (id.isValid())
            listener->waiting.insert(id.value(), std::move(activated));
    }

private:
    // Connects to the service's signals before the first Notify, so that no
    // answer can come before we listen.
    NotificationSignals* listen(QDBusConnection& bus)
    {
        if (listener_)
            return listener_;
        if (!QCoreApplication::instance())
            return nullptr;
        listener_ = new NotificationSignals(QCoreApplication::instance());
        bus.connect(notificationsService, notificationsPath, notificationsService, QStringLiteral("ActionInvoked"),
                    listener_, SLOT(actionInvoked(uint, QString)));
        bus.connect(notificationsService, notificationsPath, notificationsService, QStringLiteral("NotificationClosed"),
                    listener_, SLOT(notificationClosed(uint, uint)));
        return listener_;
    }

    QPointer<NotificationSignals> listener_;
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

// --- notification centre ---------------------------------------------------

NSUserNotificationCenterMBS::NSUserNotificationCenterMBS()
    : self_(std::make_shared<NSUserNotificationCenterMBS*>(this))
{
}

NSUserNotificationCenterMBS::~NSUserNotificationCenterMBS() = default;

void NSUserNotificationCenterMBS::deliverNotification(const std::shared_ptr<NSUserNotificationMBS>& notification)
{
    if (!notification)
        return;
    // The desktop always shows a notification; the delegate's question only
    // arises while the application is in front.
    NSUserNotificationCenterDelegateMBS* delegate = NSUserNotificationCenterDelegateMBS::current();
    if (delegate && QGuiApplication::instance() && QGuiApplication::applicationState() == Qt::ApplicationActive
        && !delegate->Event_shouldPresentNotification(*this, notification))
        return;

    const std::weak_ptr<NSUserNotificationCenterMBS*> center = self_;
    platform::NotificationService::instance().deliver(*notification, [center, notification](int type) {
        platform::dispatchUserEvent([center, notification, type] {
            const std::shared_ptr<NSUserNotificationCenterMBS*> self = center.lock();
            NSUserNotificationCenterDelegateMBS* delegate = NSUserNotificationCenterDelegateMBS::current();
            if (!self || !delegate)
                return;
            notification->activationType = type;
            delegate->Event_didActivateNotification(**self, notification);
        });
    });
}

// --- delegate ----------------------------------------------------------------

namespace {
NSUserNotificationCenterDelegateMBS* currentDelegate = nullptr;
}

NSUserNotificationCenterDelegateMBS::NSUserNotificationCenterDelegateMBS()
{
    currentDelegate = this;
}

NSUserNotificationCenterDelegateMBS::~NSUserNotificationCenterDelegateMBS()
{
    if (currentDelegate == this)
        currentDelegate = nullptr;
}

NSUserNotificationCenterDelegateMBS* NSUserNotificationCenterDelegateMBS::current()
{
    return currentDelegate;
}

void NSUserNotificationCenterDelegateMBS::Event_didActivateNotification(NSUserNotificationCenterMBS&,
                                                                        const std::shared_ptr<NSUserNotificationMBS>&)
{
}

bool NSUserNotificationCenterDelegateMBS::Event_shouldPresentNotification(NSUserNotificationCenterMBS&,
                                                                          const std::shared_ptr<NSUserNotificationMBS>&)
{
    return true;
}

#include "Notifications.moc"
