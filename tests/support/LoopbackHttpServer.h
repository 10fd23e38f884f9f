#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each request with
// the response set at that moment, or hangs, or drops the connection; plain
// or over TLS with a given certificate. Connections stay open between
// requests (keep-alive) until the client closes them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LoopbackHttpServer : public QTcpServer {
public:
    enum class Mode {
        Respond, // answer with status and body after the delay
        Hang,    // read the request, never answer
        Drop,    // read the request, close the connection without an answer
        Cut,     // answer with status and half the body, announce all of it, then close
        Endless, // answer with status and a body that never ends, until the client goes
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
            // Keep a little ahead of the client, never far.
            if (socket->bytesToWrite() < 4 * filler.size()) {
                socket->write(filler);
                endlessBytesSent += filler.size();
            }
        });
        timer->start(1);
    }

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
