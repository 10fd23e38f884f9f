// The launcher entry's count stands for the Dock icon on this desktop: the
// application's own code on a session bus of the test's own, with a listener
// where a dock would be.

#include "core/App.h"
#include "core/Module1.h"
#include "core/WindowSettings.h"

#include "capture/FakeCaptureTool.h"
#include "support/Doubles.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"
#include "support/TempHome.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test of this binary runs on a private session bus, set before the
// first use of the session bus (the connection is made once per process).
class PrivateSessionBus : public ::testing::Environment {
public:
    static const PrivateBus& bus() { return *bus_; }
    void SetUp() override
    {
        bus_ = std::make_unique<PrivateBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
    }
    void TearDown() override { bus_.reset(); }

private:
    static inline std::unique_ptr<PrivateBus> bus_;
};
[[maybe_unused]] ::testing::Environment* const sessionBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

struct LauncherCount : ::testing::Test {
    TempHome home;
    doubles::MessageBox messages;
    doubles::NotificationService notifications;
    LauncherListener launcher{PrivateSessionBus::bus().connection()};

    void SetUp() override
    {
        ASSERT_TRUE(PrivateSessionBus::bus().isRunning());
        addCapture(QStringLiteral("a.png"));
        addCapture(QStringLiteral("b.png"));
        Module1::OutputFolder = platform::FolderItem(folder());
    }

    QString folder() const { return home.pictures() + QStringLiteral("/Fennrow Screen Capture"); }
    void addCapture(const QString& name) const { home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/") + name); }

    // The count the dock shows once the updates have settled, -1 for none;
    // -2 when no update came at all.
    qint64 shownCount(qsizetype before)
    {
        if (!QTest::qWaitFor([&] { return launcher.counts.size() > before; }, 5000))
            return -2;
        QTest::qWait(200); // any further update of the same change
        return launcher.counts.last();
    }

    static void click(platform::CheckBox* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
};

} // namespace

TEST_F(LauncherCount, TheDockBoxShowsAndHidesTheCount)
{
    WindowSettings& w = WindowSettings::instance();
    ASSERT_FALSE(w.cbDockIconVisible()->Value());

    qsizetype before = launcher.counts.size();
    click(w.cbDockIconVisible());
    EXPECT_EQ(shownCount(before), 2);

    before = launcher.counts.size();
    click(w.cbDockIconVisible());
    EXPECT_EQ(shownCount(before), -1) << "the count stays on a launcher icon that is gone";

    addCapture(QStringLiteral("c.png"));
    before = launcher.counts.size();
    click(w.cbDockIconVisible());
    EXPECT_EQ(shownCount(before), 3) << "shown again with the count of now";
}

TEST_F(LauncherCount, TheLaunchShowsOrHidesTheCountAsTheUserLeftIt)
{
    const FakeCaptureTool tool; // the launch checks that there is one
    App::instance().setExecutableFile(
        platform::FolderItem(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture")));
    doubles::SystemFacts facts;
    facts.arm = true;

    struct Case {
        const char* stored;
        qint64 count;
    };
    for (const Case& c : {Case{"true", 2}, Case{"false", -1}, Case{"true", 2}}) {
        SCOPED_TRACE(c.stored);
        home.writeFile(QStringLiteral(".config/example.tamrix.FennrowScreenCapture.conf"),
                       QByteArray("[General]\nDockIconVisible=") + c.stored + '\n');
        Module1::ScrParameter = QStringLiteral("-d");
        const qsizetype before = launcher.counts.size();
        platform::dispatch([] { App::instance().Event_Opening(); });
        EXPECT_EQ(shownCount(before), c.count);
    }
}
