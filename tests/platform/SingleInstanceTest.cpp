/*
 * Checks how a SingleInstance claims the application's D-Bus name on a private session bus and
 * what each claim result means. The Session fixture gives each launch its own named connection,
 * and its TearDown closes every name recorded in names. The first claimant becomes Owner and
 * counts one activation per later launch, which returns HandedOver. A holder that ends frees the
 * name for the next launch, a missing bus gives NoBus, and a holder that is another program gives
 * Foreign with a message naming its process.
 */
#include "platform/SingleInstance.h"

#include "support/FakeDesktop.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThread>


#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>

using platform::SingleInstance;

namespace {

const QString service = QStringLiteral("example.test.SingleInstance");

// Launches of the application, each with a connection of its own to one
// session bus, all in this process.
class Session : public ::testing::Test {
protected:
    // One launch's state; activations counts calls of the callback the SingleInstance was given.
    struct Launch {
        QDBusConnection bus;
        int activations = 0;
        std::unique_ptr<SingleInstance> instance;
    };

    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start"; }

    void TearDown() override
    {
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
    }

    Launch& launch()
    {
        // Connection names are unique per fixture ("launch-0", "launch-1", ...) so that each
        // launch is a separate client of the bus.
        const QString name = QStringLiteral("launch-%1").arg(names.size());
        names << name;
        // Each Launch is heap-held so the raw pointer captured by the callback stays valid as the
        // vector grows.
        auto launch = std::make_unique<Launch>(Launch{QDBusConnection::connectToBus(bus.address(), name), 0, nullptr});
        Launch* raw = launch.get();
        raw->instance = std::make_unique<SingleInstance>(raw->bus, service, [raw] { ++raw->activations; });
        launches.push_back(std::move(launch));
        return *raw;
    }

    // The unique name of the connection that owns the service, or empty when nobody owns it.
    QString owner() { return bus.connection().interface()->serviceOwner(service).value(); }

    PrivateBus bus;
    QStringList names;
    std::vector<std::unique_ptr<Launch>> launches;
};

} // namespace

TEST_F(Session, TheFirstLaunchRunsAndEveryLaterOneActivatesIt)
{
    Launch& first = launch();
    ASSERT_EQ(first.instance->claim(), SingleInstance::Claim::Owner);
    EXPECT_EQ(owner(), first.bus.baseService());

    for (int later = 1; later <= 2; ++later) {
        Launch& next = launch();
        EXPECT_EQ(next.instance->claim(), SingleInstance::Claim::HandedOver);
        // Activations arrive asynchronously, so the event loop is run until the owner has counted
        // this launch or 5 s pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.activations == later; }, 5000)) << "launch " << later;
        EXPECT_EQ(next.activations, 0);
    }
    // A short extra wait lets any duplicate activation arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(first.activations, 2) << "one activation per later launch";
    EXPECT_EQ(owner(), first.bus.baseService());
}

TEST_F(Session, ALaunchAfterTheRunningCopyHasEndedRuns)
{
    Launch& first = launch();
    ASSERT_EQ(first.instance->claim(), SingleInstance::Claim::Owner);
    // The process ends: its connection closes, taking the name with it.
    first.instance.reset();
    // The Launch's handle is replaced first so that disconnectFromBus actually closes the
    // connection and the bus daemon drops the name.
    first.bus = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(names.first());
    // The name is released by the daemon asynchronously; the second launch must only claim once it
    // is free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner().isEmpty(); }, 5000));

    Launch& second = launch();
    EXPECT_EQ(second.instance->claim(), SingleInstance::Claim::Owner);
    EXPECT_EQ(owner(), second.bus.baseService());
}

TEST_F(Session, ACopyThatHoldsTheNameButDoesNotAnswerStillCounts)
{
    // An older or hung copy: it owns the name and exports nothing.
    QDBusConnection silent = QDBusConnection::connectToBus(bus.address(), QStringLiteral("silent"));
    names << QStringLiteral("silent");
    // The name is owned but no object is exported; with no program name set on the launch, this
    // still gives HandedOver.
    ASSERT_TRUE(silent.registerService(service));

    Launch& next = launch();
    EXPECT_EQ(next.instance->claim(), SingleInstance::Claim::HandedOver);
}

