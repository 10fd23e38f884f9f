#include "PortalScreenshot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace capturetool {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the one Response of our request.
class ResponseWaiter : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    bool answered = false;
    uint response = 2;
    QVariantMap results;

public slots:
    void onResponse(uint code, const QVariantMap& values)
    {
        answered = true;
        response = code;
        results = values;
        loop.quit();
    }
};

// How long we wait for the portal's reply (it may have to be started
// first), and then for its answer. On some desktops it asks the user for
// permission to take screenshots; it gives up on its own question after
// about 25 seconds and then never answers us. The question is all the user
// sees of the portal: the selection comes afterwards, in our overlay.
constexpr int kAnswerTimeoutMs = 30000;

int answerTimeoutMs()
{
    bool valid = false;
    const int chosen = qEnvironmentVariableIntValue(kPortalTimeoutVariable, &valid);
    return valid && chosen > 0 ? chosen : kAnswerTimeoutMs;
}

bool isNoAnswer(const QDBusMessage& reply)
{
    return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

} // namespace

QImage portalScreenshot(QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus for the Screenshot portal (DBUS_SESSION_BUS_ADDRESS)");
        return {};
    }
    QDBusConnectionInterface* names = bus.interface();
    const bool running = names && names->isServiceRegistered(kPortalService).value();
    const bool startable = names && names->activatableServiceNames().value().contains(kPortalService);
    if (!running && !startable) {
        *error = QStringLiteral("the Screenshot portal is missing (no %1 on the session bus)").arg(kPortalService);
        return {};
    }

    // The portal answers on a request object whose path follows from our
    // bus name and a token of ours: listen there before asking, so that an
    // answer faster than the call's reply is not lost.
    const QString token = QStringLiteral("fennrow%1").arg(QRandomGenerator::global()->generate());
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    ResponseWaiter waiter;
    bus.connect(kPortalService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &waiter, SLOT(onResponse(uint, QVariantMap)));

    const QDateTime asked = QDateTime::currentDateTime();
    const int timeoutMs = answerTimeoutMs();
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    QVariantMap callOptions{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("modal"), false},
                            {QStringLiteral("interactive"), false}};
    call << QString() << callOptions;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // One line: the application's message box wraps it.
    const QString noAnswer = QStringLiteral("the Screenshot portal did not answer: the desktop's request for "
                                            "permission to take screenshots most likely went unanswered or expired");
    if (reply.type() == QDBusMessage::ErrorMessage && isNoAnswer(reply)) {
        *error = noAnswer;
        return {};
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            *error = QStringLiteral("the Screenshot portal is missing (%1 offers no screenshots)").arg(kPortalService);
        else
            *error = QStringLiteral("the Screenshot portal failed: %1").arg(reply.errorMessage());
        return {};
    }
    // The reply came once the portal had started (which may take a while)
    // and taken the request: its question to the user is asked from now.
    if (!waiter.answered) {
        QTimer::singleShot(timeoutMs, &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
    }
    if (!waiter.answered) {
        *error = noAnswer;
        return {};
    }
    if (waiter.response == 1) {
        *error = QStringLiteral("the screenshot was cancelled at the Screenshot portal");
        return {};
    }
    if (waiter.response != 0) {
        *error = QStringLiteral("the Screenshot portal refused the screenshot");
        return {};
    }
    const QUrl uri(waiter.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        *error = QStringLiteral("the Screenshot portal gave no picture file");
        return {};
    }
    const QString path = uri.toLocalFile();
    QImage picture(path);
    // The file was made for this request alone (some desktops put it in the
    // Pictures folder): it goes once read. An older file of the same name
    // is someone else's.
    const QFileInfo written(path);
    if (written.isFile() && written.lastModified() >= asked.addSecs(-2))
        QFile::remove(path);
    if (picture.isNull()) {
        *error = QStringLiteral("cannot read the Screenshot portal's picture %1").arg(path);
        return {};
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace capturetool

#include "PortalScreenshot.moc"
