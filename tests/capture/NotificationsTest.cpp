// Notifications over the desktop's notification service, against a server of
// the test's own on a private session bus.

#include "FakeCaptureTool.h"
#include "support/QtPrinting.h"

#include "capture/MyNSUserNotificationCenterDelegateMBS.h"
#include "core/App.h"
#include "core/Module1.h"

#include "support/ByteHome.h"
#include "support/Doubles.h"
#include "support/FakeDesktop.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

// The service name and object path the desktop notification standard uses. The test's server
// claims this name, and its signals go out from this path with this name as their interface.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The application's code uses the session bus: point it at a bus of the
// test's own before its first use.
// One bus for the whole test binary: the session bus connection is made once
// per process.
class PrivateSessionBus : public PrivateBus {
public:
    PrivateSessionBus() { qputenv("DBUS_SESSION_BUS_ADDRESS", address().toUtf8()); }
};
// Every test calls this before anything touches the session bus. The first call, from whichever
// test runs first, sets the address, and that one bus then lives until the process exits.
const PrivateBus& sessionBus()
{
    static PrivateSessionBus bus;
    return bus;
}

// One Notify request as the server received it, together with the id the server answered with.
struct NotifyCall {
    uint id = 0;
    QString appName;
    QString appIcon;
    QVariantMap hints;
    QString summary;
    QString body;
    QStringList actions;
    int expireTimeout = 0;
};

// The notification server. It answers on a thread of its own, so the test's
// main thread is free to wait for what it was asked.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Returns a copy taken under the lock, because Notify appends on the server's thread while the
    // test reads on the main thread.
    QList<NotifyCall> calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public slots:
    // Exported as the bus method Notify. The second argument, the id to replace, is ignored, so
    // every call gets a fresh id, one higher than the last; three calls in a row get 41, 42 and
    // 43.
    uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        QMutexLocker lock(&mutex_);
        calls_.push_back({nextId_, appName, appIcon, hints, summary, body, actions, expireTimeout});
        return nextId_++;
    }
    // The server advertises body-markup, and the first round-trip test expects an escaped body to
    // go with it.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}; }
    void CloseNotification(uint) {}

private:
    mutable QMutex mutex_;
    QList<NotifyCall> calls_;
    uint nextId_ = 41;
};

// Owns a thread, the server object moved onto it, and a named connection to the given bus.
// Creating one puts the service on the bus and destroying one takes it off, so each fixture starts
// with a fresh server and fresh ids.
class ThreadedNotificationServer {
public:
    explicit ThreadedNotificationServer(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("fake-notification-server")))
    {
        // The object is moved before the thread starts and before it is exported, so incoming
        // calls run on that thread from the very first one.
        server_.moveToThread(&thread_);
        thread_.start();
        bus_.registerObject(objectPath, &server_, QDBusConnection::ExportAllSlots);
        // The name is registered inside the constructor, so the service is on the bus as soon as
        // construction returns; the availability test relies on that.
        bus_.registerService(serviceName);
    }
    ~ThreadedNotificationServer()
    {
        // Closing the named connection releases the service name before the thread stops. The
        // members are destroyed only after wait() returns, so the server object is no longer in
        // use when it goes.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
        thread_.quit();
        thread_.wait();
    }

    QList<NotifyCall> calls() const { return server_.calls(); }
    // Plays the user clicking an action of notification id; the tests use the keys "default" and
    // "show".
    void actionInvoked(uint id, const QString& key) { emitSignal(QStringLiteral("ActionInvoked"), {id, key}); }
    // After this signal the application is expected to forget id, so later clicks on it go
    // unanswered.
    void closed(uint id) { emitSignal(QStringLiteral("NotificationClosed"), {id, 2u}); }

private:
    // Broadcast from the server's own connection, with the service name as interface, the form the
    // standard's signals take.
    void emitSignal(const QString& name, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(objectPath, serviceName, name);
        message.setArguments(arguments);
        bus_.send(message);
    }

    QThread thread_;
    FakeNotificationServer server_;
    QDBusConnection bus_;
};

