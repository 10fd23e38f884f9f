/*
 * Exercises MacPADVersionCheckSocket in two ways: some tests feed bodies straight into
 * Event_PageReceived or Event_Error, and others run CheckVersion against loopback HTTP servers
 * that answer, hang, cut, compress or flood. Each test attaches a Receiver to the socket's
 * Finished callback and checks the list of result codes it recorded, along with ErrorMessage and
 * the values read from the file. The codes seen are 0 for no new version, 1 for a missing
 * argument, 2 for a socket error, 3 for a 404 or a body that is not XML, 4 for a missing version
 * marker and 5 for a newer version. Network results arrive only through the event loop, so those
 * tests poll with waitFor.
 */
#include "update/MacPADVersionCheckSocket.h"

#include "support/LoopbackHttpServer.h"
#include "support/ProxyEnvironment.h"
#include "support/TimeBound.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A version description file as the update host serves it.
QByteArray plist(const QByteArray& entries)
{
    // Wraps key/value text in an XML declaration and a plist dict, so entries build a body the
    // parser accepts; plist("") is a valid document with no keys at all.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n"
           + entries + "</dict>\n</plist>\n";
}

QByteArray entry(const QByteArray& key, const QByteArray& value)
{
    // Nothing is escaped, so a case that puts entities or markup into a value gets them into the
    // body exactly as written.
    return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

QByteArray arrayEntry(const QByteArray& key, const QList<QByteArray>& values)
{
    // Writes the key followed by an array of strings, the form from which the download address is
    // read.
    QByteArray result = "\t<key>" + key + "</key>\n\t<array>\n";
    for (const QByteArray& value : values)
        result += "\t\t<string>" + value + "</string>\n";
    return result + "\t</array>\n";
}

// Holds every key the socket reads, with two download addresses of which the tests expect only the
// first; 27.1.0 is newer than the 26.0.0 most tests run with.
const QByteArray fullFile = plist(entry("productVersion", "27.1.0")
                                  + entry("productReleaseNotesDE", "Neue Gr\xC3\xB6\xC3\x9F" "en")
                                  + entry("productReleaseNotesEN", "New sizes")
                                  + entry("productPageURL", "https://tamrix.example/apps/fsc/")
                                  + arrayEntry("productDownloadURL", {"https://tamrix.example/fsc.pkg", "https://mirror.example/fsc.pkg"}));

// Letters that do not compress much, the same every time.
QByteArray noise(int size)
{
    QByteArray result(size, Qt::Uninitialized);
    // A fixed seed gives identical output on every run, so compressed sizes and the point where a
    // cut body ends stay the same.
    quint32 state = 12345;
    for (char& c : result) {
        state = state * 1103515245 + 12345;
        // Takes the bits from 16 upward, modulo 26, to pick one lowercase letter.
        c = char('a' + (state >> 16) % 26);
    }
    return result;
}

// Records what reaches the receiver of Finished.
struct Receiver {
    explicit Receiver(MacPADVersionCheckSocket& socket)
    {
        // Replaces whatever Finished held before; the lambda captures this, so the Receiver must
        // keep its address for as long as the socket may call it.
        socket.Finished = [this](MacPADVersionCheckSocket& sender, qint64 code) {
            senders << &sender;
            codes << code;
            // then runs after the code is recorded, so a handler that starts the next check
            // already sees its own code in codes.
            if (then)
                then(sender, code);
        };
    }
    QList<MacPADVersionCheckSocket*> senders;
    QList<qint64> codes;
    std::function<void(MacPADVersionCheckSocket&, qint64)> then;
};

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    // Runs the event loop until the condition holds or ms pass, returning false on timeout, which
    // callers turn into ASSERT failures.
    return QTest::qWaitFor(condition, ms);
}

