#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each request with
// the response set at that moment, or hangs, or drops the connection; plain
// or over TLS with a given certificate. Connections stay open between
// requests (keep-alive) until the client closes them.
//
// Beside it, a server that floods its one client from a thread of its own,
// as fast as the client takes it, and a probe of the event loop's lateness
// and of the process's memory.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

class LoopbackHttpServer : public QTcpServer {
public:
    enum class Mode {
        Respond, // answer with status and body after the delay
        Hang,    // read the request, never answer
        Drop,    // read the request, close the connection without an answer
        Cut,     // answer with status and half the body, announce all of it, then close
        Endless, // answer with status and a body that never ends, until the client goes
        Raw,     // send `body` as the whole response, as it is, then close
        Trickle, // send `body`, then header lines a byte at a time, until the client goes
    };

    LoopbackHttpServer() { listen(QHostAddress::LocalHost, 0); }

    void respond(int status, const QByteArray& body, int delayMs = 0)
    {
        mode = Mode::Respond;
        this->status = status;
        this->body = body;
        this->delayMs = delayMs;
    }

    void useTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        certificate_ = certificate;
        key_ = key;
    }

    QString url(const QString& path = QStringLiteral("/updates/fsc.plist")) const
    {
        return QStringLiteral("http%1://127.0.0.1:%2%3")
            .arg(certificate_.isNull() ? QString() : QStringLiteral("s"))
            .arg(serverPort())
            .arg(path);
    }

    Mode mode = Mode::Respond;
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    QList<QByteArray> extraHeaders; // whole header lines, without their line end
    qint64 endlessBytesSent = 0;

    QList<QByteArray> requests; // request lines in the order received
    QList<QByteArray> heads;    // the whole heads of the requests, without the blank line
    int accepted = 0;           // connections accepted
    int open = 0;               // connections not yet closed by either side

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (certificate_.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(certificate_);
            tls->setPrivateKey(key_);
            tls->startServerEncryption();
            socket = tls;
        }
        ++accepted;
        ++open;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --open;
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        qsizetype end;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            requests << buffer.left(buffer.indexOf("\r\n"));
            heads << buffer.left(end);
            buffer.remove(0, end + 4);
            answer(socket);
        }
    }

    void answer(QTcpSocket* socket)
    {
        switch (mode) {
        case Mode::Hang:
            return;
        case Mode::Drop:
            socket->disconnectFromHost();
            return;
        case Mode::Endless:
            writeEndlessly(socket);
            return;
        case Mode::Raw:
            socket->write(body);
            socket->disconnectFromHost();
            return;
        case Mode::Trickle:
            writeSlowly(socket);
            return;
        case Mode::Respond:
        case Mode::Cut:
            break;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n"
                              + "Content-Type: application/xml\r\n"
                              + "X-Fixture: loopback\r\n";
        for (const QByteArray& line : extraHeaders)
            response += line + "\r\n";
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        QPointer<QTcpSocket> target(socket);
        if (mode == Mode::Cut) {
            socket->write(response + body.left(body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        response += body;
        QTimer::singleShot(delayMs, this, [target, response] {
            if (target)
                target->write(response);
        });
    }

    void writeEndlessly(QTcpSocket* socket)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n"
                          + "Content-Type: application/xml\r\nConnection: close\r\n";
        for (const QByteArray& line : extraHeaders)
            head += line + "\r\n";
        socket->write(head + "\r\n" + body);
        auto* timer = new QTimer(socket);
        const QByteArray filler(64 * 1024, 'x');
        connect(timer, &QTimer::timeout, socket, [this, socket, filler] {
            // Keep a little ahead of the client, never far, while it is there.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * filler.size()) {
                socket->write(filler);
                endlessBytesSent += filler.size();
            }
        });
        timer->start(1);
    }

    void writeSlowly(QTcpSocket* socket)
    {
        socket->write(body);
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, next = qsizetype(0)]() mutable {
            static const QByteArray line = "X-Slow: 1\r\n";
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(line.mid(next++ % line.size(), 1));
        });
        timer->start(10);
    }

