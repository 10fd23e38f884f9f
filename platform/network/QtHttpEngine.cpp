// The application's network module: a small HTTP/1.1 client over the
// toolkit's TCP and TLS sockets, loaded at the first request.
//
// It reads the response itself, in pieces no larger than its read buffer, on
// the main thread: every limit (line length, header count and size, body
// size) holds before the bytes are kept, and ending a request only closes a
// socket, which never waits for anything. The proxy of an address is asked
// of a program of its own (ProxyLookUps.h): the system's answer may wait on
// the network without a time limit, and a program can be ended at the
// request's time-out.

#include "platform/HttpEngine.h"
#include "platform/network/ProxyChoice.h"
#include "platform/network/ProxyLookUps.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr qsizetype MaximumLineLength = 8 * 1024;     // status line, one header line, a chunk's size line
constexpr qsizetype MaximumHeaderBytes = 64 * 1024;   // status and header lines of one response, trailers included
constexpr int MaximumHeaderCount = 100;
constexpr int MaximumRedirects = 20;
constexpr qint64 ReadBufferSize = 64 * 1024;          // what a socket holds before we take it
constexpr int MaximumContentLengthDigits = 18;        // fits a qint64

bool isAbsoluteHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isSecure(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

int portOf(const QUrl& url)
{
    return url.port(isSecure(url) ? 443 : 80);
}

bool isToken(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// The comma-separated elements of every header named `name`, trimmed and in
// lower case.
QList<QByteArray> listHeader(const HTTPHeaders& headers, const char* name)
{
    QList<QByteArray> result;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& element : value.split(','))
            result << element.trimmed().toLower();
    }
    return result;
}