// Starts a check that the server answers only after a while; returns once
// the server has the request.
bool startSlowCheck(MacPADVersionCheckSocket& socket, LoopbackHttpServer& server)
{
    // The third argument holds the answer back for 300 ms, long enough to call Event_Error or a
    // second CheckVersion while the request is still open.
    server.respond(200, fullFile, 300);
    // Counting from the current size lets the helper be used again on a server that already logged
    // earlier requests.
    const qsizetype before = server.requests.size();
    socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
    return waitFor([&] { return server.requests.size() > before; });
}

} // namespace

TEST(VersionCheck, AnEmptyArgumentEndsTheCheckBeforeCheckVersionReturns)
{
    LoopbackHttpServer server;
    server.respond(200, fullFile);
    struct Case {
        QString url;
        QString version;
        const char* message;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("26.0.0"), "URL was not given"},
        {QString(), QString(), "URL was not given"},
        {server.url(), QString(), "Current version was not given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MacPADVersionCheckSocket socket;
        Receiver receiver(socket);
        socket.CheckVersion(c.url, c.version);
        // The code is already recorded when CheckVersion returns, without any event loop run in
        // between.
        EXPECT_EQ(receiver.codes, QList<qint64>{1});
        EXPECT_EQ(socket.ErrorMessage(), c.message);
        EXPECT_FALSE(socket.IsConnected());
    }
    // Gives any connection attempt time to reach the server before accepted is checked.
    QTest::qWait(100);
    EXPECT_EQ(server.accepted, 0) << "no request is made";
}

TEST(VersionCheck, CheckVersionClearsWhatTheFileGaveButKeepsTheAddressesAndTheVerdict)
{
    MacPADVersionCheckSocket socket;
    // The fields are set directly so the test can see which of them CheckVersion resets.
    socket.pNewVersion = "9";
    socket.pReleaseNotes = "de";
    socket.pReleaseNotesEN = "en";
    socket.pErrorMessage = QStringLiteral("New version found");
    socket.pProductPageURL = "https://tamrix.example/apps/fsc/";
    socket.pDownloadURL = "https://tamrix.example/fsc.pkg";
    socket.NewVersionAvailable = true;

    // The empty URL ends the check with code 1 before any request, so only the reset of fields is
    // observed.
    socket.CheckVersion(QString(), QStringLiteral("1.0B2"));
    // The running version is stored in lower case: "1.0B2" becomes "1.0b2".
    EXPECT_EQ(socket.pCurrentVersion, "1.0b2");
    EXPECT_TRUE(socket.NewVersion().isEmpty());
    EXPECT_TRUE(socket.ReleaseNotes().isEmpty());
    EXPECT_TRUE(socket.ReleaseNotesEN().isEmpty());
    EXPECT_EQ(socket.ErrorMessage(), "URL was not given");
    // The addresses and the verdict survive; only a file that is read later replaces them.
    EXPECT_EQ(socket.ProductPageURL(), "https://tamrix.example/apps/fsc/");
    EXPECT_EQ(socket.DownloadURL(), "https://tamrix.example/fsc.pkg");
    EXPECT_TRUE(socket.NewVersionAvailable);
}

