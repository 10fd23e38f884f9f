#include "platform/HTTPSocket.h"
#include "platform/network/ProxyChoice.h"

#include "core/App.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProxyEnvironment.h"
#include "support/TimeBound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// The value of header `name` in a request head as the server got it.
QByteArray requestHeader(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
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
    return LoopbackHttpServer::gzip(data);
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

// How requests name the product: its name, and the version the update check
// compares.
QByteArray productAndVersion()
{
    const platform::VersionData& version = App::instance().versionData();
    return QByteArray("FennrowScreenCapture/") + QByteArray::number(version.majorVersion) + '.'
           + QByteArray::number(version.minorVersion) + '.' + QByteArray::number(version.bugVersion);
}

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
        EXPECT_EQ(requestHeader(server.heads.last(), "User-Agent"), productAndVersion());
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
    // Long enough for the proxy look-up to answer first.
    socket.setTimeout(1000);
    QElapsedTimer clock;
    clock.start();
    socket.Get(server.url());
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    EXPECT_GE(clock.elapsed(), 990);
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

TEST(HTTPSocket, ARedirectWithoutAnAddressEndsTheRequest)
{
    for (const QByteArray& line : {QByteArray("Location:"), QByteArray("Location:    "), QByteArray("Location: http://")}) {
        SCOPED_TRACE(line.toStdString());
        LoopbackHttpServer redirecting;
        redirecting.respond(302, "moved");
        redirecting.extraHeaders = {line};
        RecordingSocket socket;
        socket.Get(redirecting.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::ProtocolError});
        EXPECT_TRUE(socket.pages.isEmpty());
        EXPECT_EQ(redirecting.requests.size(), 1) << "not followed back to the same address";
    }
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

namespace {

// A response as sent: the status line, the header lines, a blank line, the body.
QByteArray response(const QList<QByteArray>& headers, const QByteArray& body, const QByteArray& status = "200 OK")
{
    QByteArray result = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray& line : headers)
        result += line + "\r\n";
    return result + "\r\n" + body;
}

QByteArray withLength(const QByteArray& body)
{
    return "Content-Length: " + QByteArray::number(body.size());
}

// `data` in chunks of `size` bytes, without the last chunk.
QByteArray chunks(const QByteArray& data, int size)
{
    QByteArray result;
    for (qsizetype at = 0; at < data.size(); at += size) {
        const QByteArray piece = data.mid(at, size);
        result += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return result;
}

// `data` in the zlib format, as servers send it for "deflate".
QByteArray zlibbed(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_BEST_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

// A gzip stream of zeros that never ends: its start, and a piece that can
// follow it, and itself, any number of times.
std::pair<QByteArray, QByteArray> endlessGzipOfZeros()
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(256 * 1024, '\0');
    const auto piece = [&] {
        QByteArray out(64 * 1024, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH); // no reference to what came before
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    const QByteArray first = piece();
    const QByteArray next = piece();
    deflateEnd(&stream);
    return {first, next.repeated(16)};
}

} // namespace

TEST(HTTPSocket, TheBodyIsReadAsItsFramingSays)
{
    const QByteArray xml = "<?xml version=\"1.0\"?><plist><dict><key>productVersion</key>"
                           "<string>27.1.0</string></dict></plist>";
    const QByteArray packed = gzip(xml.repeated(40));
    const QByteArray half = packed.left(packed.size() / 2);
    const QByteArray raw = LoopbackHttpServer::rawDeflate(xml);
    constexpr qint64 Lost = platform::HTTPSocket::ConnectionLost;
    constexpr qint64 Malformed = platform::HTTPSocket::ProtocolError;
    struct Case {
        const char* what;
        QByteArray sent; // then the server closes the connection
        std::optional<QByteArray> page;
        qint64 error = 0;
    };
    const Case cases[] = {
        {"chunked", response({"Transfer-Encoding: chunked"}, chunks(xml, 7) + "0\r\n\r\n"), xml},
        {"chunked with extensions and trailers",
         response({"Transfer-Encoding: chunked"}, "5;name=value\r\n<?xml\r\n0\r\nX-Trailer: yes\r\n\r\n"), "<?xml"},
        {"chunked and gzip", response({"Transfer-Encoding: chunked", "Content-Encoding: gzip"},
                                      chunks(packed, 100) + "0\r\n\r\n"), xml.repeated(40)},
        {"deflate", response({"Content-Encoding: deflate", withLength(zlibbed(xml))}, zlibbed(xml)), xml},
        {"bare deflate", response({"Content-Encoding: deflate", withLength(raw)}, raw), xml},
        {"bare deflate in chunks of one byte", response({"Transfer-Encoding: chunked", "Content-Encoding: deflate"},
                                                        chunks(raw, 1) + "0\r\n\r\n"), xml},
        {"deflate in chunks of one byte", response({"Transfer-Encoding: chunked", "Content-Encoding: deflate"},
                                                   chunks(zlibbed(xml), 1) + "0\r\n\r\n"), xml},
        {"gzip under the name deflate", response({"Content-Encoding: deflate", withLength(packed)}, packed),
         xml.repeated(40)},
        {"two gzip members", response({"Content-Encoding: gzip", withLength(gzip("<?xml") + gzip(" the rest"))},
                                      gzip("<?xml") + gzip(" the rest")), "<?xml the rest"},
        {"until the server closes", response({}, xml), xml},
        {"gzip until the server closes", response({"Content-Encoding: gzip"}, packed), xml.repeated(40)},
        {"after an interim response", "HTTP/1.1 100 Continue\r\n\r\n" + response({withLength(xml)}, xml), xml},

        {"broken off before its length", response({"Content-Length: 1000"}, xml), std::nullopt, Lost},
        {"gzip broken off before its length", response({"Content-Encoding: gzip", withLength(packed)}, half),
         std::nullopt, Lost},
        {"gzip without its end, length as sent", response({"Content-Encoding: gzip", withLength(half)}, half),
         std::nullopt, Malformed},
        {"gzip without its end, until the server closes", response({"Content-Encoding: gzip"}, half), std::nullopt,
         Malformed},
        {"chunked gzip without its end", response({"Transfer-Encoding: chunked", "Content-Encoding: gzip"},
                                                  chunks(half, 100) + "0\r\n\r\n"), std::nullopt, Malformed},
        {"bare deflate without its end", response({"Content-Encoding: deflate", withLength(raw.left(raw.size() / 2))},
                                                  raw.left(raw.size() / 2)), std::nullopt, Malformed},
        {"bare deflate followed by other bytes", response({"Content-Encoding: deflate", withLength(raw + "tail")},
                                                          raw + "tail"), std::nullopt, Malformed},
        {"deflate of one byte", response({"Content-Encoding: deflate", "Content-Length: 1"}, "x"), std::nullopt,
         Malformed},
        {"gzip followed by other bytes", response({"Content-Encoding: gzip", withLength(packed + "tail")}, packed + "tail"),
         std::nullopt, Malformed},
        {"chunked without the last chunk", response({"Transfer-Encoding: chunked"}, chunks(xml, 7)), std::nullopt, Lost},
        {"a negative length", response({"Content-Length: -1"}, xml), std::nullopt, Malformed},
        {"a length of 20 digits", response({"Content-Length: 18446744073709551615"}, xml), std::nullopt, Malformed},
        {"a length that is no number", response({"Content-Length: 12abc"}, xml), std::nullopt, Malformed},
        {"two lengths that differ", response({withLength(xml), "Content-Length: 3"}, xml), std::nullopt, Malformed},
        {"a chunk size that is no number", response({"Transfer-Encoding: chunked"}, "zz\r\n<?xml\r\n0\r\n\r\n"),
         std::nullopt, Malformed},
        {"a chunk longer than its size", response({"Transfer-Encoding: chunked"}, "2\r\n<?xml\r\n0\r\n\r\n"),
         std::nullopt, Malformed},
        {"a transfer coding we did not ask for", response({"Transfer-Encoding: gzip"}, packed), std::nullopt, Malformed},
        {"a header line without a name", response({"no colon here"}, ""), std::nullopt, Malformed},
        {"no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", std::nullopt, Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server;
        server.mode = LoopbackHttpServer::Mode::Raw;
        server.body = c.sent;
        RecordingSocket socket;
        socket.Get(server.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        if (c.page) {
            ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(socket.pages[0].status, 200);
            EXPECT_EQ(socket.pages[0].content, *c.page);
        } else {
            EXPECT_EQ(socket.errors, QList<qint64>{c.error}) << socket.log.join(QLatin1Char(' ')).toStdString();
        }
    }
}

namespace {

// A server's answer: `head`, then `unit` again and again.
struct FloodCase {
    const char* what;
    QByteArray head;
    QByteArray unit; // sent again and again after the head
    qint64 error;
};

// Gets `url` while `server` floods, closing the socket at its first event as
// the version check does: the request ends with `error`, at once, and the
// flood holds up nothing and grows nothing.
void expectFloodEnds(const LoopbackFloodServer& server, const QString& url, qint64 error)
{
    const EventLoopProbe probe;
    RecordingSocket socket;
    socket.setTimeout(5000);
    socket.onEvent = [&] { socket.Close(); };
    socket.Get(url);
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, 10000));
    QTest::qWait(200); // and a moment after
    EXPECT_EQ(socket.errors, QList<qint64>{error}) << socket.log.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(probe.worstLatenessMs(), 1000);
    EXPECT_LT(probe.memoryGrowth(), 16 * 1024 * 1024);
    EXPECT_TRUE(waitFor([&] { return server.clientGone(); })) << "the connection is closed";
    EXPECT_LT(server.sent(), 64 * 1024 * 1024);
}

} // namespace

TEST(HTTPSocket, AFloodEndsAtOnceAndHoldsUpNothing)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray headerLines = QByteArray("X-Filler: " + QByteArray(100, 'h') + "\r\n").repeated(600);
    const auto [gzipStart, gzipMore] = endlessGzipOfZeros();
    constexpr qint64 TooLarge = platform::HTTPSocket::BodyTooLarge;
    constexpr qint64 Malformed = platform::HTTPSocket::ProtocolError;
    using Case = FloodCase;
    const Case cases[] = {
        {"a body without end", ok + "\r\n<?xml", QByteArray(64 * 1024, 'x'), TooLarge},
        {"a body of a terabyte", ok + "Content-Length: 999999999999\r\n\r\n<?xml", QByteArray(64 * 1024, 'x'), TooLarge},
        {"chunks without end", ok + "Transfer-Encoding: chunked\r\n\r\n",
         ("4000\r\n" + QByteArray(0x4000, 'x') + "\r\n").repeated(4), TooLarge},
        {"a gzip body without end", ok + "Content-Encoding: gzip\r\n\r\n" + gzipStart, gzipMore, TooLarge},
        {"header lines without end", ok, headerLines, Malformed},
        {"one header line without end", ok + "X-Filler: ", QByteArray(64 * 1024, 'h'), Malformed},
        {"a status line without end", "HTTP/1.1 200 ", QByteArray(64 * 1024, 's'), Malformed},
        {"interim responses without end", {}, QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(2000), Malformed},
        {"trailers without end", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\n<?xml\r\n0\r\n", headerLines, Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopbackFloodServer server(c.head, c.unit);
        expectFloodEnds(server, server.url(), c.error);
    }
}

namespace {

// tinyproxy on a loopback port, set up by a configuration in a folder of its
// own, for as long as it lives and never longer than the test process. Like
// proxies as they are usually set up, it opens tunnels (CONNECT) only to the
// ports it is given.
class Tinyproxy {
public:
    static QString program()
    {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("tinyproxy"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                               : found;
    }

    explicit Tinyproxy(const QList<quint16>& tunnelPorts)
    {
        // Another program may take the port between our look and the start.
        for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
            port_ = closedPort();
            QByteArray configuration = "Port " + QByteArray::number(port_) + "\n"
                                       "Listen 127.0.0.1\n"
                                       "Allow 127.0.0.1\n"
                                       "Timeout 30\n"
                                       "MaxClients 8\n"
                                       "LogLevel Info\n";
            for (const quint16 port : tunnelPorts)
                configuration += "ConnectPort " + QByteArray::number(port) + "\n";
            QFile file(folder_.filePath(QStringLiteral("tinyproxy.conf")));
            if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size())
                return;
            file.close();
            process_ = std::make_unique<QProcess>();
            process_->setProcessChannelMode(QProcess::MergedChannels);
            process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            process_->start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), file.fileName()});
            waitFor([&] { return listening() || process_->state() == QProcess::NotRunning; }, 10000);
            if (!running())
                log_ += process_->readAll();
        }
    }
    ~Tinyproxy()
    {
        if (!process_)
            return;
        process_->terminate();
        if (!process_->waitForFinished(5000))
            process_->kill();
        process_->waitForFinished(5000);
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool running() const { return process_ && process_->state() == QProcess::Running && listening(); }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    // What it logged so far: one line for each request it was asked.
    QByteArray log()
    {
        if (process_)
            log_ += process_->readAll();
        return log_;
    }

private:
    bool listening() const
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        return probe.waitForConnected(200);
    }

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QByteArray log_;
};

} // namespace

