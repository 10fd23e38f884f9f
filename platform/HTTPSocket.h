#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

// Response headers in the order received, names as sent.
using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

class HTTPSocketEngine;

// An HTTP client socket: one asynchronous GET at a time. The outcome of a
// request arrives later through the event loop, as the page event (any HTTP
// response, whatever its status) or as the error event (no response).
//
// Certificates of https peers are always verified. The proxy is the one the
// desktop's settings or the variables http_proxy, https_proxy, all_proxy and
// no_proxy name for the address: an http address is asked of an HTTP proxy
// directly, an https one through a tunnel, whose request the proxy answers
// under the same limits as a response (below) and with nothing else before
// the host's TLS; a proxy that asks for credentials there ends the request
// with ProxyAuthenticationRequired. Redirects are followed unless they
// lead from https to plain http or name no address (ProtocolError). A
// request names the product and its version. A request that has not ended
// after the time-out, the look-up of its proxy included, ends with TimedOut;
// one whose body grows past
// MaximumBodySize ends with BodyTooLarge. A response that cannot be read for
// sure ends with ProtocolError: a status or header line longer than 8 KiB,
// more than 100 header lines or 64 KiB of them, a Content-Length that is not
// a plain number, a transfer coding other than chunked, broken chunks, or a
// compressed body that is corrupt or lacks its end. A body broken off before
// its announced length or last chunk ends with ConnectionLost. None of these
// is ever a page, and none holds up the event loop: ending a request only
// closes its connection.
//
// The socket may be destroyed at any time, also inside one of its own events;
// a request under way then ends silently.
class HTTPSocket {
public:
    // Error codes of the error event.
    static constexpr qint64 UnknownError = 100;      // any failure not listed below
    static constexpr qint64 ConnectionRefused = 101; // nothing listens at the address
    static constexpr qint64 Closed = 102;            // closed, or replaced by a newer GET, before it ended
    static constexpr qint64 HostNotFound = 103;      // the host name did not resolve
    static constexpr qint64 TimedOut = 104;          // no complete response within the time-out
    static constexpr qint64 SecureConnectionFailed = 105; // TLS handshake failed or the certificate is not trusted
    static constexpr qint64 ConnectionLost = 106;    // the peer closed the connection before the response was complete
    static constexpr qint64 InvalidAddress = 107;    // not an absolute http or https address
    static constexpr qint64 ProtocolError = 108;     // a malformed or oversized response head, unusable framing, or too many redirects
    static constexpr qint64 BodyTooLarge = 109;      // the body grew past MaximumBodySize
    static constexpr qint64 ProxyAuthenticationRequired = 110; // the proxy refused a tunnel for want of (other) credentials

    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 MaximumBodySize = 1024 * 1024; // bytes, after decompression

    HTTPSocket();
    virtual ~HTTPSocket();
    HTTPSocket(const HTTPSocket&) = delete;
    HTTPSocket& operator=(const HTTPSocket&) = delete;

    // Starts a GET of the absolute address `url` and returns at once. A
    // request still under way is closed first (it ends with Closed).
    void Get(const QString& url);

    // Ends the request under way, if any (it ends with Closed), and closes
    // the connections the socket keeps open.
    void Close();

    // Whether a request is under way.
    bool IsConnected() const;

    // The time-out of the following requests, in milliseconds.
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeout() const { return timeoutMs_; }

    // Events, raised through the dispatch boundary.
    virtual void Event_PageReceived(const QString& url, qint64 httpStatus, const HTTPHeaders& headers,
                                    const QByteArray& content);
    virtual void Event_Error(qint64 code);

private:
    friend class HTTPSocketEngine;
    HTTPSocketEngine* engine_;
    int timeoutMs_ = DefaultTimeoutMs;
};

} // namespace platform