TEST(VersionCheck, ReadsTheVersionDescriptionFile)
{
    struct Case {
        const char* name;
        qint64 status;
        QByteArray body;
        QByteArray running;
        qint64 code;
        const char* message;
        QByteArray version;
        // The trailing fields default to empty, so shorter cases expect no notes, page or download
        // address.
        QByteArray notesDE = {};
        QByteArray notesEN = {};
        QByteArray page = {};
        QByteArray download = {};
    };
    const QByteArray versionOnly = plist(entry("productVersion", "27.0"));
    // Only status 404 is rejected; 500 with a valid file is read as usual. Parsing starts at the
    // XML declaration, so the markers before it are skipped and 1.0 is compared with 26.0.0. The
    // version is the first string after the productVersion key even when it belongs to a later
    // key, as 30.1 shows, and a download address counts only inside an array.
    const Case cases[] = {
        {"a newer version with every value", 200, fullFile, "26.0.0", 5, "New version found", "27.1.0",
         "Neue Gr\xC3\xB6\xC3\x9F" "en", "New sizes", "https://tamrix.example/apps/fsc/", "https://tamrix.example/fsc.pkg"},
        {"the same version", 200, fullFile, "27.1.0", 0, "No new version", "27.1.0",
         "Neue Gr\xC3\xB6\xC3\x9F" "en", "New sizes", "https://tamrix.example/apps/fsc/", "https://tamrix.example/fsc.pkg"},
        {"404 whatever the body", 404, fullFile, "26.0.0", 3, "404 error returned from server", ""},
        {"500 read like a success", 500, fullFile, "26.0.0", 5, "New version found", "27.1.0",
         "Neue Gr\xC3\xB6\xC3\x9F" "en", "New sizes", "https://tamrix.example/apps/fsc/", "https://tamrix.example/fsc.pkg"},
        {"an empty body", 200, "", "26.0.0", 3, "File was not valid XML", ""},
        {"an error page", 500, "<html><body>Internal error</body></html>", "26.0.0", 3, "File was not valid XML", ""},
        {"a byte-order mark and blank lines first", 200, "\xEF\xBB\xBF\n\n" + versionOnly, "26.0.0", 5,
         "New version found", "27.0"},
        {"markers before the document do not count", 200,
         "<key>productVersion</key><string>99</string>\n" + plist(entry("productVersion", "1.0")), "26.0.0", 0,
         "No new version", "1.0"},
        {"no productVersion key", 200, plist(entry("productPageURL", "x")), "26.0.0", 4,
         "productVersion tag was not found", ""},
        {"no string after the key", 200, plist("<key>productVersion</key><integer>27</integer>"), "26.0.0", 4,
         "string key after productVersion tag was not found", ""},
        {"no closing tag after the string", 200, "<?xml?><key>productVersion</key><string>27.0", "26.0.0", 4,
         "The closing tag for the version string was not found", ""},
        {"the first string after the key, also of a later key", 200,
         plist("<key>productVersion</key><real>27</real>" + entry("productPageURL", "30.1")), "26.0.0", 5,
         "New version found", "30.1", "", "", "30.1"},
        {"the first productVersion counts", 200,
         plist(entry("productVersion", "25") + entry("productVersion", "99")), "26.0.0", 0, "No new version", "25"},
        {"the offered version in lower case", 200, plist(entry("productVersion", "1.2B3")), "1.2b2", 5,
         "New version found", "1.2b3"},
        {"an empty version is compared", 200, plist(entry("productVersion", "")), "26.0.0", 0, "No new version", ""},
        {"an empty version against an empty running one", 200, plist(entry("productVersion", "")), "", 0,
         "No new version", ""},
        {"only the version", 200, versionOnly, "26.0.0", 5, "New version found", "27.0"},
        {"a download address outside an array", 200,
         plist(entry("productVersion", "27") + entry("productDownloadURL", "https://tamrix.example/fsc.pkg")),
         "26.0.0", 5, "New version found", "27"},
        {"a download array that ends before any string", 200,
         plist(entry("productVersion", "27") + "<key>productDownloadURL</key><array></array>"
               + entry("productPageURL", "https://tamrix.example/apps/fsc/")),
         "26.0.0", 5, "New version found", "27", "", "", "https://tamrix.example/apps/fsc/", ""},
        {"a download array after another key's array", 200,
         plist(entry("productVersion", "27") + arrayEntry("productMirrors", {"https://mirror.example/"})
               + arrayEntry("productDownloadURL", {"https://tamrix.example/fsc.pkg"})),
         "26.0.0", 5, "New version found", "27", "", "", "", "https://tamrix.example/fsc.pkg"},
        {"a plain download string before a later key's array", 200,
         plist(entry("productVersion", "27") + entry("productDownloadURL", "https://tamrix.example/fsc.pkg")
               + arrayEntry("productMirrors", {"https://mirror.example/"})),
         "26.0.0", 5, "New version found", "27", "", "", "", "https://tamrix.example/fsc.pkg"},
        {"values keep their letter case", 200,
         plist(entry("productVersion", "27") + entry("productReleaseNotesEN", "Faster PNG")), "26.0.0", 5,
         "New version found", "27", "", "Faster PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacPADVersionCheckSocket socket;
        Receiver receiver(socket);
        socket.pCurrentVersion = c.running;
        // Calls the page handler directly with a fixed URL and no headers, so no network is
        // involved and the result is recorded synchronously.
        socket.Event_PageReceived(QStringLiteral("https://updates.tamrix.example/updates/fsc.plist"), c.status, {},
                                  c.body);
        EXPECT_EQ(receiver.codes, QList<qint64>{c.code});
        EXPECT_EQ(socket.ErrorMessage(), c.message);
        EXPECT_EQ(socket.NewVersion(), c.version);
        EXPECT_EQ(socket.ReleaseNotes(), c.notesDE);
        EXPECT_EQ(socket.ReleaseNotesEN(), c.notesEN);
        EXPECT_EQ(socket.ProductPageURL(), c.page);
        EXPECT_EQ(socket.DownloadURL(), c.download);
        // The verdict is set exactly when the code is 5.
        EXPECT_EQ(socket.NewVersionAvailable, c.code == 5);
    }
}

TEST(VersionCheck, TranslatesThreeEntitiesOnceInAFixedOrder)
{
    struct Case {
        QByteArray text;
        QByteArray translated;
    };
    // Only lt, gt and amp are translated, each once: "&amp;lt;" gives "&lt;" and not "<", so amp
    // is replaced after lt; other entities and upper-case or unterminated ones stay as written.
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;b&gt;", "<b>"},
        {"a &amp; b", "a & b"},
        {"&amp;amp;", "&amp;"},
        {"&quot;x&quot; &#60; &apos;", "&quot;x&quot; &#60; &apos;"},
        {"&LT; &lt &", "&LT; &lt &"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacPADVersionCheckSocket::translateEntities(c.text), c.translated) << c.text.constData();

    MacPADVersionCheckSocket socket;
    socket.pCurrentVersion = "26.0.0";
    socket.Event_PageReceived({}, 200, {},
                              plist(entry("productVersion", "27&amp;lt;B&gt;")
                                    + entry("productReleaseNotesEN", "&lt;b&gt;Bold&lt;/b&gt; &amp;lt; &quot;")
                                    + entry("productReleaseNotesDE", "<![CDATA[Text]]>")));
    // The version is translated and then lower-cased: "27&amp;lt;B&gt;" becomes "27&lt;B>" and
    // then "27&lt;b>".
    EXPECT_EQ(socket.NewVersion(), "27&lt;b>");
    // Release notes are translated too, but they keep their letter case.
    EXPECT_EQ(socket.ReleaseNotesEN(), "<b>Bold</b> &lt; &quot;");
    EXPECT_EQ(socket.ReleaseNotes(), "") << "the value ends at the '<' that opens the section";
}

TEST(VersionCheck, SocketErrorsEndTheCheckExceptClosed)
{
    // Closed (102) is ignored entirely: the request under way goes on and brings the result.
    LoopbackHttpServer server;
    MacPADVersionCheckSocket socket;
    Receiver receiver(socket);
    ASSERT_TRUE(startSlowCheck(socket, server));
    // A marker value that shows Closed leaves ErrorMessage untouched.
    socket.pErrorMessage = QStringLiteral("before");
    socket.Event_Error(platform::HTTPSocket::Closed);
    EXPECT_TRUE(receiver.codes.isEmpty());
    EXPECT_EQ(socket.ErrorMessage(), "before");
    EXPECT_TRUE(socket.IsConnected());
    ASSERT_TRUE(waitFor([&] { return !receiver.codes.isEmpty(); }));
    // The held-back answer still arrives and is read as a newer version.
    EXPECT_EQ(receiver.codes, QList<qint64>{5});

    // Any other code ends the check and its request.
    ASSERT_TRUE(startSlowCheck(socket, server));
    // Any code other than Closed, here 103, gives result 2 with the number in the message.
    socket.Event_Error(103);
    EXPECT_EQ(receiver.codes, (QList<qint64>{5, 2}));
    EXPECT_EQ(socket.ErrorMessage(), "Socket error 103");
    EXPECT_FALSE(socket.IsConnected());
    // 500 ms is longer than the 300 ms delay, so a late answer to the ended request would appear
    // as a third code.
    QTest::qWait(500);
    EXPECT_EQ(receiver.codes, (QList<qint64>{5, 2})) << "the ended request brings nothing";
    // The sender passed to Finished is the socket itself for both results.
    EXPECT_EQ(receiver.senders, (QList<MacPADVersionCheckSocket*>{&socket, &socket}));
}

TEST(VersionCheck, OverTheNetwork)
{
    LoopbackHttpServer server;
    LoopbackHttpServer hung;
    // Each server covers one failure; the case table below pairs it with the socket error the
    // check must report.
    hung.mode = LoopbackHttpServer::Mode::Hang;
    LoopbackHttpServer endless;
    endless.respond(200, fullFile);
    endless.mode = LoopbackHttpServer::Mode::Endless;
    LoopbackHttpServer cut;
    cut.respond(200, fullFile);
    cut.mode = LoopbackHttpServer::Mode::Cut;
    // Compressed, the whole length announced, half of it sent: cut after
    // the version, and cut before it.
    LoopbackHttpServer gzipCutLate;
    // noise keeps the compressed stream long, so the cut falls inside the comment; both cases
    // still end with ConnectionLost, so a partly received body is not parsed even when the version
    // was already inside it.
    gzipCutLate.respond(200, LoopbackHttpServer::gzip(plist(entry("productVersion", "27.1.0") + "<!--" + noise(8000) + "-->")));
    LoopbackHttpServer gzipCutEarly;
    gzipCutEarly.respond(200, LoopbackHttpServer::gzip(plist("<!--" + noise(8000) + "-->" + entry("productVersion", "27.1.0"))));
    for (LoopbackHttpServer* gzipped : {&gzipCutLate, &gzipCutEarly}) {
        gzipped->mode = LoopbackHttpServer::Mode::Cut;
        gzipped->extraHeaders = {"Content-Encoding: gzip"};
    }
    LoopbackHttpServer bareDeflate;
    // Deflate data without a zlib wrapper is still decoded, and the case expects a newer version.
    bareDeflate.respond(200, LoopbackHttpServer::rawDeflate(fullFile));
    bareDeflate.extraHeaders = {"Content-Encoding: deflate"};
    LoopbackHttpServer redirectingNowhere;
    redirectingNowhere.respond(302, fullFile);
    // A redirect with an empty Location header is expected to end as ProtocolError.
    redirectingNowhere.extraHeaders = {"Location:"};
    QTcpServer refusing;
    // Port 0 lets the system pick a free port; closing the listener right away leaves an address
    // that refuses connections.
    refusing.listen(QHostAddress::LocalHost, 0);
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/updates/fsc.plist").arg(refusing.serverPort());
    refusing.close();

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString url;
        qint64 code;
        QString message;
    };
    const Case cases[] = {
        {"a newer version", 200, fullFile, server.url(), 5, "New version found"},
        {"not newer", 200, plist(entry("productVersion", "26.0.0")), server.url(), 0, "No new version"},
        {"404", 404, fullFile, server.url(), 3, "404 error returned from server"},
        {"500 with a valid file", 500, fullFile, server.url(), 5, "New version found"},
        {"407 with a valid file", 407, fullFile, server.url(), 5, "New version found"},
        {"401 with a valid file", 401, fullFile, server.url(), 5, "New version found"},
        {"an endless body", 200, "", endless.url(), 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::BodyTooLarge)},
        {"a body broken off", 200, "", cut.url(), 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ConnectionLost)},
        {"a gzip body broken off after the version", 200, "", gzipCutLate.url(), 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ConnectionLost)},
        {"a gzip body broken off before the version", 200, "", gzipCutEarly.url(), 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ConnectionLost)},
        {"a bare deflate body", 200, "", bareDeflate.url(), 5, "New version found"},
        {"a redirect without an address", 200, "", redirectingNowhere.url(), 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ProtocolError)},
        {"an empty body", 200, "", server.url(), 3, "File was not valid XML"},
        {"a byte-order mark", 200, "\xEF\xBB\xBF" + fullFile, server.url(), 5, "New version found"},
        {"no xml declaration", 200, "<plist><key>productVersion</key><string>99</string></plist>", server.url(), 3,
         "File was not valid XML"},
        {"a hung server", 200, "", hung.url(), 2, QStringLiteral("Socket error %1").arg(platform::HTTPSocket::TimedOut)},
        {"a closed port", 200, "", refusedUrl, 2,
         QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ConnectionRefused)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only server takes the case's status and body; the other servers keep what was set above,
        // which is why their cases give an empty body.
        server.respond(c.status, c.body);
        MacPADVersionCheckSocket socket;
        // Time for the proxy look-up and an answer, not much more.
        socket.setTimeout(c.url == endless.url() ? 10000 : 1000);
        Receiver receiver(socket);
        socket.CheckVersion(c.url, QStringLiteral("26.0.0"));
        // A network check never reports its result within CheckVersion itself.
        EXPECT_TRUE(receiver.codes.isEmpty());
        ASSERT_TRUE(waitFor([&] { return !receiver.codes.isEmpty(); }));
        EXPECT_EQ(receiver.codes, QList<qint64>{c.code});
        EXPECT_EQ(socket.ErrorMessage(), c.message);
    }
    // The first logged request line shows a GET of the URL's path over HTTP/1.1.
    EXPECT_EQ(server.requests.first(), "GET /updates/fsc.plist HTTP/1.1");
}