TEST(HTTPSocket, TheProxyIsTheOneTheVariablesName)
{
    constexpr const char* Proxied = "the proxy";
    constexpr const char* Direct = "the server";
    struct Case {
        const char* what;
        QList<std::pair<const char*, QByteArray>> variables; // "P": the proxy's address
        const char* reached;
    };
    const Case cases[] = {
        {"none", {}, Direct},
        {"http_proxy", {{"http_proxy", "P"}}, Proxied},
        {"HTTP_PROXY", {{"HTTP_PROXY", "P"}}, Proxied},
        {"all_proxy", {{"all_proxy", "P"}}, Proxied},
        {"ALL_PROXY", {{"ALL_PROXY", "P"}}, Proxied},
        {"http_proxy before all_proxy", {{"http_proxy", "P"}, {"all_proxy", "http://127.0.0.1:1"}}, Proxied},
        {"https_proxy, which is for https", {{"https_proxy", "P"}}, Direct},
        {"no_proxy naming the host", {{"http_proxy", "P"}, {"no_proxy", "example.org,127.0.0.1"}}, Direct},
        {"NO_PROXY naming the host", {{"HTTP_PROXY", "P"}, {"NO_PROXY", "127.0.0.1"}}, Direct},
        {"no_proxy naming another host", {{"http_proxy", "P"}, {"no_proxy", "example.org"}}, Proxied},
        {"no_proxy with all_proxy", {{"all_proxy", "P"}, {"no_proxy", "127.0.0.1"}}, Direct},
        {"no_proxy of every host with all_proxy", {{"all_proxy", "P"}, {"no_proxy", "*"}}, Direct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server;
        server.respond(200, Direct);
        LoopbackHttpServer proxy; // answers as a proxy that forwards would
        proxy.respond(200, Proxied);
        QList<std::pair<const char*, QByteArray>> variables = c.variables;
        for (auto& [name, value] : variables) {
            if (value == "P")
                value = "http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
        }
        const ProxyEnvironment environment(variables);
        RecordingSocket socket;
        socket.Get(server.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(socket.pages[0].content, c.reached);
        if (c.reached == Proxied) {
            // The whole address, as a plain request: no tunnel.
            ASSERT_EQ(proxy.requests.size(), 1);
            EXPECT_EQ(proxy.requests[0], "GET " + server.url().toLatin1() + " HTTP/1.1");
            EXPECT_EQ(requestHeader(proxy.heads[0], "Host"), "127.0.0.1:" + QByteArray::number(server.serverPort()));
            EXPECT_EQ(requestHeader(proxy.heads[0], "User-Agent"), productAndVersion());
            EXPECT_TRUE(server.requests.isEmpty());
        } else {
            EXPECT_EQ(server.requests, QList<QByteArray>{"GET /updates/fsc.plist HTTP/1.1"});
            EXPECT_TRUE(proxy.requests.isEmpty());
        }
    }
}

TEST(HTTPSocket, AProxyWhereNothingListensIsARefusedConnectionForEitherScheme)
{
    const ProxyEnvironment environment({{"all_proxy", "http://127.0.0.1:" + QByteArray::number(closedPort())}});
    for (const QString& url : {QStringLiteral("http://updates.example/updates/fsc.plist"),
                               QStringLiteral("https://updates.example/updates/fsc.plist")}) {
        SCOPED_TRACE(url.toStdString());
        RecordingSocket socket;
        socket.Get(url);
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
        EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::ConnectionRefused});
    }
}