std::optional<QByteArray> singleHeader(const HTTPHeaders& headers, const char* name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Unpacks a compressed body as it arrives, into at most a given size, and
// knows whether the stream came to its proper end. "gzip" is a gzip stream;
// "deflate" is meant as a zlib stream, but some servers send the bare
// deflate data, so its first two bytes decide which it is.
class Inflater {
public:
    enum class Result { Ok, Corrupt, TooLarge };
    enum class Coding { Gzip, Deflate };

    explicit Inflater(Coding coding) : coding_(coding)
    {
        if (coding == Coding::Gzip)
            ready_ = inflateInit2(&stream_, MAX_WBITS + 32) == Z_OK;
    }
    ~Inflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    Result feed(const char* data, qsizetype size, QByteArray& out, qsizetype limit)
    {
        if (!ready_ && coding_ == Coding::Deflate) {
            const qsizetype wanted = std::min<qsizetype>(size, 2 - head_.size());
            head_.append(data, wanted);
            data += wanted;
            size -= wanted;
            if (head_.size() < 2)
                return Result::Ok;
            if (!startDeflate())
                return Result::Corrupt;
            const Result result = inflateSome(head_.constData(), head_.size(), out, limit);
            if (result != Result::Ok || size == 0)
                return result;
        }
        return inflateSome(data, size, out, limit);
    }

    // Whether the data fed so far is whole: nothing at all, or streams that
    // each reached their end.
    bool complete() const { return ended_ || (stream_.total_in == 0 && head_.isEmpty()); }

private:
    // A zlib header is a deflate method byte whose pair with the next one is
    // a multiple of 31; a gzip stream may come under this name too.
    bool startDeflate()
    {
        const auto first = uchar(head_.at(0)), second = uchar(head_.at(1));
        const bool zlib = (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && (first * 256 + second) % 31 == 0;
        const bool gzip = first == 0x1f && second == 0x8b;
        ready_ = inflateInit2(&stream_, zlib || gzip ? MAX_WBITS + 32 : -MAX_WBITS) == Z_OK;
        return ready_;
    }

    Result inflateSome(const char* data, qsizetype size, QByteArray& out, qsizetype limit)
    {
        if (!ready_)
            return Result::Corrupt;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = uInt(size);
        for (;;) {
            if (ended_ && stream_.avail_in > 0) {
                // Concatenated members make one stream; anything else after
                // the end is not part of it.
                if (inflateReset(&stream_) != Z_OK)
                    return Result::Corrupt;
                ended_ = false;
            }
            if (ended_)
                return Result::Ok;
            char buffer[16 * 1024];
            stream_.next_out = reinterpret_cast<Bytef*>(buffer);
            stream_.avail_out = sizeof buffer;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return Result::Corrupt;
            const qsizetype produced = qsizetype(sizeof buffer - stream_.avail_out);
            if (out.size() + produced > limit)
                return Result::TooLarge;
            out.append(buffer, produced);
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status == Z_BUF_ERROR || (stream_.avail_in == 0 && stream_.avail_out > 0))
                return Result::Ok; // all taken, nothing pending
        }
    }

    Coding coding_;
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
    QByteArray head_; // the first bytes of a deflate body, which decide its form
};

// Reads one HTTP/1.1 response from the bytes as they arrive. Refuses what a
// careful client cannot read for sure: over-long lines, too many or too large
// headers, a Content-Length or transfer coding it cannot use, broken chunk
// framing, a compressed body that is corrupt or without its end, a body past
// the socket's limit.
class ResponseReader {
public:
    enum class Extent { Whole, HeadOnly };

    // HeadOnly: the response ends with its head, as a proxy's answer to a
    // tunnel does, whatever its headers say.
    explicit ResponseReader(Extent extent = Extent::Whole) : headOnly_(extent == Extent::HeadOnly) {}

    // Bytes of the connection; returns 0, or the error code that ends the
    // request. Bytes past the end of the response are left over.
    qint64 feed(const char* data, qsizetype size)
    {
        received_ = true;
        while (size > 0 && state_ != State::Done) {
            qint64 error = 0;
            qsizetype used = 0;
            switch (state_) {
            case State::StatusLine:
            case State::Headers:
            case State::ChunkSize:
            case State::ChunkEnd:
            case State::Trailers:
                error = takeLine(data, size, used);
                break;
            case State::Body:
            case State::ChunkData:
                error = takeBody(data, size, used);
                break;
            case State::Done:
                break;
            }
            if (error)
                return error;
            data += used;
            size -= used;
        }
        leftOver_ = size > 0;
        return 0;
    }

    // The peer closed the connection; returns 0 when that ends a body that
    // runs until close, else the error code.
    qint64 closed()
    {
        if (state_ == State::Body && remaining_ < 0) {
            state_ = State::Done;
            return finishBody();
        }
        return state_ == State::Done ? 0 : HTTPSocket::ConnectionLost;
    }

    bool received() const { return received_; }
    bool headComplete() const { return state_ != State::StatusLine && state_ != State::Headers; }
    bool done() const { return state_ == State::Done; }
    // Whether the connection can carry the next request.
    bool reusable() const { return done() && keepAlive_ && !leftOver_; }
    // Whether bytes came after the end of the response.
    bool leftOver() const { return leftOver_; }
    int status() const { return status_; }
    const HTTPHeaders& headers() const { return headers_; }
    const QByteArray& body() const { return body_; }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    // Takes bytes up to a line end into line_; handles the line when whole.
    qint64 takeLine(const char* data, qsizetype size, qsizetype& used)
    {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
        used = end ? qsizetype(end - data) + 1 : size;
        const qsizetype length = line_.size() + (end ? used - 1 : used);
        if (length > MaximumLineLength)
            return HTTPSocket::ProtocolError;
        if (state_ == State::StatusLine || state_ == State::Headers || state_ == State::Trailers) {
            // Interim responses count too: the limit is for all that comes
            // before the body, and after it.
            headerBytes_ += used;
            if (headerBytes_ > MaximumHeaderBytes)
                return HTTPSocket::ProtocolError;
        }
        line_.append(data, end ? used - 1 : used);
        if (!end)
            return 0;
        if (line_.endsWith('\r'))
            line_.chop(1);
        const QByteArray line = line_;
        line_.clear();
        switch (state_) {
        case State::StatusLine:
            return statusLine(line);
        case State::Headers:
            return headerLine(line, true);
        case State::ChunkSize:
            return chunkSize(line);
        case State::ChunkEnd:
            if (!line.isEmpty())
                return HTTPSocket::ProtocolError;
            state_ = State::ChunkSize;
            return 0;
        case State::Trailers:
            return headerLine(line, false);
        default:
            return 0;
        }
    }

    qint64 statusLine(const QByteArray& line)
    {
        // HTTP/1.x SP 3DIGIT [SP reason]
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(8) != ' '
            || (line.size() > 12 && line.at(12) != ' '))
            return HTTPSocket::ProtocolError;
        const char minor = line.at(7);
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            if (line.at(i) < '0' || line.at(i) > '9')
                return HTTPSocket::ProtocolError;
            status = status * 10 + (line.at(i) - '0');
        }
        if (status < 100 || (minor != '0' && minor != '1'))
            return HTTPSocket::ProtocolError;
        status_ = status;
        http11_ = minor == '1';
        headers_.clear();
        state_ = State::Headers;
        return 0;
    }

    qint64 headerLine(const QByteArray& line, bool head)
    {
        if (line.isEmpty() && head)
            return headEnded();
        if (line.isEmpty()) {
            state_ = State::Done;
            return finishBody();
        }
        if (++headerCount_ > MaximumHeaderCount)
            return HTTPSocket::ProtocolError;
        if (line.at(0) == ' ' || line.at(0) == '\t') {
            // An old-style continuation of the previous line's value.
            if (!head)
                return 0;
            if (headers_.isEmpty())
                return HTTPSocket::ProtocolError;
            headers_.last().second += ' ' + line.trimmed();
            return 0;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return HTTPSocket::ProtocolError;
        if (head)
            headers_.append({line.left(colon), line.mid(colon + 1).trimmed()});
        return 0;
    }

    qint64 headEnded()
    {
        if (status_ < 200) {
            // An interim response; the real one follows. Switching protocols
            // is nothing this client asked for.
            if (status_ == 101)
                return HTTPSocket::ProtocolError;
            state_ = State::StatusLine;
            return 0;
        }
        if (headOnly_) {
            state_ = State::Done;
            return 0;
        }
        const QList<QByteArray> connection = listHeader(headers_, "Connection");
        keepAlive_ = http11_ ? !connection.contains("close") : connection.contains("keep-alive");

        const QList<QByteArray> encoding = listHeader(headers_, "Content-Encoding");
        if (encoding == QList<QByteArray>{"gzip"} || encoding == QList<QByteArray>{"x-gzip"})
            inflater_.emplace(Inflater::Coding::Gzip);
        else if (encoding == QList<QByteArray>{"deflate"})
            inflater_.emplace(Inflater::Coding::Deflate);

        if (status_ == 204 || status_ == 304) {
            state_ = State::Done;
            return 0;
        }
        const QList<QByteArray> transfer = listHeader(headers_, "Transfer-Encoding");
        if (!transfer.isEmpty()) {
            // The only transfer coding a client can be sent unasked for.
            if (transfer != QList<QByteArray>{"chunked"})
                return HTTPSocket::ProtocolError;
            state_ = State::ChunkSize;
            return 0;
        }
        const QList<QByteArray> lengths = listHeader(headers_, "Content-Length");
        if (lengths.isEmpty()) {
            remaining_ = -1; // until the peer closes
            keepAlive_ = false;
            state_ = State::Body;
            return 0;
        }
        // Every value the same, and a plain decimal number that fits.
        const QByteArray& length = lengths.first();
        if (length.isEmpty() || length.size() > MaximumContentLengthDigits
            || std::any_of(length.begin(), length.end(), [](char c) { return c < '0' || c > '9'; })
            || lengths.count(length) != lengths.size())
            return HTTPSocket::ProtocolError;
        remaining_ = length.toLongLong();
        state_ = State::Body;
        if (remaining_ == 0) {
            state_ = State::Done;
            return finishBody();
        }
        return 0;
    }

    qint64 chunkSize(const QByteArray& line)
    {
        qsizetype digits = 0;
        qint64 size = 0;
        for (; digits < line.size(); ++digits) {
            const char c = line.at(digits);
            const int value = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (value < 0)
                break;
            if (digits == 15)
                return HTTPSocket::ProtocolError;
            size = size * 16 + value;
        }
        const QByteArray rest = line.mid(digits).trimmed();
        if (digits == 0 || (!rest.isEmpty() && !rest.startsWith(';')))
            return HTTPSocket::ProtocolError;
        if (size == 0) {
            state_ = State::Trailers;
            return 0;
        }
        remaining_ = size;
        state_ = State::ChunkData;
        return 0;
    }

    qint64 takeBody(const char* data, qsizetype size, qsizetype& used)
    {
        used = remaining_ < 0 ? size : qsizetype(std::min<qint64>(remaining_, size));
        if (inflater_) {
            switch (inflater_->feed(data, used, body_, HTTPSocket::MaximumBodySize)) {
            case Inflater::Result::Ok:
                break;
            case Inflater::Result::Corrupt:
                return HTTPSocket::ProtocolError;
            case Inflater::Result::TooLarge:
                return HTTPSocket::BodyTooLarge;
            }
        } else {
            if (body_.size() + used > HTTPSocket::MaximumBodySize)
                return HTTPSocket::BodyTooLarge;
            body_.append(data, used);
        }
        if (remaining_ < 0)
            return 0;
        remaining_ -= used;
        if (remaining_ > 0)
            return 0;
        if (state_ == State::ChunkData) {
            state_ = State::ChunkEnd;
            return 0;
        }
        state_ = State::Done;
        return finishBody();
    }

    qint64 finishBody()
    {
        return inflater_ && !inflater_->complete() ? HTTPSocket::ProtocolError : 0;
    }

    bool headOnly_;
    State state_ = State::StatusLine;
    QByteArray line_;
    int status_ = 0;
    bool http11_ = true;
    bool keepAlive_ = false;
    bool leftOver_ = false;
    bool received_ = false;
    HTTPHeaders headers_;
    int headerCount_ = 0;
    qsizetype headerBytes_ = 0;
    qint64 remaining_ = 0; // of the body or chunk; -1: until close
    std::optional<Inflater> inflater_;
    QByteArray body_;
};