TEST(VersionCheck, AFloodingServerHoldsUpNothing)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray unit; // sent again and again after the head
        qint64 error;
    };
    const Case cases[] = {
        {"a body without end", ok + "\r\n" + plist(""), QByteArray(64 * 1024, 'x'), platform::HTTPSocket::BodyTooLarge},
        {"a body of a terabyte", ok + "Content-Length: 999999999999\r\n\r\n" + plist(""), QByteArray(64 * 1024, 'x'),
         platform::HTTPSocket::BodyTooLarge},
        {"header lines without end", ok, QByteArray("X-Filler: " + QByteArray(100, 'h') + "\r\n").repeated(600),
         platform::HTTPSocket::ProtocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackFloodServer server(c.head, c.unit);
        // Created before the check so that it measures how late the event loop ran and how much
        // memory grew while the flood went on.
        const EventLoopProbe probe;
        MacPADVersionCheckSocket socket;
        socket.setTimeout(5000);
        Receiver receiver(socket);
        socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
        ASSERT_TRUE(waitFor([&] { return !receiver.codes.isEmpty(); }, 10000));
        // The short wait would catch a second result arriving after the first.
        QTest::qWait(200); // and a moment after
        EXPECT_EQ(receiver.codes, QList<qint64>{2});
        EXPECT_EQ(socket.ErrorMessage(), QStringLiteral("Socket error %1").arg(c.error));
        // The event loop may fall behind by under 1 s and memory may grow by under 16 MiB during
        // the flood.
        EXPECT_LT(probe.worstLatenessMs(), 1000);
        EXPECT_LT(probe.memoryGrowth(), 16 * 1024 * 1024);
    }
}