TEST(HTTPSocket, AProxyIsGivenTheCredentialsInItsAddress)
{
    LoopbackHttpServer proxy;
    proxy.respond(200, "<?xml version=\"1.0\"?>");
    const ProxyEnvironment environment(
        {{"http_proxy", "http://fennrow:s%3Acret@127.0.0.1:" + QByteArray::number(proxy.serverPort())}});
    RecordingSocket socket;
    socket.Get(QStringLiteral("http://updates.example/updates/fsc.plist"));
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }));
    ASSERT_EQ(proxy.heads.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(proxy.requests[0], "GET http://updates.example/updates/fsc.plist HTTP/1.1");
    EXPECT_EQ(requestHeader(proxy.heads[0], "Proxy-Authorization"), "Basic " + QByteArray("fennrow:s:cret").toBase64());
}

TEST(HTTPSocket, ARealProxyCarriesBothSchemes)
{
    if (Tinyproxy::program().isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed";
    const std::optional<Certificate> certificate = selfSignedCertificate();
    if (!certificate)
        GTEST_SKIP() << "no openssl tool or no TLS backend";
    const TrustedCertificate trusted(certificate->certificate);
    const QByteArray plainBody = "<?xml version=\"1.0\"?><plist>plain</plist>";
    const QByteArray secureBody = "<?xml version=\"1.0\"?><plist>secure</plist>";
    LoopbackHttpServer plain;
    plain.respond(200, plainBody);
    LoopbackHttpServer secure;
    secure.useTls(certificate->certificate, certificate->key);
    secure.respond(200, secureBody);
    Tinyproxy proxy({443, secure.serverPort()});
    ASSERT_TRUE(proxy.running()) << proxy.log().toStdString();
    // Where nothing listens: a proxy that must not be taken.
    const QByteArray nowhere = "http://127.0.0.1:" + QByteArray::number(closedPort());

    struct Case {
        const char* what;
        QList<std::pair<const char*, QByteArray>> variables;
        LoopbackHttpServer* server;
        QByteArray body;
        QByteArray asked; // the request as the proxy logs it
    };
    const Case cases[] = {
        {"http through http_proxy", {{"http_proxy", proxy.url()}, {"https_proxy", nowhere}}, &plain, plainBody,
         "GET " + plain.url().toLatin1() + " HTTP/1.1"},
        {"https through https_proxy", {{"http_proxy", nowhere}, {"https_proxy", proxy.url()}}, &secure, secureBody,
         "CONNECT 127.0.0.1:" + QByteArray::number(secure.serverPort()) + " HTTP/1.1"},
        {"https through HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}, &secure, secureBody,
         "CONNECT 127.0.0.1:" + QByteArray::number(secure.serverPort()) + " HTTP/1.1"},
        {"https through http_proxy alone", {{"http_proxy", proxy.url()}}, &secure, secureBody,
         "CONNECT 127.0.0.1:" + QByteArray::number(secure.serverPort()) + " HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProxyEnvironment environment(c.variables);
        const qsizetype logged = proxy.log().size();
        RecordingSocket socket;
        socket.Get(c.server->url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, 15000));
        ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString() << "\n"
                                          << proxy.log().mid(logged).toStdString();
        EXPECT_EQ(socket.pages[0].status, 200);
        EXPECT_EQ(socket.pages[0].content, c.body);
        EXPECT_EQ(c.server->requests.last(), "GET /updates/fsc.plist HTTP/1.1");
        EXPECT_TRUE(waitFor([&] { return proxy.log().mid(logged).contains(c.asked); }))
            << proxy.log().mid(logged).toStdString();
        socket.Close();
    }

    // Through the tunnel the certificate must name the host, which the
    // proxy's address (the certificate's) does not stand in for.
    const ProxyEnvironment environment({{"https_proxy", proxy.url()}});
    RecordingSocket socket;
    socket.Get(QStringLiteral("https://localhost:%1/updates/fsc.plist").arg(secure.serverPort()));
    ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, 15000));
    EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::SecureConnectionFailed})
        << socket.log.join(QLatin1Char(' ')).toStdString();
}

