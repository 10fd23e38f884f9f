#include "platform/SingleInstance.h"

#include "platform/Preferences.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace platform {

namespace {

// A later launch waits this long for the running copy to take its request.
// The running copy answers from its event loop, which a capture in progress
// holds up; the request is delivered all the same.
constexpr int handOverTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& service, std::function<void()> activate,
                               QObject* parent)
    : QObject(parent), bus_(bus), service_(service), activate_(std::move(activate))
{
}

QString SingleInstance::serviceName()
{
    return QString::fromLatin1(BundleIdentifier);
}

QString SingleInstance::objectPath(const QString& service)
{
    QString path = QLatin1Char('/') + service;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!bus_.isConnected() || !bus_.interface())
        return Claim::NoBus;
    // The object is in place before the name is, so whoever finds the name
    // can reach it.
    if (!exported_)
        exported_ = bus_.registerObject(objectPath(service_), this, QDBusConnection::ExportAllSlots);

    // A copy that has just ended may still hold the name for a moment; when
    // the hand-over finds nobody, try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
            service_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            return Claim::NoBus;
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::Owner;

        QDBusMessage activate = QDBusMessage::createMethodCall(service_, objectPath(service_),
                                                               QStringLiteral("org.freedesktop.Application"),
                                                               QStringLiteral("Activate"));
        QVariantMap platformData;
        const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
        if (!startupId.isEmpty())
            platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
        activate << platformData;
        const QDBusMessage answer = bus_.call(activate, QDBus::BlockWithGui, handOverTimeoutMs);
        if (answer.type() != QDBusMessage::ErrorMessage)
            return Claim::HandedOver;
        const QString error = answer.errorName();
        if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return Claim::HandedOver; // it runs, busy or of another make: still one copy only
    }
    return Claim::HandedOver;
}

void SingleInstance::Activate(const QVariantMap&)
{
    // Answer the caller at once; the activation runs as an event of its own.
    QTimer::singleShot(0, this, [this] {
        if (activate_)
            activate_();
    });
}

} // namespace platform