TEST(VersionCheck, EveryResultClosesTheConnectionAlsoWithoutAReceiver)
{
    LoopbackHttpServer server;
    server.respond(200, fullFile);
    // No Receiver is attached, so Finished stays unset for both checks.
    MacPADVersionCheckSocket socket;
    socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
    // Waiting on ErrorMessage works because it stays empty until a result arrives; the second
    // check reaching the 404 message shows that CheckVersion clears the earlier one.
    ASSERT_TRUE(waitFor([&] { return !socket.ErrorMessage().isEmpty(); }));
    EXPECT_EQ(socket.ErrorMessage(), "New version found");
    EXPECT_TRUE(socket.NewVersionAvailable);
    // open counts connections still open on the server; zero shows the socket closed its
    // connection after the result.
    EXPECT_TRUE(waitFor([&] { return server.open == 0; }));

    server.respond(404, "");
    socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
    ASSERT_TRUE(waitFor([&] { return !socket.ErrorMessage().isEmpty(); }));
    EXPECT_EQ(socket.ErrorMessage(), "404 error returned from server");
    EXPECT_TRUE(waitFor([&] { return server.open == 0; }));
}

TEST(VersionCheck, AFailedCheckLeavesTheLastAddressesAndVerdict)
{
    LoopbackHttpServer server;
    MacPADVersionCheckSocket socket;
    Receiver receiver(socket);
    // Starts one check and returns the newest code, waiting until the receiver has one more entry
    // than before.
    const auto check = [&](int status, const QByteArray& body) {
        server.respond(status, body);
        const qsizetype before = receiver.codes.size();
        socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
        EXPECT_TRUE(waitFor([&] { return receiver.codes.size() > before; }));
        return receiver.codes.last();
    };

    ASSERT_EQ(check(200, fullFile), 5);
    // "no document" ends with 3 and an empty plist with 4; both clear the version and notes but
    // leave the addresses and verdict from the last successful check.
    for (const auto& [status, body] : {std::pair{200, QByteArray("no document")}, std::pair{200, plist("")}}) {
        EXPECT_NE(check(status, body), 5);
        EXPECT_TRUE(socket.NewVersion().isEmpty());
        EXPECT_TRUE(socket.ReleaseNotes().isEmpty());
        EXPECT_TRUE(socket.ReleaseNotesEN().isEmpty());
        EXPECT_EQ(socket.DownloadURL(), "https://tamrix.example/fsc.pkg");
        EXPECT_EQ(socket.ProductPageURL(), "https://tamrix.example/apps/fsc/");
        EXPECT_TRUE(socket.NewVersionAvailable);
    }

    // A file without the optional keys empties them.
    ASSERT_EQ(check(200, plist(entry("productVersion", "26.0.0"))), 0);
    // A file that is read successfully replaces the addresses, here with empty values.
    EXPECT_TRUE(socket.DownloadURL().isEmpty());
    EXPECT_TRUE(socket.ProductPageURL().isEmpty());
    EXPECT_FALSE(socket.NewVersionAvailable);
}