// What the delegate was told about one click: the centre it came through, the notification object,
// and its activation type. The tests expect type 1 for the "default" key and 2 for "show".
struct Activation {
    NSUserNotificationCenterMBS* center;
    std::shared_ptr<NSUserNotificationMBS> notification;
    int type;
};

// Records each activation in order and counts how often it was asked whether to present a
// notification, answering with present each time.
struct RecordingDelegate final : NSUserNotificationCenterDelegateMBS {
    void Event_didActivateNotification(NSUserNotificationCenterMBS& center,
                                       const std::shared_ptr<NSUserNotificationMBS>& notification) override
    {
        // The activation type is copied when the call arrives, so later changes to the
        // notification do not alter what was recorded.
        activations.push_back({&center, notification, notification->activationType});
    }
    bool Event_shouldPresentNotification(NSUserNotificationCenterMBS&, const std::shared_ptr<NSUserNotificationMBS>&) override
    {
        ++asked;
        return present;
    }
    std::vector<Activation> activations;
    int asked = 0;
    bool present = true;
};

// Builds a notification from a title and informative text. button defaults to true, so callers
// pass false only when they want no action button.
std::shared_ptr<NSUserNotificationMBS> notification(const QString& title, const QString& text, bool button = true)
{
    auto n = std::make_shared<NSUserNotificationMBS>();
    n->Title = title;
    n->informativeText = text;
    n->hasActionButton = button;
    return n;
}

// The application as start-up leaves it with notifications on: its
// notification centre and delegate, a PNG capture of the whole desktop.
App& appPostingCaptureNotifications()
{
    // Replaces app.m and app.d with new instances on every call, so no test sees notification
    // state left over from another.
    App& app = App::instance();
    app.m = std::make_shared<NSUserNotificationCenterMBS>();
    app.d = std::make_shared<MyNSUserNotificationCenterDelegateMBS>();
    Module1::ScrParameter = QStringLiteral("-d -i  -t PNG ");
    Module1::EnableNotify = true;
    return app;
}

// Member order matters: bus is initialised before server, which needs its address, and server is
// destroyed first when the test ends.
struct NotificationRoundTrip : ::testing::Test {
    const PrivateBus& bus = sessionBus();
    ThreadedNotificationServer server{bus.address()};

    // qWaitFor keeps processing events while it polls, so replies and signals reach the
    // application during the wait. It gives up after 5000 ms and returns false.
    bool waitForCalls(qsizetype count)
    {
        return QTest::qWaitFor([&] { return server.calls().size() >= count; }, 5000);
    }
};

} // namespace

TEST_F(NotificationRoundTrip, NotifyCarriesTitleBodyAndActions)
{
    NSUserNotificationCenterMBS center;
    auto first = notification(QStringLiteral("Screen capture was created"), QStringLiteral("a <b> & c.png"));
    first->subTitle = QStringLiteral("Click here");
    auto second = notification(QStringLiteral("Plain"), QStringLiteral("text"));
    second->actionButtonTitle = QStringLiteral("Open");
    auto third = notification(QStringLiteral("No button"), QString(), false);

    center.deliverNotification(first);
    center.deliverNotification(second);
    center.deliverNotification(third);

    // The three deliveries are awaited together, and their calls come back in delivery order.
    ASSERT_TRUE(waitForCalls(3));
    const QList<NotifyCall> calls = server.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].summary, "Screen capture was created");
    // The subtitle comes first, joined to the text by a newline, and the text's markup characters
    // are escaped: "a <b> & c.png" becomes "a &lt;b&gt; &amp; c.png".
    EXPECT_EQ(calls[0].body, "Click here\na &lt;b&gt; &amp; c.png") << "the server reads markup";
    // Actions are key/label pairs: "default" with an empty label, then "show" labelled with the
    // button title, or "Show" when no title is set.
    EXPECT_EQ(calls[0].actions, (QStringList{"default", "", "show", "Show"}));
    // Under the standard, -1 leaves the expiry to the server.
    EXPECT_EQ(calls[0].expireTimeout, -1);
    EXPECT_FALSE(calls[0].appName.isEmpty());
    // The desktop finds the application's icon and groups its notifications.
    EXPECT_EQ(calls[0].appIcon, "fennrow-screen-capture");
    EXPECT_EQ(calls[0].hints.value(QStringLiteral("desktop-entry")).toString(), "example.tamrix.FennrowScreenCapture");
    EXPECT_EQ(calls[1].actions, (QStringList{"default", "", "show", "Open"}));
    // Without an action button only the default pair is sent, and an empty informative text gives
    // an empty body.
    EXPECT_EQ(calls[2].actions, (QStringList{"default", ""}));
    EXPECT_EQ(calls[2].body, "");
}

