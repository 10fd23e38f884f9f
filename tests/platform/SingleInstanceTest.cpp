#include "platform/SingleInstance.h"

#include "support/FakeDesktop.h"

#include <QDBusConnectionInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using platform::SingleInstance;

namespace {

const QString service = QStringLiteral("example.test.SingleInstance");

// Launches of the application, each with a connection of its own to one
// session bus, all in this process.
class Session : public ::testing::Test {
protected:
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
        const QString name = QStringLiteral("launch-%1").arg(names.size());
        names << name;
        auto launch = std::make_unique<Launch>(Launch{QDBusConnection::connectToBus(bus.address(), name), 0, nullptr});
        Launch* raw = launch.get();
        raw->instance = std::make_unique<SingleInstance>(raw->bus, service, [raw] { ++raw->activations; });
        launches.push_back(std::move(launch));
        return *raw;
    }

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
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.activations == later; }, 5000)) << "launch " << later;
        EXPECT_EQ(next.activations, 0);
    }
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
    first.bus = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(names.first());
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
    ASSERT_TRUE(silent.registerService(service));

    Launch& next = launch();
    EXPECT_EQ(next.instance->claim(), SingleInstance::Claim::HandedOver);
}

TEST(SingleInstance, WithoutASessionBusTheLaunchRuns)
{
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/fennrow-bus"), QStringLiteral("no-bus"));
    int activations = 0;
    SingleInstance instance(none, service, [&] { ++activations; });
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::NoBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}
