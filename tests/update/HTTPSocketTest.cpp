#include "platform/HTTPSocket.h"

#include "support/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

struct RecordingSocket : platform::HTTPSocket {
    struct Page {
        QString url;
        qint64 status = 0;
        platform::HTTPHeaders headers;
        QByteArray content;
    };
    void Event_PageReceived(const QString& url, qint64 status, const platform::HTTPHeaders& headers,
                            const QByteArray& content) override
    {
        pages.append({url, status, headers, content});
        log << QStringLiteral("page ") + url;
        if (onEvent)
            onEvent();
    }
    void Event_Error(qint64 code) override
    {
        errors << code;
        log << QStringLiteral("error %1").arg(code);
        if (onEvent)
            onEvent();
    }
    qsizetype events() const { return pages.size() + errors.size(); }

    QList<Page> pages;
    QList<qint64> errors;
    QStringList log;
    std::function<void()> onEvent;
};

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

QByteArray header(const platform::HTTPHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A port on the loopback interface where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

struct Certificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
std::optional<Certificate> selfSignedCertificate()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QTemporaryDir dir;
    if (openssl.isEmpty() || !dir.isValid() || !QSslSocket::supportsSsl())
        return std::nullopt;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    Certificate result{QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Ec)};
    if (result.certificate.isNull() || result.key.isNull())
        return std::nullopt;
    return result;
}

QByteArray gzip(const QByteArray& data)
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

// Trusts one more certificate for as long as it lives.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QSslCertificate& certificate) : saved_(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }

private:
    QSslConfiguration saved_;
};

} // namespace

TEST(HTTPSocket, EveryResponseIsAPageWithStatusHeadersAndBody)
{
    struct Case {
        int status;
        QByteArray body;
    };
    const Case cases[] = {{200, "<?xml version=\"1.0\"?><plist/>"}, {404, "<html>missing</html>"},
                          {500, "<?xml version=\"1.0\"?>"}, {200, ""}, {200, QByteArray("a\0b", 3)},
                          // Statuses Qt reports as errors of its own are pages all the same.
                          {400, "bad"}, {401, "<?xml version=\"1.0\"?><plist/>"}, {403, "denied"},
                          {405, "method"}, {407, "<?xml version=\"1.0\"?><plist/>"}, {409, "conflict"},
                          {410, "gone"}, {416, "range"}, {418, "teapot"}, {451, "legal"}, {501, "not here"},
                          {502, "gateway"}, {503, "busy"}, {504, "late"}, {505, "version"}, {203, "other"}};
    LoopbackHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.respond(c.status, c.body);
        RecordingSocket socket;
        const QString url = server.url();
        socket.Get(url);
        EXPECT_EQ(socket.events(), 0) << "the outcome comes later, from the event loop";
        EXPECT_TRUE(socket.IsConnected());

        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        ASSERT_EQ(socket.pages.size(), 1);
        EXPECT_TRUE(socket.errors.isEmpty());
        EXPECT_EQ(socket.pages[0].url, url);
        EXPECT_EQ(socket.pages[0].status, c.status);
        EXPECT_EQ(socket.pages[0].content, c.body);
        EXPECT_EQ(header(socket.pages[0].headers, "X-Fixture"), "loopback");
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_EQ(server.requests.last(), "GET /updates/fsc.plist HTTP/1.1");
    }
}

TEST(HTTPSocket, FailuresEndWithTheirCode)
{
    LoopbackHttpServer dropping;
    dropping.mode = LoopbackHttpServer::Mode::Drop;
    struct Case {
        QString url;
        qint64 code;
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/updates/fsc.plist").arg(closedPort()), platform::HTTPSocket::ConnectionRefused},
        {dropping.url(), platform::HTTPSocket::ConnectionLost},
        {QStringLiteral("not an address"), platform::HTTPSocket::InvalidAddress},
        {QStringLiteral("/updates/fsc.plist"), platform::HTTPSocket::InvalidAddress},
        {QStringLiteral("ftp://127.0.0.1/updates/fsc.plist"), platform::HTTPSocket::InvalidAddress},
        {QStringLiteral("file:///etc/hostname"), platform::HTTPSocket::InvalidAddress},
        {QStringLiteral("http://"), platform::HTTPSocket::InvalidAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        RecordingSocket socket;
        socket.Get(c.url);
        EXPECT_EQ(socket.events(), 0) << "no event inside Get";
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        EXPECT_EQ(socket.errors, QList<qint64>{c.code});
        EXPECT_TRUE(socket.pages.isEmpty());
        EXPECT_FALSE(socket.IsConnected());
    }
}

TEST(HTTPSocket, AHungRequestEndsAfterTheTimeOut)
{
    LoopbackHttpServer server;
    server.mode = LoopbackHttpServer::Mode::Hang;
    RecordingSocket socket;
    EXPECT_EQ(socket.timeout(), 30000);
    socket.setTimeout(300);
    QElapsedTimer clock;
    clock.start();
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::TimedOut});
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(waitFor([&] { return server.open == 0; })) << "the hung connection is given up";
    QTest::qWait(100);
    EXPECT_EQ(socket.events(), 1);
}