TEST_F(NotificationRoundTrip, TheButtonSpeaksTheUserLanguage)
{
    const QString translations = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations");
    // Each case pairs the preferred languages, in order, with the button label expected. English
    // is expected both where it comes before German and where only French is asked for.
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("de-DE")}, QStringLiteral("Anzeigen")},
        {{QStringLiteral("en-US"), QStringLiteral("de-DE")}, QStringLiteral("Show")},
        {{QStringLiteral("fr-FR")}, QStringLiteral("Show")},
    };
    NSUserNotificationCenterMBS center;
    for (const auto& [languages, button] : cases) {
        SCOPED_TRACE(languages.join(QLatin1Char(',')).toStdString());
        // The label is read at delivery, so translations are loaded just for that call and
        // unloaded right after it, which keeps the cases apart.
        platform::LoadTranslations(translations, languages);
        // The server keeps collecting calls across the loop, so counting them first lets the wait
        // target this case's call.
        const qsizetype before = server.calls().size();
        center.deliverNotification(notification(QStringLiteral("Screen capture"), QStringLiteral("a.png")));
        platform::UnloadTranslations();
        ASSERT_TRUE(waitForCalls(before + 1));
        EXPECT_EQ(server.calls().back().actions, (QStringList{"default", "", "show", button}));
    }
}

TEST_F(NotificationRoundTrip, AClickWhileTheApplicationIsHeldUpIsNotHandled)
{
    NSUserNotificationCenterMBS center;
    RecordingDelegate delegate;
    center.deliverNotification(notification(QStringLiteral("Mine"), QStringLiteral("shot.png")));
    ASSERT_TRUE(waitForCalls(1));
    const uint id = server.calls().front().id;
    QTest::qWait(200); // the id reaches the application
    {
        // Clicks that arrive while the hold lives are expected to be dropped, not queued. After it
        // ends, only the later "default" click arrives, as a single activation of type 1.
        const platform::EventHold messageBoxOpen;
        server.actionInvoked(id, QStringLiteral("show"));
        QTest::qWait(300);
        EXPECT_TRUE(delegate.activations.empty());
    }
    server.actionInvoked(id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.activations.empty(); }, 5000));
    // The extra wait gives a held click the chance to turn up late before the count is checked.
    QTest::qWait(100);
    ASSERT_EQ(delegate.activations.size(), 1u) << "the held click is gone, not late";
    EXPECT_EQ(delegate.activations[0].type, 1);
}

