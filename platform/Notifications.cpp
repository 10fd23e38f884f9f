#include "platform/Notifications.h"

#include "platform/Preferences.h"
#include "platform/Runtime.h"
#include "platform/SystemServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace platform {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");
const QString buttonAction = QStringLiteral("show");
// The application's icon name in the icon theme, and its desktop file's base
// name, by which the desktop maps a notification to the application.
const QString iconName = QStringLiteral("fennrow-screen-capture");
const QString desktopEntry = QString::fromLatin1(BundleIdentifier);
// A notification daemon started on demand may take a moment to answer; a
// call is given up after this long.
constexpr int notifyTimeoutMs = 10000;

// The service's signals concern every client's notifications: answers are
// routed by the ids our own Notify calls returned. Notify is answered later,
// so an answer can come for an id we do not know yet: it is kept until the
// calls under way have been answered.
class NotificationSignals final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QHash<uint, std::function<void(int)>> waiting;
    bool bodyMarkup = false;
    bool capabilitiesKnown = false;
    bool capabilitiesAsked = false;
    // Notifications that wait for the service's capabilities.
    std::vector<std::pair<NSUserNotificationMBS, std::function<void(int)>>> queued;
    // Notify calls not answered yet, and the answers that came meanwhile for
    // ids not known yet.
    int notifyCallsUnderWay = 0;
    std::vector<std::pair<uint, QString>> earlyAnswers;

    void idArrived(uint id, std::function<void(int)> activated)
    {
        waiting.insert(id, std::move(activated));
        std::vector<std::pair<uint, QString>> answers;
        std::swap(answers, earlyAnswers);
        for (const auto& [answerId, key] : answers) {
            if (answerId == id)
                actionInvoked(answerId, key);
            else if (notifyCallsUnderWay > 0)
                earlyAnswers.emplace_back(answerId, key);
        }
    }
    void callEnded()
    {
        if (--notifyCallsUnderWay == 0)
            earlyAnswers.clear(); // for other clients' notifications
    }

public slots:
    void actionInvoked(uint id, const QString& key)
    {
        const auto found = waiting.constFind(id);
        if (found == waiting.cend()) {
            if (notifyCallsUnderWay > 0 && earlyAnswers.size() < 64)
                earlyAnswers.emplace_back(id, key);
            return;
        }
        const int type = key == defaultAction ? 1 : key == buttonAction ? 2 : 0;
        if (type == 0)
            return;
        // A copy: the answer may deliver another notification and grow the table.
        const std::function<void(int)> activated = found.value();
        activated(type);
    }

    // A service that has been restarted counts its ids anew: what the
    // previous one said of its ids means nothing now.
    void serviceOwnerChanged()
    {
        waiting.clear();
        earlyAnswers.clear();
        if (capabilitiesKnown) {
            capabilitiesKnown = false;
            capabilitiesAsked = false;
        }
    }

    void notificationClosed(uint id, uint /*reason*/)
    {
        waiting.remove(id);
        std::erase_if(earlyAnswers, [id](const auto& answer) { return answer.first == id; });
    }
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
            // Whether the body is markup is known once the service has said
            // so; until then notifications wait, the application does not.
            // The button speaks the language in use when it was posted.
            NSUserNotificationMBS posted = notification;
            posted.actionButtonTitle = buttonTitle(notification);
            listener->queued.emplace_back(std::move(posted), std::move(activated));
            askCapabilities(bus, listener);
            return;
        }

        QStringList actions{defaultAction, QString()};
        if (notification.hasActionButton)
            actions << buttonAction << buttonTitle(notification);

        // The desktop has no subtitle line: it opens the body.
        QStringList lines;
        for (const QString& line : {notification.subTitle, notification.informativeText}) {
            if (!line.isEmpty())
                lines << (listener->bodyMarkup ? line.toHtmlEscaped() : line);
        }

        QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                             notificationsService, QStringLiteral("Notify"));
        // The icon and the desktop entry let the desktop show and group the
        // notification as the application's.
        const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
        notify << QGuiApplication::applicationDisplayName() << uint(0) << iconName << notification.Title
               << lines.join(QLatin1Char('\n')) << actions << hints << int(-1);
        // Not waiting for the answer: a service that hangs must not hold the
        // application. The id is matched to answers when it comes.
        ++listener->notifyCallsUnderWay;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, notifyTimeoutMs), listener);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener,
                         [listener, watcher, activated = std::move(activated)]() mutable {
                             const QDBusPendingReply<uint> id = *watcher;
                             if (id.isValid())
                                 listener->idArrived(id.value(), std::move(activated));
                             listener->callEnded();
                             watcher->deleteLater();
                         });
    }

private:
    static QString buttonTitle(const NSUserNotificationMBS& notification)
    {
        if (!notification.actionButtonTitle.isEmpty())
            return notification.actionButtonTitle;
        return platform::LocalizedString(QStringLiteral("Notifications.langShow"), QStringLiteral("Show"), QString());
    }

    void askCapabilities(QDBusConnection& bus, NotificationSignals* listener)
    {
        if (listener->capabilitiesAsked)
            return;
        listener->capabilitiesAsked = true;
        const QDBusMessage ask = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                                notificationsService, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, notifyTimeoutMs), listener);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener, [this, listener, watcher] {
            const QDBusPendingReply<QStringList> capabilities = *watcher;
            watcher->deleteLater();
            // A service that did not answer gets plain text, as one without markup.
            listener->capabilitiesKnown = true;
            listener->bodyMarkup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
            auto queued = std::move(listener->queued);
            listener->queued.clear();
            for (auto& [notification, activated] : queued)
                deliver(notification, std::move(activated));
        });
    }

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
        auto* watcher = new QDBusServiceWatcher(notificationsService, bus, QDBusServiceWatcher::WatchForOwnerChange, listener_);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, listener_,
                         &NotificationSignals::serviceOwnerChanged);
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