public:
    static QByteArray gzip(const QByteArray& data)
    {
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

    // `data` as bare deflate data, without the zlib wrapping, as some servers
    // send it for "deflate".
    static QByteArray rawDeflate(const QByteArray& data)
    {
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

private:
    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    QSslCertificate certificate_;
    QSslKey key_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// A socket listening on a free loopback port, for servers that answer from
// threads of their own.
inline int listenOnLoopback(int backlog, quint16* port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, backlog);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return listener;
}

// Answers the first request it gets with `head`, then sends `unit` over and
// over, as fast as the client takes it, until the client goes. Runs on a
// thread of its own, so the flood does not wait for the event loop under
// test. Stops by itself after a few seconds or a few hundred megabytes.
class LoopbackFloodServer {
public:
    LoopbackFloodServer(QByteArray head, QByteArray unit) : head_(std::move(head)), unit_(std::move(unit))
    {
        listener_ = listenOnLoopback(4, &port_);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackFloodServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    LoopbackFloodServer(const LoopbackFloodServer&) = delete;
    LoopbackFloodServer& operator=(const LoopbackFloodServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/updates/fsc.plist").arg(port_); }
    qint64 sent() const { return sent_; }
    bool clientGone() const { return clientGone_; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        constexpr qint64 maximum = 512LL * 1024 * 1024;
        int client = -1;
        while (client < 0 && !stop_ && Clock::now() < deadline) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) > 0)
                client = ::accept(listener_, nullptr, nullptr);
        }
        if (client < 0)
            return;
        const timeval patience{0, 20 * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        QByteArray request;
        while (!request.contains("\r\n\r\n") && !stop_ && Clock::now() < deadline) {
            pollfd waiting{client, POLLIN, 0};
            char buffer[4096];
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        QByteArray pending = head_;
        while (!stop_ && Clock::now() < deadline && sent_ < maximum) {
            if (pending.isEmpty())
                pending = unit_;
            const ssize_t n = ::send(client, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
            if (n > 0) {
                sent_ += n;
                pending.remove(0, n);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                clientGone_ = true;
                break;
            }
        }
        ::close(client);
    }

    QByteArray head_;
    QByteArray unit_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> clientGone_ = false;
    std::atomic<qint64> sent_ = 0;
};

// Answers each request with `response` after `delayMs`, from a thread of its
// own: its answer comes also while the event loop under test is held up.
// Serves one connection at a time, and stops waiting when it goes.
class LoopbackLateServer {
public:
    LoopbackLateServer(QByteArray response, int delayMs) : response_(std::move(response)), delayMs_(delayMs)
    {
        listener_ = listenOnLoopback(8, &port_);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackLateServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    LoopbackLateServer(const LoopbackLateServer&) = delete;
    LoopbackLateServer& operator=(const LoopbackLateServer&) = delete;

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    int requests() const { return requests_; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request;
            bool gone = false;
            while (!request.contains("\r\n\r\n") && !stop_ && !gone) {
                pollfd readable{client, POLLIN, 0};
                char buffer[4096];
                if (::poll(&readable, 1, 20) <= 0)
                    continue;
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                gone = got <= 0;
                if (got > 0)
                    request.append(buffer, got);
            }
            if (request.contains("\r\n\r\n")) {
                ++requests_;
                const auto due = Clock::now() + std::chrono::milliseconds(delayMs_);
                while (!stop_ && !gone && Clock::now() < due) {
                    pollfd closed{client, POLLIN, 0};
                    char byte;
                    gone = ::poll(&closed, 1, 20) > 0 && ::recv(client, &byte, 1, MSG_PEEK) <= 0;
                }
                if (!stop_ && !gone)
                    ::send(client, response_.constData(), size_t(response_.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    QByteArray response_;
    int delayMs_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> requests_ = 0;
};

// While it lives, measures how late a short timer of the event loop fires at
// worst, and how far the process's resident memory grows at most.
class EventLoopProbe {
public:
    EventLoopProbe()
    {
        baseline_ = residentBytes();
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worstLateness_ = std::max(worstLateness_, now - last_ - Interval);
            last_ = now;
            peak_ = std::max(peak_, residentBytes());
        });
        timer_.start(Interval);
    }

    qint64 worstLatenessMs() const { return worstLateness_; }
    qint64 memoryGrowth() const { return std::max<qint64>(0, peak_ - baseline_); }

    static qint64 residentBytes()
    {
        std::ifstream statm("/proc/self/statm");
        qint64 size = 0, resident = 0;
        statm >> size >> resident;
        return resident * ::sysconf(_SC_PAGESIZE);
    }

private:
    static constexpr int Interval = 10;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worstLateness_ = 0;
    qint64 baseline_ = 0;
    qint64 peak_ = 0;
};