TEST_F(NotificationRoundTrip, AnswersReachTheDelegateForOurOwnNotificationsOnly)
{
    NSUserNotificationCenterMBS center;
    RecordingDelegate delegate;
    auto mine = notification(QStringLiteral("Mine"), QStringLiteral("shot.png"));
    center.deliverNotification(mine);
    ASSERT_TRUE(waitForCalls(1));
    const uint id = server.calls().front().id;

    // Ids only rise from the first one, so id + 100 was never handed out in this test and must not
    // reach the delegate.
    server.actionInvoked(id + 100, QStringLiteral("default")); // someone else's
    server.actionInvoked(id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.activations.size() >= 1; }, 5000));
    server.actionInvoked(id, QStringLiteral("show"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.activations.size() >= 2; }, 5000));

    // After the close signal, a click on the same id is expected to be ignored. The click on the
    // next notification then becomes the third and last activation.
    server.closed(id);
    server.actionInvoked(id, QStringLiteral("default")); // forgotten once closed
    center.deliverNotification(notification(QStringLiteral("Next"), QStringLiteral("next.png")));
    ASSERT_TRUE(waitForCalls(2));
    server.actionInvoked(server.calls().back().id, QStringLiteral("show"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.activations.size() >= 3; }, 5000));

    // Three activations are expected: default and then show on the first notification, both
    // through this centre, then the click on "Next". The click on the unknown id and the one after
    // closing must be absent.
    ASSERT_EQ(delegate.activations.size(), 3u);
    EXPECT_EQ(delegate.activations[0].type, 1);
    EXPECT_EQ(delegate.activations[0].notification, mine);
    EXPECT_EQ(delegate.activations[0].center, &center);
    EXPECT_EQ(delegate.activations[1].type, 2);
    EXPECT_EQ(delegate.activations[1].notification, mine);
    EXPECT_EQ(delegate.activations[2].notification->Title, "Next");
}

TEST(NotificationService, AvailableIsWhetherTheServiceIsOnTheBus)
{
    const PrivateBus& bus = sessionBus();
    // Polls until no service is on the bus, then expects the name to be seen as soon as the
    // server's constructor returns.
    EXPECT_TRUE(QTest::qWaitFor([] { return !NSUserNotificationMBS::Available(); }, 5000));
    ThreadedNotificationServer server(bus.address());
    EXPECT_TRUE(NSUserNotificationMBS::Available());
}

TEST_F(NotificationRoundTrip, ACaptureNotificationClickRevealsTheFile)
{
    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    doubles::Screens screens;
    // The fixed clock gives the capture the file name the assertions below expect.
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};
    App& app = appPostingCaptureNotifications();

    platform::dispatch([&] { app.TakeScreenshot(); });

    ASSERT_TRUE(waitForCalls(1));
    const NotifyCall call = server.calls().front();
    EXPECT_EQ(call.summary, "Screen capture was created");
    // The body is the subtitle line, then the file's bare name.
    EXPECT_EQ(call.body, "Click here to show file in finder\nFennrowScr_2026-06-08-043840.png");

    // A default click on a capture notification should select the saved file on the desktop double
    // and show no message box.
    server.actionInvoked(call.id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.selected.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.selected,
              QStringList{home.pictures() + QStringLiteral("/Fennrow Screen Capture/FennrowScr_2026-06-08-043840.png")});
    EXPECT_TRUE(messages.shown.isEmpty());
}

// A notification server in a process of its own, which the test can stop.
class ServerProcess {
public:
    // Starts the server program with the bus address as its first argument. It counts as ready
    // only if its first line within 10 s is exactly "ready", so a server that fails to start makes
    // ready() false instead of hanging the test.
    ServerProcess(const QString& busAddress, const QStringList& options = {})
    {
        process_.start(QStringLiteral(FENNROW_NOTIFICATION_SERVER), QStringList{busAddress} + options);
        ready_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "ready";
    }
    ~ServerProcess()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }
    // SIGSTOP freezes the process without ending it, so it keeps its name on the bus but answers
    // nothing.
    void stop() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }

private:
    QProcess process_;
    bool ready_ = false;
};

