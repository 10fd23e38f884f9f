#include "platform/SingleInstance.h"

#include "platform/Bundle.h"
#include "platform/Preferences.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTimer>


namespace platform {

namespace {

// A later launch waits this long for the running copy to take its request.
// The running copy answers from its event loop, which a capture in progress
// holds up; the request is delivered all the same.
constexpr int handOverTimeoutMs = 2000;
// Another program that holds the name is asked no longer than this: one that
// answers at all does so at once.
constexpr int foreignAnswerTimeoutMs = 500;

// The process that holds a name on the bus, as the bus and the system tell it.
struct Holder {
    QString connection;  // its unique name on the bus
    uint pid = 0;        // 0: unknown
    QByteArray program;  // the path of its executable; empty: unknown
};

Holder holderOf(QDBusConnectionInterface& bus, const QString& service)
{
    Holder holder;
    holder.connection = bus.serviceOwner(service).value();
    const QDBusReply<uint> pid = bus.servicePid(service);
    if (!pid.isValid() || pid.value() == 0)
        return holder;
    holder.pid = pid.value();
#ifdef Q_OS_LINUX
    QByteArray path = FolderItem::LinkTarget("/proc/" + QByteArray::number(holder.pid) + "/exe").NativeBytes();
    // A program replaced on disk since it started is still the program.
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    holder.program = path;
#endif
    return holder;
}

QString describe(const Holder& holder)
{
    if (holder.pid == 0)
        return QStringLiteral("the connection %1").arg(holder.connection);
    if (holder.program.isEmpty())
        return QStringLiteral("process %1").arg(holder.pid);
    return QStringLiteral("process %1 (%2)").arg(holder.pid).arg(QFile::decodeName(holder.program));
}

} // namespace

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& service, std::function<void()> activate,
                               QObject* parent)
    : QObject(parent), bus_(bus), service_(service), activate_(std::move(activate)),
      programName_(Bundle::RunningExecutable().Name())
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

        // A copy of this application is told by its executable; any other
        // program gets a short time to show that it answers as one.
        const Holder holder = holderOf(*bus_.interface(), service_);
        const bool thisProgram = !holder.program.isEmpty()
            && FolderItem::FromNativeBytes(holder.program).Name() == programName_;

        QDBusMessage activate = QDBusMessage::createMethodCall(service_, objectPath(service_),
                                                               QStringLiteral("org.freedesktop.Application"),
                                                               QStringLiteral("Activate"));
        QVariantMap platformData;
        const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
        if (!startupId.isEmpty())
            platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
        activate << platformData;
        const QDBusMessage answer =
            bus_.call(activate, QDBus::BlockWithGui, thisProgram ? handOverTimeoutMs : foreignAnswerTimeoutMs);
        if (answer.type() != QDBusMessage::ErrorMessage)
            return Claim::HandedOver;
        const QString error = answer.errorName();
        if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            if (thisProgram)
                return Claim::HandedOver; // it runs, busy or of another version: still one copy only
            foreignOwner_ = QStringLiteral("Fennrow Screen Capture: another program holds the application's name %1 "
                                           "on the session bus: %2, which does not answer as this application; "
                                           "this launch stops.")
                                .arg(service_, describe(holder));
            return Claim::Foreign;
        }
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