TEST(HTTPSocket, ANewGetReplacesTheRequestUnderWay)
{
    LoopbackHttpServer server;
    server.respond(200, "answer", 300);
    RecordingSocket socket;
    socket.Get(server.url(QStringLiteral("/first")));
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    socket.Get(server.url(QStringLiteral("/second")));
    EXPECT_EQ(socket.events(), 0) << "Closed is reported after Get has returned";

    ASSERT_TRUE(waitFor([&] { return !socket.pages.isEmpty(); }));
    QTest::qWait(500); // past the moment the first answer would have come
    EXPECT_EQ(socket.log, (QStringList{QStringLiteral("error 102"), QStringLiteral("page ") + server.url(QStringLiteral("/second"))}));
    EXPECT_EQ(server.requests, (QList<QByteArray>{"GET /first HTTP/1.1", "GET /second HTTP/1.1"}));
}

TEST(HTTPSocket, CloseEndsTheRequestUnderWayAndTheKeptConnection)
{
    LoopbackHttpServer server;
    server.respond(200, "answer", 200);
    RecordingSocket socket;
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(waitFor([&] { return server.open == 0; }));
    QTest::qWait(400);
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::Closed});
    EXPECT_TRUE(socket.pages.isEmpty());

    // A finished request leaves its connection open for the next one, until Close.
    server.respond(200, "answer");
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return !socket.pages.isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(server.open, 1);
    socket.Close();
    EXPECT_TRUE(waitFor([&] { return server.open == 0; }));
    EXPECT_EQ(socket.errors.size(), 1) << "closing an idle socket reports nothing";
}

TEST(HTTPSocket, ASocketMayGoAtAnyTime)
{
    LoopbackHttpServer server;
    server.respond(200, "answer");

    // Gone while its request is under way: nothing is reported, the connection closes.
    server.delayMs = 200;
    auto socket = std::make_unique<RecordingSocket>();
    socket->Get(server.url());
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    socket.reset();
    EXPECT_TRUE(waitFor([&] { return server.open == 0; }));
    QTest::qWait(300);

    // Gone inside its own page event and inside its own time-out.
    server.delayMs = 0;
    int seen = 0;
    socket = std::make_unique<RecordingSocket>();
    socket->onEvent = [&] { ++seen; socket.reset(); };
    socket->Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket == nullptr; }));

    server.mode = LoopbackHttpServer::Mode::Hang;
    socket = std::make_unique<RecordingSocket>();
    socket->setTimeout(100);
    socket->onEvent = [&] { ++seen; socket.reset(); };
    socket->Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket == nullptr; }));
    QTest::qWait(100);
    EXPECT_EQ(seen, 2);
}

TEST(HTTPSocket, AnUntrustedCertificateIsRejected)
{
    const std::optional<Certificate> certificate = selfSignedCertificate();
    if (!certificate)
        GTEST_SKIP() << "no openssl tool or no TLS backend";
    LoopbackHttpServer server;
    server.useTls(certificate->certificate, certificate->key);
    server.respond(200, "<?xml version=\"1.0\"?>");
    RecordingSocket socket;
    socket.Get(server.url());
    ASSERT_TRUE(server.url().startsWith(QStringLiteral("https://")));
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::SecureConnectionFailed});
    EXPECT_GE(server.accepted, 1) << "the server was reached";
    EXPECT_TRUE(server.requests.isEmpty()) << "no request is sent to an untrusted peer";
}

TEST(HTTPSocket, ATrustedCertificateIsAccepted)
{
    // The counterpart of the rejection: the same server, its certificate trusted.
    const std::optional<Certificate> certificate = selfSignedCertificate();
    if (!certificate)
        GTEST_SKIP() << "no openssl tool or no TLS backend";
    const TrustedCertificate trusted(certificate->certificate);

    LoopbackHttpServer server;
    server.useTls(certificate->certificate, certificate->key);
    server.respond(200, "<?xml version=\"1.0\"?>");
    RecordingSocket socket;
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    EXPECT_TRUE(socket.errors.isEmpty());
    ASSERT_EQ(socket.pages.size(), 1);
    EXPECT_EQ(socket.pages[0].content, "<?xml version=\"1.0\"?>");
}