qint64 errorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return HTTPSocket::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return HTTPSocket::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return HTTPSocket::TimedOut;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return HTTPSocket::SecureConnectionFailed;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return HTTPSocket::ConnectionLost;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return HTTPSocket::ConnectionRefused;
    case QAbstractSocket::ProxyNotFoundError:
        return HTTPSocket::HostNotFound;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return HTTPSocket::TimedOut;
    default:
        return HTTPSocket::UnknownError;
    }
}

} // namespace

class QtHttpEngine final : public HttpEngine {
public:
    QtHttpEngine(Listener listener, const QString& proxyLookup) : listener_(std::move(listener)), proxyLookup_(proxyLookup)
    {
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer); // a coarse timer may give up before the time-out
        connect(&deadline_, &QTimer::timeout, this, [this] { end(HTTPSocket::TimedOut); });
    }

    ~QtHttpEngine() override
    {
        discard(socket_);
        discard(kept_);
        stopLookUp();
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
        url_ = url;
        redirects_ = 0;
        deadline_.start(timeoutMs);
        // Connecting may fail at once; its outcome must not be heard inside start().
        QTimer::singleShot(0, this, [this, request, address] {
            if (request == generation_)
                send(address);
        });
    }

    void close() override
    {
        if (busy_)
            replace();
        discard(kept_);
        kept_ = nullptr;
    }

    bool busy() const override { return busy_; }

    // The socket is going: end its request without a word.
    void orphan() override
    {
        orphaned_ = true;
        abandon();
        discard(kept_);
        kept_ = nullptr;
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
        stopLookUp();
        discard(socket_);
        socket_ = nullptr;
        reader_.reset();
        tunnel_.reset();
    }

    // Sends the GET of `address` once its proxy is known.
    void send(const QUrl& address)
    {
        address_ = address;
        discard(socket_);
        socket_ = nullptr;
        reader_.reset();
        tunnel_.reset();
        if (excludedFromProxy(address)) {
            proxy_ = QNetworkProxy(QNetworkProxy::NoProxy);
            connectOrReuse();
            return;
        }
        lookUpProxy();
    }

    // Asks the look-up program for the proxy of address_. It may wait on the
    // network for as long as that wants; the request's deadline ends it.
    void lookUpProxy()
    {
        stopLookUp();
        lookUps_ = ProxyLookUps::of(proxyLookup_);
        const quint64 request = generation_;
        lookUp_ = lookUps_->ask(address_, [this, request](const std::optional<QNetworkProxy>& proxy) {
            if (request != generation_)
                return;
            lookUp_ = 0;
            if (!proxy) {
                end(HTTPSocket::UnknownError);
                return;
            }
            proxy_ = *proxy;
            connectOrReuse();
        });
    }

    // Withdraws the look-up under way, if any, without waiting for it.
    void stopLookUp()
    {
        if (const quint64 question = std::exchange(lookUp_, 0); question && lookUps_)
            lookUps_->withdraw(question);
    }

    // Sends the GET on the kept connection when it leads to the same place
    // the same way, else on a new one.
    void connectOrReuse()
    {
        // A plain request goes to an HTTP proxy as it is; only an encrypted
        // one needs a tunnel, which proxies allow to few ports.
        forwarded_ = proxy_.type() == QNetworkProxy::HttpProxy && !isSecure(address_);
        reader_.emplace();
        if (kept_ && keptFor_ == route() && kept_->state() == QAbstractSocket::ConnectedState) {
            socket_ = kept_;
            kept_ = nullptr;
            socket_->disconnect(this);
            reused_ = true;
            watch(socket_);
            writeRequest();
            return;
        }
        discard(kept_);
        kept_ = nullptr;
        connectTo(address_);
    }

    void connectTo(const QUrl& address)
    {
        reused_ = false;
        const QString host = address.host();
        const quint16 port = quint16(portOf(address));
        if (isSecure(address)) {
            auto* tls = new QSslSocket(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            tls->setSslConfiguration(configuration);
            socket_ = tls;
            socket_->setReadBufferSize(ReadBufferSize);
            watch(socket_);
            connect(tls, &QSslSocket::encrypted, this, [this, tls] {
                if (tls == socket_)
                    writeRequest();
            });
            if (proxy_.type() == QNetworkProxy::HttpProxy) {
                // The tunnel is ours, so that the proxy's answer is read
                // through our limits; the certificate is still the host's.
                tls->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
                tls->setPeerVerifyName(host);
                tunnel_.emplace(ResponseReader::Extent::HeadOnly);
                connect(tls, &QSslSocket::connected, this, [this, tls] {
                    if (tls == socket_)
                        writeTunnelRequest();
                });
                tls->connectToHost(proxy_.hostName(), proxy_.port());
            } else {
                tls->setProxy(proxy_);
                tls->connectToHostEncrypted(host, port);
            }
        } else {
            socket_ = new QTcpSocket(this);
            socket_->setReadBufferSize(ReadBufferSize);
            watch(socket_);
            connect(socket_, &QTcpSocket::connected, this, [this, socket = socket_] {
                if (socket == socket_)
                    writeRequest();
            });
            if (forwarded_) {
                socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
                socket_->connectToHost(proxy_.hostName(), proxy_.port());
            } else {
                socket_->setProxy(proxy_);
                socket_->connectToHost(host, port);
            }
        }
    }

    void watch(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket != socket_)
                return;
            if (tunnel_)
                tunnelReceived();
            else
                received();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (socket == socket_)
                failed(error);
        });
    }

    // The host of address_ as a request names it: with its port unless that
    // is the scheme's own, or `withPort`.
    QByteArray hostField(bool withPort) const
    {
        QString host = address_.host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        if (withPort || (address_.port() != -1 && address_.port() != (isSecure(address_) ? 443 : 80)))
            host += QLatin1Char(':') + QString::number(portOf(address_));
        return host.toLatin1();
    }

    QByteArray proxyAuthorization() const
    {
        if (proxy_.user().isEmpty())
            return {};
        return "Proxy-Authorization: Basic " + (proxy_.user() + QLatin1Char(':') + proxy_.password()).toUtf8().toBase64()
               + "\r\n";
    }

    // Asks the proxy for a tunnel to address_.
    void writeTunnelRequest()
    {
        const QByteArray authority = hostField(true);
        socket_->write("CONNECT " + authority + " HTTP/1.1\r\n"
                       "Host: " + authority + "\r\n"
                       "User-Agent: " FENNROW_USER_AGENT "\r\n"
                       + proxyAuthorization() + "\r\n");
    }

    // Reads the proxy's answer to the tunnel request, and on success starts
    // TLS with the host through it.
    void tunnelReceived()
    {
        const quint64 request = generation_;
        char buffer[ReadBufferSize];
        while (request == generation_ && socket_ && tunnel_ && socket_->bytesAvailable() > 0) {
            const qint64 size = socket_->read(buffer, sizeof buffer);
            if (size <= 0)
                break;
            if (const qint64 error = tunnel_->feed(buffer, qsizetype(size))) {
                end(error);
                return;
            }
            if (!tunnel_->done())
                continue;
            const int status = tunnel_->status();
            const bool trailing = tunnel_->leftOver() || socket_->bytesAvailable() > 0;
            tunnel_.reset();
            if (status < 200 || status > 299) {
                end(tunnelRefused(status));
                return;
            }
            // Through the tunnel, the host speaks only when spoken to.
            if (trailing) {
                end(HTTPSocket::ProtocolError);
                return;
            }
            static_cast<QSslSocket*>(socket_)->startClientEncryption();
            return;
        }
    }

    static qint64 tunnelRefused(int status)
    {
        switch (status) {
        case 407:
            return HTTPSocket::ProxyAuthenticationRequired;
        case 404:
            return HTTPSocket::HostNotFound;
        case 503:
            return HTTPSocket::ConnectionRefused;
        default:
            return HTTPSocket::UnknownError;
        }
    }

    void writeRequest()
    {
        const QByteArray host = hostField(false);
        QByteArray target = address_.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (address_.hasQuery())
            target += '?' + address_.query(QUrl::FullyEncoded).toLatin1();
        QByteArray proxyLines;
        if (forwarded_) {
            // A proxy is asked for the whole address.
            target = "http://" + host + target;
            proxyLines = proxyAuthorization();
        }
        socket_->write("GET " + target + " HTTP/1.1\r\n"
                       "Host: " + host + "\r\n"
                       "User-Agent: " FENNROW_USER_AGENT "\r\n"
                       "Accept: */*\r\n"
                       "Accept-Encoding: gzip, deflate\r\n"
                       "Connection: keep-alive\r\n"
                       + proxyLines + "\r\n");
    }

    void received()
    {
        const quint64 request = generation_;
        char buffer[ReadBufferSize];
        while (request == generation_ && socket_ && socket_->bytesAvailable() > 0) {
            const qint64 size = socket_->read(buffer, sizeof buffer);
            if (size <= 0)
                break;
            if (const qint64 error = reader_->feed(buffer, qsizetype(size))) {
                end(error);
                return;
            }
            if (reader_->headComplete() && redirect())
                return;
            if (reader_->done()) {
                complete();
                return;
            }
        }
    }

    void failed(QAbstractSocket::SocketError error)
    {
        if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::NetworkError) {
            end(errorCodeFor(error));
            return;
        }
        // The peer went: take what it sent before.
        const quint64 request = generation_;
        if (tunnel_) {
            tunnelReceived();
            if (request == generation_ && tunnel_)
                end(HTTPSocket::ConnectionLost);
            return;
        }
        received();
        if (request != generation_ || !socket_)
            return;
        if (reused_ && !reader_->received()) {
            // The kept connection was closed before our request met it.
            discard(socket_);
            socket_ = nullptr;
            connectTo(address_);
            return;
        }
        if (const qint64 code = reader_->closed()) {
            end(code);
            return;
        }
        if (!redirect())
            complete();
    }

    // Follows a redirect the response asks for; true when the response has
    // ended that way (followed, or an error).
    bool redirect()
    {
        const int status = reader_->status();
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return false;
        const std::optional<QByteArray> location = singleHeader(reader_->headers(), "Location");
        if (!location)
            return false;
        // An empty address would lead back here, again and again.
        if (location->isEmpty()) {
            end(HTTPSocket::ProtocolError);
            return true;
        }
        const QUrl next = address_.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
        if (!isAbsoluteHttpAddress(next) || (isSecure(address_) && !isSecure(next)) || ++redirects_ > MaximumRedirects) {
            end(HTTPSocket::ProtocolError);
            return true;
        }
        send(next);
        return true;
    }

    void complete()
    {
        deadline_.stop();
        busy_ = false;
        ++generation_;
        const bool reusable = reader_->reusable();
        // Copies: the listener may start the next request, or end the socket.
        const qint64 status = reader_->status();
        const HTTPHeaders headers = reader_->headers();
        const QByteArray body = reader_->body();
        const QString url = url_;
        reader_.reset();
        if (reusable) {
            // Kept for the next request to the same place, until it is
            // closed or says anything unasked.
            kept_ = socket_;
            keptFor_ = route();
            kept_->disconnect(this);
            connect(kept_, &QTcpSocket::readyRead, this, [this, socket = kept_] { dropKept(socket); });
            connect(kept_, &QTcpSocket::errorOccurred, this, [this, socket = kept_] { dropKept(socket); });
        } else {
            discard(socket_);
        }
        socket_ = nullptr;
        if (!orphaned_)
            listener_.page(url, status, headers, body);
    }

    void dropKept(QTcpSocket* socket)
    {
        if (socket != kept_)
            return;
        discard(kept_);
        kept_ = nullptr;
    }

    void end(qint64 code)
    {
        if (!busy_)
            return;
        abandon();
        raiseError(code);
    }

    void raiseError(qint64 code)
    {
        if (!orphaned_)
            listener_.error(code);
    }

    // Closes a socket at once; we hear no more of it.
    void discard(QTcpSocket* socket)
    {
        if (!socket)
            return;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    // Where the connection of the request under way leads, and how.
    QString route() const
    {
        QString result = address_.scheme() + QLatin1Char('|') + address_.host() + QLatin1Char('|')
                         + QString::number(portOf(address_));
        if (proxy_.type() != QNetworkProxy::NoProxy)
            result += QStringLiteral("|%1|%2|%3|%4").arg(int(proxy_.type())).arg(proxy_.hostName()).arg(proxy_.port()).arg(proxy_.user());
        return result;
    }

    Listener listener_;
    QString proxyLookup_; // the program
    QPointer<ProxyLookUps> lookUps_;
    quint64 lookUp_ = 0; // the question of the request under way
    bool orphaned_ = false;
    QTcpSocket* socket_ = nullptr; // of the request under way
    QTcpSocket* kept_ = nullptr;   // idle, open for the next request
    QString keptFor_;
    bool reused_ = false;
    std::optional<ResponseReader> reader_;
    std::optional<ResponseReader> tunnel_; // the proxy's answer to the tunnel request, until it is whole
    QString url_;
    QUrl address_;
    QNetworkProxy proxy_;
    bool forwarded_ = false; // sent to an HTTP proxy as a whole address
    int redirects_ = 0;
    QTimer deadline_;
    quint64 generation_ = 0;
    bool busy_ = false;
};

} // namespace platform

extern "C" __attribute__((visibility("default"))) platform::HttpEngine*
fennrow_make_http_engine(platform::HttpEngine::Listener listener, const QString& proxyLookup)
{
    return new platform::QtHttpEngine(std::move(listener), proxyLookup);
}