TEST(HungNotificationService, CapturesDoNotWaitForIt)
{
    const PrivateBus& bus = sessionBus();
    // The test sends no click, yet the block below waits for an activation, so with this option
    // the server clicks on its own.
    ServerProcess server(bus.address(), {QStringLiteral("--answer-first")});
    ASSERT_TRUE(server.ready());
    {
        // One round trip while the service answers, so that what it can do is known.
        NSUserNotificationCenterMBS center;
        RecordingDelegate delegate;
        center.deliverNotification(notification(QStringLiteral("Before"), QStringLiteral("before.png")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.activations.empty(); }, 5000));
    }
    // From here on, the service is on the bus but never answers.
    server.stop();

    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Screens screens;
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};
    App& app = appPostingCaptureNotifications();

    // Three captures in a row, each under 2 s, show that no capture waits on an earlier unanswered
    // call either. The tool must still have run three times, with no message box.
    for (int capture = 1; capture <= 3; ++capture) {
        SCOPED_TRACE(capture);
        QElapsedTimer timer;
        timer.start();
        platform::dispatch([&] { app.TakeScreenshot(); });
        EXPECT_LT(timer.elapsed(), 2000) << "the capture waited for the notification service";
    }
    EXPECT_EQ(tool.runs(), 3);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The notification service is asked only what the bus itself knows, so a
// service that hangs does not hold the preferences window's check box.
TEST(HungNotificationService, TickingNotificationsOnDoesNotWaitForIt)
{
    const PrivateBus& bus = sessionBus();
    ServerProcess server(bus.address());
    ASSERT_TRUE(server.ready());
    // The server is stopped at once, before any round trip with it.
    server.stop();
    doubles::MessageBox messages;
    Module1::EnableNotify = true;

    QElapsedTimer timer;
    timer.start();
    platform::dispatch([] { Module1::ActivateNotify(); });
    // The 200 ms limit fails if ActivateNotify waits on the stopped server. It must also show no
    // message and not start quitting.
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(platform::quitting());
}