TEST(VersionCheck, ASecondCheckReplacesTheOneUnderWay)
{
    LoopbackHttpServer server;
    MacPADVersionCheckSocket socket;
    Receiver receiver(socket);
    // The first check's answer is held back 300 ms, so the next CheckVersion starts while it is
    // open.
    ASSERT_TRUE(startSlowCheck(socket, server));
    socket.pNewVersion = "stale";
    socket.CheckVersion(server.url(), QStringLiteral("27.5"));
    EXPECT_TRUE(socket.NewVersion().isEmpty());
    EXPECT_EQ(socket.pCurrentVersion, "27.5");

    ASSERT_TRUE(waitFor([&] { return !receiver.codes.isEmpty(); }));
    QTest::qWait(500);
    // 27.1.0 judged against 27.5 gives 0, and a single code means the answer to the first request
    // is dropped.
    EXPECT_EQ(receiver.codes, QList<qint64>{0}) << "one result, judged against the second running version";
    // Both requests reached the server, the first one before it was replaced.
    EXPECT_EQ(server.requests.size(), 2);
}

TEST(VersionCheck, AReceiverMayStartTheNextCheck)
{
    LoopbackHttpServer server;
    server.respond(200, fullFile);
    MacPADVersionCheckSocket socket;
    Receiver receiver(socket);
    receiver.then = [&](MacPADVersionCheckSocket& sender, qint64) {
        // Only the first result starts another check, so the chain stops after two.
        if (receiver.codes.size() == 1)
            sender.CheckVersion(server.url(), QStringLiteral("28"));
    };
    socket.CheckVersion(server.url(), QStringLiteral("26.0.0"));
    ASSERT_TRUE(waitFor([&] { return receiver.codes.size() == 2; }));
    // 27.1.0 against 26.0.0 gives 5, and then against 28 it gives 0.
    EXPECT_EQ(receiver.codes, (QList<qint64>{5, 0}));
}

