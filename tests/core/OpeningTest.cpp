#include "capture/MyNSUserNotificationCenterDelegateMBS.h"
#include "core/App.h"
#include "core/Module1.h"

#include "support/Doubles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The opening event with a capture tool in place (or not), a home of its own
// and the desktop recorded.
struct Opening : ::testing::Test {
    TempHome home;
    QTemporaryDir toolDir;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    doubles::Locale locale{{QStringLiteral("de-CH"), QStringLiteral("en-US")}};

    void SetUp() override
    {
        const QString tool = toolDir.path() + QStringLiteral("/screencapture");
        QFile file(tool);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        qputenv("FENNROW_SCREENCAPTURE", tool.toUtf8());
    }
    void TearDown() override { qunsetenv("FENNROW_SCREENCAPTURE"); }

    QString folder() const { return home.pictures() + QStringLiteral("/Fennrow Screen Capture"); }
    void open() { platform::dispatch([] { App::instance().Event_Opening(); }); }
};

} // namespace

TEST_F(Opening, PreparesTheRunWithTheDefaults)
{
    open();

    App& app = App::instance();
    EXPECT_EQ(Module1::ScrParameter, "-d -i  -t PNG ");
    EXPECT_TRUE(Module1::InteractiveMode);
    EXPECT_EQ(Module1::CurrentCountry, "de-ch");
    EXPECT_EQ(Module1::OutputFolder.NativePath(), folder());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(desktop.policies, QList<long>{2}) << "the Dock icon is hidden";
    EXPECT_TRUE(desktop.badges.isEmpty()) << "and its badge left alone";
    ASSERT_NE(app.m, nullptr);
    ASSERT_NE(app.d, nullptr);
    EXPECT_EQ(NSUserNotificationCenterDelegateMBS::current(), app.d.get()) << "creating the delegate binds it";
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(platform::quitting());
}

TEST_F(Opening, TheFormatOptionFollowsTheExtension)
{
    const std::vector<std::pair<QString, QString>> cases{
        {".png", "-d -i  -t PNG "},
        {".jp2", "-d -i  -t JP2 "},
        {"tif", "-d -i  -t TIF "},
        {".tar.gz", "-d -i  -t TAR.GZ "}, // only the first point goes
    };
    for (const auto& [extension, options] : cases) {
        SCOPED_TRACE(extension.toStdString());
        Module1::ScrParameter = QStringLiteral("-d");
        Module1::InteractiveMode = false;
        Module1::FileExtension = extension;
        open();
        EXPECT_EQ(Module1::ScrParameter, options);
        EXPECT_TRUE(Module1::InteractiveMode);
        EXPECT_EQ(Module1::FileExtension, extension);
    }
}

TEST_F(Opening, AShownDockIconGetsItsBadgeAndKeepsItOnActivation)
{
    Module1::DockIconVisible = true;
    QDir().mkpath(folder());
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/a.png"));
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/b.png"));

    open();
    EXPECT_EQ(desktop.policies, QList<long>{0});
    // Once when the status item is made, once at the end of the opening.
    EXPECT_EQ(desktop.badges, (QStringList{"2", "2"}));

    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/c.png"));
    platform::dispatch([] { App::instance().Event_Activated(); });
    EXPECT_EQ(desktop.badges, (QStringList{"2", "2", "3"}));

    Module1::DockIconVisible = false;
    platform::dispatch([] { App::instance().Event_Activated(); });
    EXPECT_EQ(desktop.badges.size(), 3) << "without the Dock icon an activation does nothing";
}

TEST_F(Opening, AMissingCaptureToolEndsTheRunBeforeTheFolderAndMenu)
{
    qputenv("FENNROW_SCREENCAPTURE", (toolDir.path() + QStringLiteral("/absent")).toUtf8());

    open();

    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().startsWith("The basic operation system screen capture utility cannot be found"));
    EXPECT_TRUE(platform::quitting());
    EXPECT_EQ(Module1::CurrentCountry, "de-ch") << "the steps before the check ran";
    EXPECT_TRUE(Module1::OutputFolder.isNull()) << "the steps after it did not";
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_EQ(Module1::ScrParameter, "-d");
    EXPECT_EQ(App::instance().m, nullptr);
    EXPECT_EQ(App::instance().d, nullptr);
    EXPECT_TRUE(desktop.policies.isEmpty());
}
