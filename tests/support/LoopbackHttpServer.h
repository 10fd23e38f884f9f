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
        case Mode::Respond:
            break;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n"
                              + "Content-Type: application/xml\r\n"
                              + "X-Fixture: loopback\r\n"
                              + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(delayMs, this, [target, response] {
            if (target)
                target->write(response);
        });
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