TEST(VersionCheck, AFileOfAnyContentIsReadAtOnce)
{
    constexpr qint64 withinMs = boundMs(250);
    // 512 bytes are left for the plist wrapper and the keys; the assertion in the loop checks that
    // each body fits the socket's limit.
    const qsizetype most = platform::HTTPSocket::MaximumBodySize - 512;
    // Repeats unit until the text is close to most bytes long.
    const auto filling = [&](const QByteArray& unit) { return unit.repeated(most / unit.size()); };
    // Running a version as long, that differs from the offered one at its end only.
    const QByteArray running = QByteArray("26.0.").repeated(most / 12);
    struct Case {
        const char* name;
        QByteArray body;
        qint64 code;
    };
    const Case cases[] = {
        {"release notes of one word", plist(entry("productVersion", "27") + entry("productReleaseNotesEN", filling("x"))),
         5},
        {"entities throughout", plist(entry("productVersion", filling("&amp;lt;"))), 0},
        {"a version of one number repeated", plist(entry("productVersion", filling("27 "))), 5},
        {"versions differing at their end",
         plist(entry("productVersion", running + "1")), 0},
        {"keys and no values", "<?xml" + filling(">productVersion<"), 4},
        {"almost markers", "<?xml>productVersion<<string>" + filling("<strin</arra>productDownloadURL") + "<", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.body.size(), platform::HTTPSocket::MaximumBodySize);
        MacPADVersionCheckSocket socket;
        Receiver receiver(socket);
        // The offered version ends in "1" and the running one in "2", so they differ only in their
        // last byte and the result is 0.
        socket.pCurrentVersion = running + "2";
        QElapsedTimer clock;
        clock.start();
        socket.Event_PageReceived(QStringLiteral("https://tamrix.example/"), 200, {}, c.body);
        // Each body, built to repeat markers, entities or long versions, must be parsed within the
        // bound that boundMs gives for 250 ms.
        EXPECT_LT(clock.elapsed(), withinMs);
        EXPECT_EQ(receiver.codes, QList<qint64>{c.code});
    }
}