namespace {

// How many proxy look-up programs this process has started that still run.
int lookUpsRunning()
{
    int count = 0;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(nameEnd + 2).split(' ');
        if (line.contains("(fennrow-proxy-l") && rest.size() > 1 && rest[1] == self && rest[0] != "Z")
            ++count;
    }
    return count;
}

// An automatic proxy configuration that sends every address to `proxy`.
QByteArray proxyConfiguration(const LoopbackHttpServer& proxy)
{
    const QByteArray script = "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:"
                              + QByteArray::number(proxy.serverPort()) + "\"; }";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: "
           + QByteArray::number(script.size()) + "\r\nConnection: close\r\n\r\n" + script;
}

} // namespace

// The proxy may be named by a configuration fetched from the network, which
// the system's look-up waits for without a time limit. It runs aside: the
// event loop goes on, and the request ends at its time-out as it would at a
// hung server.
TEST(HTTPSocket, AnAutomaticProxyConfigurationHoldsUpNothing)
{
    LoopbackHttpServer server;
    server.respond(200, "the server");
    LoopbackHttpServer proxy; // answers as a proxy that forwards would
    proxy.respond(200, "the proxy");
    struct Case {
        const char* what;
        int delayMs; // of the configuration; -1: it never comes
        int timeoutMs;
        std::optional<QByteArray> page; // else TimedOut
    };
    const Case cases[] = {
        {"a configuration that comes late", 2500, 15000, QByteArray("the proxy")},
        {"a configuration that comes after the time-out", 2500, 1000, std::nullopt},
        {"a configuration that never comes", -1, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Its own thread answers, also when the event loop here is held up.
        LoopbackLateServer configuration(c.delayMs < 0 ? QByteArray() : proxyConfiguration(proxy),
                                         c.delayMs < 0 ? 24 * 3600 * 1000 : c.delayMs);
        const ProxyEnvironment environment({{"http_proxy", "pac+" + configuration.url(QStringLiteral("/proxy.pac")).toLatin1()}});
        const EventLoopProbe probe;
        QElapsedTimer clock;
        clock.start();
        RecordingSocket socket;
        socket.setTimeout(c.timeoutMs);
        socket.Get(server.url());
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, c.timeoutMs + 10000));
        const qint64 took = clock.elapsed();
        if (configuration.requests() == 0 && c.page)
            GTEST_SKIP() << "the system's proxy look-up fetches no configuration (libproxy1-plugin-webkit)";
        EXPECT_EQ(configuration.requests(), 1);
        if (c.page) {
            ASSERT_EQ(socket.pages.size(), 1) << socket.log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(socket.pages[0].content, *c.page);
        } else {
            EXPECT_EQ(socket.errors, QList<qint64>{platform::HTTPSocket::TimedOut})
                << socket.log.join(QLatin1Char(' ')).toStdString();
            EXPECT_LT(took, c.timeoutMs + boundMs(1000));
        }
        EXPECT_LT(probe.worstLatenessMs(), boundMs(1000)) << "the event loop went on";
        if (!c.page) {
            EXPECT_TRUE(waitFor([] { return lookUpsRunning() == 0; })) << "the look-up ended with its request";
        }
        EXPECT_LE(lookUpsRunning(), 1);
        EXPECT_TRUE(server.requests.isEmpty());
    }
}

