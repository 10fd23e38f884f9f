/*
 * Checks the application object. It is one shared instance, registered as the current application.
 * It carries fixed version data and reports a fixed build instant. It answers its events without
 * side effects.
 */
#include "core/App.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(App, IsOneObjectWithItsVersionData)
{
    // Two calls return the same address, so the instance is made once and shared by every test in
    // the run.
    EXPECT_EQ(&App::instance(), &App::instance());
    EXPECT_EQ(platform::Application::current(), &App::instance());
    const platform::VersionData& v = App::instance().versionData();
    EXPECT_EQ(v.majorVersion, 26);
    EXPECT_EQ(v.minorVersion, 0);
    EXPECT_EQ(v.bugVersion, 0);
    EXPECT_EQ(v.nonReleaseVersion, 0);
    EXPECT_EQ(v.stageCode, 3);
    EXPECT_EQ(v.companyText, "Velnor, @Tamrix");
    EXPECT_TRUE(v.secondText.isEmpty());
    EXPECT_EQ(v.descriptionText, "Create a screenshot");
    EXPECT_TRUE(App::instance().items.empty());
    EXPECT_EQ(App::instance().m, nullptr);
    EXPECT_EQ(App::instance().d, nullptr);
}

TEST(App, BuildDateTimeIsAFreshValueForTheFixedInstant)
{
    const QDateTime a = App::BuildDateTime();
    const QDateTime b = App::BuildDateTime();
    EXPECT_EQ(a.toSecsSinceEpoch(), 1780893520);
    EXPECT_EQ(a.toUTC().toString(Qt::ISODate), "2026-06-08T04:38:40Z");
    // Two calls compare equal, so each call gives the same fixed instant, expressed in the system
    // time zone.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.timeZone(), QTimeZone::systemTimeZone());
}

TEST(App, AnswersItsEventsWithoutActing)
{
    App& app = App::instance();
    EXPECT_TRUE(app.Event_UnhandledException(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_TRUE(app.Event_UnhandledException(std::make_exception_ptr(42)));
    EXPECT_FALSE(app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("odoc")));
    app.CloseThisWindow(nullptr);
}