// A proxy that wants credentials for the tunnel to the update host ends the
// check as a socket error of its own.
TEST(VersionCheck, AProxyAskingForCredentialsIsASocketError)
{
    LoopbackHttpServer proxy;
    proxy.mode = LoopbackHttpServer::Mode::Raw;
    // In Raw mode the proxy answers every request with this fixed reply, which asks for
    // credentials.
    proxy.body = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n\r\n";
    // ProxyEnvironment sets https_proxy for as long as it lives, so the HTTPS request goes through
    // the loopback proxy.
    const ProxyEnvironment environment({{"https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.serverPort())}});
    MacPADVersionCheckSocket socket;
    Receiver receiver(socket);
    socket.CheckVersion(QStringLiteral("https://updates.example/updates/fsc.plist"), QStringLiteral("26.0.0"));
    ASSERT_TRUE(waitFor([&] { return !receiver.codes.isEmpty(); }));
    EXPECT_EQ(receiver.codes, QList<qint64>{2});
    EXPECT_EQ(socket.ErrorMessage(), QStringLiteral("Socket error %1").arg(platform::HTTPSocket::ProxyAuthenticationRequired));
    // The only request was a CONNECT to the host at port 443, so no second attempt with
    // credentials was made.
    EXPECT_EQ(proxy.requests, QList<QByteArray>{"CONNECT updates.example:443 HTTP/1.1"});
}