// A look-up belongs to its request: a newer request, Close and the socket's
// end each end it, and at most one runs for a socket however often it asks.
TEST(HTTPSocket, AProxyLookUpEndsWithItsRequest)
{
    LoopbackHttpServer silent;
    silent.mode = LoopbackHttpServer::Mode::Hang;
    const ProxyEnvironment environment({{"http_proxy", "pac+" + silent.url(QStringLiteral("/proxy.pac")).toLatin1()}});
    const QString url = QStringLiteral("http://updates.example/updates/fsc.plist");

    auto socket = std::make_unique<RecordingSocket>();
    for (int i = 0; i < 5; ++i) {
        socket->Get(url);
        ASSERT_TRUE(waitFor([] { return lookUpsRunning() == 1; }));
    }
    ASSERT_TRUE(waitFor([&] { return socket->errors.size() == 4; }));
    EXPECT_EQ(socket->errors, QList<qint64>(4, platform::HTTPSocket::Closed));
    ASSERT_TRUE(waitFor([&] { return !silent.requests.isEmpty(); }))
        << "the system's proxy look-up fetches no configuration (libproxy1-plugin-webkit)";
    EXPECT_EQ(lookUpsRunning(), 1);

    socket->Close();
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_TRUE(waitFor([] { return lookUpsRunning() == 0; }));
    EXPECT_TRUE(waitFor([&] { return silent.open == 0; })) << "its connection went with it";
    ASSERT_TRUE(waitFor([&] { return socket->errors.size() == 5; }));
    EXPECT_EQ(socket->errors.last(), platform::HTTPSocket::Closed);

    socket->Get(url);
    ASSERT_TRUE(waitFor([] { return lookUpsRunning() == 1; }));
    socket.reset();
    EXPECT_TRUE(waitFor([] { return lookUpsRunning() == 0; }));
}

