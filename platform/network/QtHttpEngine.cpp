// The application's network module: HTTP over the toolkit's network
// library, loaded at the first request.

#include "platform/HttpEngine.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace platform {

namespace {

qint64 errorCodeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return HTTPSocket::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return HTTPSocket::HostNotFound;
    case QNetworkReply::TimeoutError:
        return HTTPSocket::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return HTTPSocket::SecureConnectionFailed;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HTTPSocket::ConnectionLost;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HTTPSocket::ProtocolError;
    default:
        return HTTPSocket::UnknownError;
    }
}

// The error Qt reports for a complete HTTP response with status `status`
// (NoError when it reports none). A reply whose error is exactly this one was
// received whole: to the socket's user it is a page like any other. Any other
// error with a status, such as a body that failed to decompress or a transfer
// that broke off, means the body is not whole.
QNetworkReply::NetworkError errorForStatus(qint64 status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

bool isAbsoluteHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

class QtHttpEngine final : public HttpEngine {
public:
    explicit QtHttpEngine(Listener listener) : listener_(std::move(listener))
    {
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer); // a coarse timer may give up before the time-out
        connect(&deadline_, &QTimer::timeout, this, [this] { timeOut(); });
    }

    void start(const QString& url, int timeoutMs) override
    {
        if (busy_)
            replace();
        busy_ = true;
        const quint64 request = ++generation_;
        const QUrl address(url, QUrl::StrictMode);
        if (!isAbsoluteHttpAddress(address)) {
            QTimer::singleShot(0, this, [this, request] {
                if (request != generation_)
                    return;
                busy_ = false;
                raiseError(HTTPSocket::InvalidAddress);
            });
            return;
        }
        if (!manager_)
            manager_ = new QNetworkAccessManager(this);
        QNetworkRequest get(address);
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QSslConfiguration tls = get.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        get.setSslConfiguration(tls);
        url_ = url;
        reply_ = manager_->get(get);
        connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_] { finished(reply); });
        connect(reply_, &QNetworkReply::readyRead, this, [this, reply = reply_] { received(reply); });
        deadline_.start(timeoutMs);
    }

    void close() override
    {
        if (busy_)
            replace();
        if (manager_)
            manager_->clearConnectionCache();
    }

    bool busy() const override { return busy_; }

    // The socket is going: end its request without a word.
    void orphan() override
    {
        orphaned_ = true;
        abandon();
        deleteLater();
    }

private:
    // Ends the request under way so that its result reaches nobody; its
    // owner hears Closed once the current handler has returned.
    void replace()
    {
        abandon();
        QTimer::singleShot(0, this, [this] { raiseError(HTTPSocket::Closed); });
    }

    void abandon()
    {
        ++generation_;
        busy_ = false;
        deadline_.stop();
        if (reply_) {
            // abort() reports OperationCanceledError at once; nobody listens.
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
    }

    void timeOut()
    {
        if (!reply_)
            return;
        abandon();
        raiseError(HTTPSocket::TimedOut);
    }

    // A body past the limit is not what the socket is for (an endless one
    // would fill the memory before the time-out): the request ends there.
    void received(QNetworkReply* reply)
    {
        if (reply != reply_ || reply->bytesAvailable() <= HTTPSocket::MaximumBodySize)
            return;
        abandon();
        raiseError(HTTPSocket::BodyTooLarge);
    }

    void finished(QNetworkReply* reply)
    {
        if (reply != reply_)
            return;
        deadline_.stop();
        reply_ = nullptr;
        busy_ = false;
        reply->deleteLater();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (orphaned_)
            return;
        if (status.isValid() && (error == QNetworkReply::NoError || error == errorForStatus(status.toLongLong()))) {
            // Copies: the listener may start the next request, or end the socket.
            const QString url = url_;
            const HTTPHeaders headers = reply->rawHeaderPairs();
            const QByteArray content = reply->readAll();
            listener_.page(url, status.toLongLong(), headers, content);
        } else {
            raiseError(errorCodeFor(error));
        }
    }

    void raiseError(qint64 code)
    {
        if (!orphaned_)
            listener_.error(code);
    }

    Listener listener_;
    bool orphaned_ = false;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QString url_;
    QTimer deadline_;
    quint64 generation_ = 0;
    bool busy_ = false;
};


} // namespace platform

extern "C" __attribute__((visibility("default"))) platform::HttpEngine*
fennrow_make_http_engine(platform::HttpEngine::Listener listener)
{
    return new platform::QtHttpEngine(std::move(listener));
}