// A server may send the user's click before the answer that names the
// notification's id: the click still reaches the delegate.
TEST(NotificationService, AClickThatComesBeforeTheIdIsMatched)
{
    const PrivateBus& bus = sessionBus();
    ServerProcess server(bus.address(), {QStringLiteral("--answer-first")});
    ASSERT_TRUE(server.ready());
    NSUserNotificationCenterMBS center;
    RecordingDelegate delegate;
    auto mine = notification(QStringLiteral("Mine"), QStringLiteral("shot.png"));

    center.deliverNotification(mine);
    // The server clicks each delivery without the test sending anything. Waiting for each
    // activation in turn keeps the two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.activations.empty(); }, 5000));
    center.deliverNotification(notification(QStringLiteral("Second"), QStringLiteral("second.png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.activations.size() >= 2; }, 5000));
    QTest::qWait(100);

    // After a short extra wait, exactly two activations must exist, the first for mine with type
    // 1.
    ASSERT_EQ(delegate.activations.size(), 2u) << "each click once";
    EXPECT_EQ(delegate.activations[0].notification, mine);
    EXPECT_EQ(delegate.activations[0].type, 1);
    EXPECT_EQ(delegate.activations[1].notification->Title, "Second");
}

// ---- revealing a file through the file manager ------------------------------

namespace {

// The session's desktop as the application has it, with the folder opener
// recorded instead of run, and a file manager that gets half a second.
struct SessionDesktop final : platform::FreedesktopDesktop {
    // The file manager gets 500 ms before the folder is opened instead. This object is the desktop
    // instance while it lives and is unset when it is destroyed.
    SessionDesktop()
    {
        setFileManagerTimeout(500);
        platform::Desktop::setInstance(this);
    }
    ~SessionDesktop() override { platform::Desktop::setInstance(nullptr); }
    // Records the path in both text and byte form and reports the result opens says, without
    // opening anything.
    bool openFile(const platform::FolderItem& item) override
    {
        opened << item.NativePath();
        openedBytes << item.NativeBytes();
        return opens;
    }
    QStringList opened;
    QList<QByteArray> openedBytes;
    bool opens = true;
};

// The longest a timer of the main thread fired late while it lived.
class Lateness : public QObject {
public:
    // worst is how far the longest gap between two ticks ran past the 20 ms interval.
    static constexpr int intervalMs = 20;
    Lateness()
    {
        clock_.start();
        timer_.setInterval(intervalMs);
        // Ticks come only while the main thread runs its event loop, so any time it is blocked
        // shows up here. For example, ticks at 20, 40 and 95 ms give gaps of 20, 20 and 55, so
        // worst becomes 55 - 20 = 35.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            worst = std::max(worst, now - last_ - intervalMs);
            last_ = now;
        });
        timer_.start();
    }
    qint64 worst = 0;

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
};

} // namespace

TEST(FileManagerReveal, AsksTheFileManagerAndOpensTheFolderWhenItFails)
{
    // The file manager either answers, hangs, or is not on the bus at all.
    enum class Manager { Answers, Hangs, Absent };
    struct Case {
        const char* what;
        Manager manager;
        bool folderOpens;
        bool asked;
        bool folderOpened;
        bool answer;
    };
    // Columns: the manager, whether opening the folder succeeds, whether the manager is asked,
    // whether the folder is opened, and the expected answer. With a hanging or absent manager, the
    // answer is whether the folder opened.
    const Case cases[] = {
        {"a file manager that answers", Manager::Answers, true, true, false, true},
        {"a file manager that hangs", Manager::Hangs, true, true, true, true},
        {"a file manager that hangs, folder that cannot be opened", Manager::Hangs, false, true, true, false},
        {"no file manager", Manager::Absent, true, false, true, true},
        {"no file manager, folder that cannot be opened", Manager::Absent, false, false, true, false},
    };
    const PrivateBus& bus = sessionBus();
    QTemporaryDir dir;
    // The blank in the name checks that the manager gets the file's URL in encoded form, as
    // QUrl::fromLocalFile gives it.
    const QString file = dir.path() + QStringLiteral("/shot 1.png");
    QFile(file).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionDesktop desktop;
        desktop.opens = c.folderOpens;
        // The manager exists, and is on the bus, only in cases that have one, and it leaves the
        // bus at the end of each iteration.
        std::optional<FileManager> manager;
        if (c.manager != Manager::Absent) {
            manager.emplace(bus.connection());
            manager->hangs = c.manager == Manager::Hangs;
        }
        std::optional<bool> answer;
        // The callback reports whether the file was shown. The 5000 ms wait covers the hanging
        // manager's 500 ms.
        NSWorkspaceMBS::selectFile(platform::FolderItem(file), [&](bool shown) { answer = shown; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_EQ(*answer, c.answer);
        if (manager) {
            EXPECT_EQ(manager->shown, QStringList{QUrl::fromLocalFile(file).toString()});
        }
        // The folder opened is the one holding the file, not the file itself.
        EXPECT_EQ(desktop.opened, c.folderOpened ? QStringList{dir.path()} : QStringList());
    }
}

// In a folder whose name is text, is no valid UTF-8, or holds ':' beside such
// bytes, the file manager is given an address that names the file, and
// without a file manager the folder opened is the file's own.
TEST(FileManagerReveal, NamesTheFileInAFolderOfBytes)
{
    const PrivateBus& bus = sessionBus();
    for (const QByteArray& folderName : {QByteArray("B\xC3\xBCndel"), QByteArray("j\xF6rg"), QByteArray("a:b\xE9:c")}) {
        // Hex keeps the trace readable, whatever bytes the name holds.
        SCOPED_TRACE(folderName.toHex().toStdString());
        const ByteFolder byteFolder(folderName);
        ASSERT_TRUE(byteFolder.made());
        const QByteArray& folder = byteFolder.path();
        const QByteArray file = folder + "/shot 1.png";
        ::close(::open(file.constData(), O_WRONLY | O_CREAT, 0644));

        // Each folder is tried once with a file manager and once without one.
        for (const bool withManager : {true, false}) {
            SessionDesktop desktop;
            std::optional<FileManager> manager;
            if (withManager)
                manager.emplace(bus.connection());
            std::optional<bool> answer;
            NSWorkspaceMBS::selectFile(platform::FolderItem::FromNativeBytes(file), [&](bool shown) { answer = shown; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
            EXPECT_TRUE(*answer);
            if (manager) {
                ASSERT_EQ(manager->shown.size(), 1);
                // The URL is turned back into bytes, which must equal the file's path exactly and
                // name an existing file. No folder is opened when the manager answers.
                const QByteArray named = ByteHome::pathOfFileUrl(manager->shown.first());
                EXPECT_EQ(named.toStdString(), file.toStdString()) << manager->shown.first().toStdString();
                EXPECT_TRUE(ByteHome::exists(named));
                EXPECT_TRUE(desktop.openedBytes.isEmpty());
            } else {
                // Without a manager, the folder is opened by its raw bytes.
                EXPECT_EQ(desktop.openedBytes, QList<QByteArray>{folder});
            }
        }
    }
}

// A click while the file manager hangs: the application goes on painting and
// answering, and opens the folder, or says it could not, once the file
// manager has had its time.
TEST_F(NotificationRoundTrip, AClickWhileTheFileManagerHangsHoldsNothingUp)
{
    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Screens screens;
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};
    SessionDesktop desktop;
    FileManager fileManager(bus.connection());
    fileManager.hangs = true;
    App& app = appPostingCaptureNotifications();
    platform::dispatch([&] { app.TakeScreenshot(); });
    ASSERT_TRUE(waitForCalls(1));
    const uint id = server.calls().front().id;
    const QString folder = home.pictures() + QStringLiteral("/Fennrow Screen Capture");

    // Created after the capture and the notification, so only the handling of the clicks is
    // measured.
    const Lateness lateness;
    server.actionInvoked(id, QStringLiteral("default"));
    // The manager hangs, so the folder is opened once its 500 ms are up, and the manager must
    // still have been asked with the file's URL.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.shown,
              QStringList{QUrl::fromLocalFile(folder + QStringLiteral("/FennrowScr_2026-06-08-043840.png")).toString()});
    EXPECT_EQ(desktop.opened, QStringList{folder});
    EXPECT_TRUE(messages.shown.isEmpty());

    // Once the folder cannot be opened, the second click must end in a single message naming the
    // folder, and the manager is asked again, twice in all.
    desktop.opens = false;
    server.actionInvoked(id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }, 5000));
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Could not show folder in finder: ") + folder});
    EXPECT_EQ(fileManager.shown.size(), 2);
    // Each wait on the hanging manager takes 500 ms, so staying under 200 ms shows neither wait
    // held up the main thread.
    EXPECT_LT(lateness.worst, 200) << "the application waited for the file manager";
}