TEST(SingleInstance, WithoutASessionBusTheLaunchRuns)
{
    // A connection to a path that does not exist is not connected, which the claim reports as
    // NoBus.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/fennrow-bus"), QStringLiteral("no-bus"));
    int activations = 0;
    SingleInstance instance(none, service, [&] { ++activations; });
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::NoBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

namespace {

// Holds the name and never answers, as a program that has stopped reading
// its connection: the object at the application's path lives on a thread
// that handles no events.
class Unanswering {
public:
    explicit Unanswering(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The thread only blocks on the semaphore and never runs an event loop, so calls delivered
        // to an object living there are never answered.
        thread_.reset(QThread::create([this] { release_.acquire(); }));
        thread_->start();
        object_.moveToThread(thread_.get());
        bus_.registerObject(SingleInstance::objectPath(service), &object_, QDBusConnection::ExportAllSlots);
        held_ = bus_.registerService(service);
    }
    // The object is unregistered before the semaphore lets the thread end, and the thread is
    // waited for before the members are destroyed.
    ~Unanswering()
    {
        bus_.unregisterObject(SingleInstance::objectPath(service));
        release_.release();
        thread_->wait();
    }
    bool held() const { return held_; }

private:
    QDBusConnection bus_;
    QSemaphore release_;
    std::unique_ptr<QThread> thread_;
    QObject object_;
    bool held_ = false;
};

} // namespace

// A program other than this application that holds its name: the launch
// stops and says who holds it, without the wait a busy copy is given. One that
// answers the activation counts as a copy, whatever its executable's name.
TEST_F(Session, AnotherProgramThatHoldsTheNameStopsTheLaunchAndIsNamed)
{
    struct Case {
        const char* what;
        // Sets up the holder on its connection and returns whatever must stay alive while it holds
        // the name, type-erased so each case can keep a different object.
        std::function<std::shared_ptr<void>(QDBusConnection&)> hold;
        SingleInstance::Claim claim;
    };
    const Case cases[] = {
        {"it answers with an error",
         [](QDBusConnection& holder) {
             // Only the name is registered, with no object, so a call to the application's path is
             // answered with an error.
             EXPECT_TRUE(holder.registerService(service));
             return std::shared_ptr<void>();
         },
         SingleInstance::Claim::Foreign},
        {"it never answers",
         [](QDBusConnection& holder) {
             auto hole = std::make_shared<Unanswering>(holder);
             EXPECT_TRUE(hole->held());
             return std::shared_ptr<void>(hole);
         },
         SingleInstance::Claim::Foreign},
        {"it answers the activation",
         [](QDBusConnection& holder) {
             auto copy = std::make_shared<SingleInstance>(holder, service, [] {});
             EXPECT_EQ(copy->claim(), SingleInstance::Claim::Owner);
             return std::shared_ptr<void>(copy);
         },
         SingleInstance::Claim::HandedOver},
    };
    // This test program holds the name; the launch is the application's.
    const QString holderPath = QFile::decodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("holder-%1").arg(names.size());
        names << name;
        QDBusConnection holder = QDBusConnection::connectToBus(bus.address(), name);
        std::shared_ptr<void> held = c.hold(holder);
        const QString holderName = holder.baseService();

        Launch& next = launch();
        // The launch takes the application's program name, which differs from this test binary's,
        // so the holder's process is not taken as a copy by name.
        next.instance->setProgramName(QStringLiteral("Fennrow Screen Capture"));
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(next.instance->claim(), c.claim);
        // Foreign results must come well within 1.5 s, below the 2 s a silent copy is waited for.
        EXPECT_LT(took.elapsed(), 1500) << "a copy that does not answer is waited for 2 s; another program is not";
        EXPECT_EQ(owner(), holderName);
        if (c.claim == SingleInstance::Claim::Foreign) {
            const QString said = next.instance->foreignOwner();
            EXPECT_TRUE(said.contains(QStringLiteral("another program holds the application's name ") + service))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("process %1 (%2)").arg(::getpid()).arg(holderPath)))
                << said.toStdString();
            EXPECT_TRUE(said.endsWith(QStringLiteral("this launch stops."))) << said.toStdString();
        } else {
            EXPECT_EQ(next.instance->foreignOwner(), QString());
        }
        // The holder ends: its connection closes, taking the name with it.
        launches.clear();
        held.reset();
        holder = QDBusConnection(QStringLiteral("closed"));
        QDBusConnection::disconnectFromBus(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner().isEmpty(); }, 5000));
    }
}