// For an https address an HTTP proxy is asked for a tunnel. Its answer is
// read through the limits of a response, whatever it sends.
TEST(HTTPSocket, AProxysAnswerToATunnelIsReadWithinTheLimits)
{
    const QByteArray established = "HTTP/1.1 200 Connection established\r\n";
    const QByteArray headerLines = QByteArray("X-Filler: " + QByteArray(100, 'h') + "\r\n").repeated(600);
    constexpr qint64 Malformed = platform::HTTPSocket::ProtocolError;
    using Case = FloodCase;
    const Case cases[] = {
        {"header lines without end", established, headerLines, Malformed},
        {"one header line without end", established + "X-Filler: ", QByteArray(64 * 1024, 'h'), Malformed},
        {"a status line without end", "HTTP/1.1 200 ", QByteArray(64 * 1024, 's'), Malformed},
        {"interim answers without end", {}, QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(2000), Malformed},
        {"bytes of its own after the answer", established + "\r\n", QByteArray(64 * 1024, 'x'), Malformed},
        {"a refusal with a body without end", "HTTP/1.1 403 Forbidden\r\n\r\n", QByteArray(64 * 1024, 'x'),
         platform::HTTPSocket::UnknownError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopbackFloodServer proxy(c.head, c.unit);
        const ProxyEnvironment environment({{"https_proxy", "http://127.0.0.1:" + QByteArray::number(QUrl(proxy.url()).port())}});
        expectFloodEnds(proxy, QStringLiteral("https://updates.example/updates/fsc.plist"), c.error);
    }
}

// A proxy that grants no tunnel ends the request with the reason it gives;
// one that asks for credentials, with a code of its own.
TEST(HTTPSocket, AProxyThatGrantsNoTunnelEndsTheRequest)
{
    using Mode = LoopbackHttpServer::Mode;
    struct Case {
        const char* what;
        Mode mode;
        QByteArray answer;
        int timeoutMs;
        qint64 error;
    };
    const Case cases[] = {
        {"credentials asked for", Mode::Raw,
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
         "Content-Length: 0\r\n\r\n",
         5000, platform::HTTPSocket::ProxyAuthenticationRequired},
        {"the host unknown", Mode::Raw, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 5000,
         platform::HTTPSocket::HostNotFound},
        {"the host unreachable", Mode::Raw, "HTTP/1.0 503 Service Unavailable\r\n\r\n", 5000,
         platform::HTTPSocket::ConnectionRefused},
        {"forbidden", Mode::Raw, "HTTP/1.1 403 Forbidden\r\n\r\n", 5000, platform::HTTPSocket::UnknownError},
        {"closed in the middle of its answer", Mode::Raw, "HTTP/1.1 200 Connection established\r\nX-Half", 5000,
         platform::HTTPSocket::ConnectionLost},
        {"closed without an answer", Mode::Drop, {}, 5000, platform::HTTPSocket::ConnectionLost},
        {"an answer that never ends", Mode::Trickle, "HTTP/1.1 200 Connection established\r\n", 1000,
         platform::HTTPSocket::TimedOut},
        {"no answer", Mode::Hang, {}, 1000, platform::HTTPSocket::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer proxy;
        proxy.mode = c.mode;
        proxy.body = c.answer;
        const ProxyEnvironment environment(
            {{"https_proxy", "http://fennrow:s%3Acret@127.0.0.1:" + QByteArray::number(proxy.serverPort())}});
        const EventLoopProbe probe;
        QElapsedTimer clock;
        clock.start();
        RecordingSocket socket;
        socket.setTimeout(c.timeoutMs);
        socket.Get(QStringLiteral("https://updates.example:8443/updates/fsc.plist"));
        ASSERT_TRUE(waitFor([&] { return socket.events() > 0; }, c.timeoutMs + 5000));
        EXPECT_EQ(socket.errors, QList<qint64>{c.error}) << socket.log.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(clock.elapsed(), c.timeoutMs + boundMs(1000));
        EXPECT_LT(probe.worstLatenessMs(), 1000);
        ASSERT_EQ(proxy.requests, QList<QByteArray>{"CONNECT updates.example:8443 HTTP/1.1"});
        EXPECT_EQ(requestHeader(proxy.heads[0], "Host"), "updates.example:8443");
        EXPECT_EQ(requestHeader(proxy.heads[0], "Proxy-Authorization"), "Basic " + QByteArray("fennrow:s:cret").toBase64());
        EXPECT_EQ(requestHeader(proxy.heads[0], "User-Agent"), productAndVersion());
        EXPECT_TRUE(waitFor([&] { return proxy.open == 0; })) << "the connection is closed";
    }
}

// no_proxy is read one way whichever variable names the proxy: the system's
// own reading (where letter case counts and ".name" leaves out the name
// itself) does not decide.
TEST(HTTPSocket, NoProxyMeansTheSameWithEveryProxyVariable)
{
    struct Entry {
        const char* noProxy;
        const char* address; // "S": the scheme of the variable
        bool direct;
    };
    const Entry entries[] = {
        {"*", "S://updates.example/", true},
        {"localhost", "S://localhost/", true},
        {"LOCALHOST", "S://localhost/", true},
        {"localhost", "S://LocalHost/", true},
        {".localhost", "S://localhost/", true},
        {"*.localhost", "S://localhost/", true},
        {".example", "S://sub.example/", true},
        {"example", "S://sub.example/", true},
        {"*.example", "S://a.sub.example/", true},
        {".Example.", "S://sub.example./", true},
        {"example", "S://notexample/", false},
        {".example", "S://example.org/", false},
        {"other.example", "S://localhost/", false},
        {"127.0.0.1", "S://127.0.0.1:8080/", true},
        {"127.0.0.0/8", "S://127.1.2.3/", true},
        {"10.0.0.0/8", "S://127.0.0.1/", false},
        {"::1", "S://[::1]/", true},
        {"[::1]", "S://[::1]/", true},
        {"[::1]:8080", "S://[::1]:8080/", true},
        {"localhost:8080", "S://localhost:8080/", true},
        {"localhost:8080", "S://localhost:9090/", false},
        {"localhost:8080", "S://localhost/", false},
        {" other.example , localhost ", "S://localhost/", true},
        {"other.example localhost", "S://localhost/", true},
        {",,", "S://localhost/", false},
        {"", "S://localhost/", false},
    };
    struct Variable {
        const char* name;
        const char* scheme;
    };
    const Variable variables[] = {{"http_proxy", "http"},  {"HTTP_PROXY", "http"}, {"https_proxy", "https"},
                                  {"HTTPS_PROXY", "https"}, {"all_proxy", "http"}, {"all_proxy", "https"},
                                  {"ALL_PROXY", "https"}};
    for (const Variable& variable : variables) {
        for (const char* list : {"no_proxy", "NO_PROXY"}) {
            for (const Entry& entry : entries) {
                const QUrl address(QString::fromLatin1(entry.address).replace(QLatin1Char('S'), QLatin1String(variable.scheme)));
                SCOPED_TRACE(std::string(variable.name) + " " + list + "=\"" + entry.noProxy + "\" " + address.toString().toStdString());
                const ProxyEnvironment environment({{variable.name, "http://proxy.example:3128"}, {list, entry.noProxy}});
                const QNetworkProxy proxy = platform::proxyFor(address);
                if (entry.direct) {
                    EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
                } else {
                    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
                    EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.example"));
                    EXPECT_EQ(proxy.port(), 3128);
                }
            }
        }
    }
}

// The same through a socket: the connection goes to the host, not the proxy.
TEST(HTTPSocket, AHostThatNoProxyNamesIsReachedDirectly)
{
    const char* const variables[] = {"http_proxy", "https_proxy", "all_proxy"};
    for (const char* variable : variables) {
        for (const QByteArray noProxy : {".localhost", "LOCALHOST"}) {
            SCOPED_TRACE(std::string(variable) + " with no_proxy " + noProxy.toStdString());
            LoopbackHttpServer server;
            server.respond(200, "the server");
            LoopbackHttpServer proxy;
            proxy.respond(200, "the proxy");
            const ProxyEnvironment environment(
                {{variable, "http://127.0.0.1:" + QByteArray::number(proxy.serverPort())}, {"no_proxy", noProxy}});
            const bool secure = std::string_view(variable) == "https_proxy";
            RecordingSocket socket;
            socket.setTimeout(5000);
            socket.Get(QStringLiteral("%1://localhost:%2/updates/fsc.plist")
                           .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                           .arg(server.serverPort()));
            // A plain server cannot answer TLS: its connection is enough.
            ASSERT_TRUE(waitFor([&] { return server.accepted > 0 || proxy.accepted > 0; }));
            EXPECT_EQ(server.accepted, 1);
            EXPECT_EQ(proxy.accepted, 0);
            socket.Close();
        }
    }
}