// The desktop shows every notification; only while the application is in
// front does the delegate get to say no.
TEST(NotificationPresentation, TheDelegateIsAskedOnlyWhileTheApplicationIsActive)
{
    doubles::NotificationService service;
    NSUserNotificationCenterMBS center;
    RecordingDelegate refusing;
    refusing.present = false;

    // The test starts with no active window, so the background case runs first.
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    center.deliverNotification(notification(QStringLiteral("in the background"), QString()));
    // In the background, the refusing delegate is not asked and the notification is delivered
    // anyway.
    EXPECT_EQ(refusing.asked, 0);
    EXPECT_EQ(service.delivered.size(), 1u);

    QWidget window;
    window.show();
    window.activateWindow();
    // Both the window and the application state must turn active before the next delivery.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5000));
    center.deliverNotification(notification(QStringLiteral("refused"), QString()));
    // Once the application is active, the refusing delegate is asked once, and its refusal keeps
    // the count of delivered notifications at one.
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_EQ(service.delivered.size(), 1u);

    MyNSUserNotificationCenterDelegateMBS ours; // the application's delegate takes over
    center.deliverNotification(notification(QStringLiteral("in front"), QString()));
    // The count reaching two shows that the application's delegate let the notification through.
    ASSERT_EQ(service.delivered.size(), 2u);
    EXPECT_EQ(service.delivered.back().Title, "in front");
}

#include "NotificationsTest.moc"