TEST(HTTPSocket, ARedirectIsFollowedUnlessItLeavesHttpsForHttp)
{
    LoopbackHttpServer target;
    target.respond(200, "<?xml version=\"1.0\"?><plist/>");
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        LoopbackHttpServer redirecting;
        redirecting.respond(status, "moved");
        redirecting.extraHeaders = {"Location: " + target.url(QStringLiteral("/moved.plist")).toLatin1()};
        RecordingSocket socket;
        socket.Get(redirecting.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(socket.pages[0].status, 200);
        EXPECT_EQ(socket.pages[0].content, "<?xml version=\"1.0\"?><plist/>");
        EXPECT_EQ(target.requests.last(), "GET /moved.plist HTTP/1.1");
    }

    const std::optional<Certificate> certificate = selfSignedCertificate();
    if (!certificate)
        GTEST_SKIP() << "no openssl tool or no TLS backend";
    const TrustedCertificate trusted(certificate->certificate);
    LoopbackHttpServer secure;
    secure.useTls(certificate->certificate, certificate->key);
    secure.respond(302, "moved");
    secure.extraHeaders = {"Location: " + target.url(QStringLiteral("/insecure.plist")).toLatin1()};
    RecordingSocket socket;
    socket.Get(secure.url());
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::ProtocolError});
    EXPECT_TRUE(socket.pages.isEmpty());
    EXPECT_FALSE(target.requests.contains("GET /insecure.plist HTTP/1.1"));
}

TEST(HTTPSocket, OnlyAWholeBodyIsAPage)
{
    const QByteArray xml = "<?xml version=\"1.0\"?><plist><dict><key>productVersion</key></dict></plist>";
    struct Case {
        const char* what;
        LoopbackHttpServer::Mode mode;
        int status;
        QByteArray body;
        QList<QByteArray> headers;
        std::optional<QByteArray> page; // the content of the page, or an error
    };
    const Case cases[] = {
        {"gzip body", LoopbackHttpServer::Mode::Respond, 200, gzip(xml), {"Content-Encoding: gzip"}, xml},
        {"gzip body with an error status", LoopbackHttpServer::Mode::Respond, 500, gzip(xml),
         {"Content-Encoding: gzip"}, xml},
        {"gzip body that is not gzip", LoopbackHttpServer::Mode::Respond, 200, QByteArray(4000, 'g'),
         {"Content-Encoding: gzip"}, std::nullopt},
        {"gzip body that unpacks past the limit", LoopbackHttpServer::Mode::Respond, 200,
         gzip(QByteArray(64 * 1024 * 1024, ' ')), {"Content-Encoding: gzip"}, std::nullopt},
        {"body broken off", LoopbackHttpServer::Mode::Cut, 200, xml.repeated(50), {}, std::nullopt},
        {"error page broken off", LoopbackHttpServer::Mode::Cut, 503, xml.repeated(50), {}, std::nullopt},
        {"body past the limit", LoopbackHttpServer::Mode::Respond, 200,
         QByteArray(platform::HTTPSocket::MaximumBodySize + 1, 'x'), {}, std::nullopt},
        {"body at the limit", LoopbackHttpServer::Mode::Respond, 200,
         QByteArray(platform::HTTPSocket::MaximumBodySize, 'x'), {}, QByteArray(platform::HTTPSocket::MaximumBodySize, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server;
        server.respond(c.status, c.body);
        server.mode = c.mode;
        server.extraHeaders = c.headers;
        RecordingSocket socket;
        socket.Get(server.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, 15000));
        if (c.page) {
            ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(socket.pages[0].status, c.status);
            EXPECT_EQ(socket.pages[0].content, *c.page);
        } else {
            EXPECT_TRUE(socket.pages.isEmpty()) << socket.log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(socket.errors.size(), 1);
        }
    }
}

TEST(HTTPSocket, AnEndlessBodyEndsAtTheLimit)
{
    LoopbackHttpServer server;
    server.respond(200, "<?xml version=\"1.0\"?><plist>");
    server.mode = LoopbackHttpServer::Mode::Endless;
    RecordingSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, 10000)) << "sent " << server.endlessBytesSent;
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::BodyTooLarge});
    EXPECT_TRUE(socket.pages.isEmpty());
    EXPECT_LT(server.endlessBytesSent, 8 * platform::HTTPSocket::MaximumBodySize);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(waitFor([&] { return server.open == 0; })) << "the connection is closed";
}
