/*
 * Runs the application's opening event in a temporary home and checks what it leaves behind. That
 * covers the capture options, language, capture folder, Dock icon policy and badge, status item
 * and notification delegate, and the preferences it reads. The fixture puts an executable capture
 * tool in a temporary folder and names it through FENNROW_SCREENCAPTURE. Tests that point the
 * variable at a missing file show the order of the opening's steps: those before the tool check
 * still run, those after do not. Preference files are written under the home before open() and
 * must be left untouched by reading.
 */
#include "about/ModuleErrorAndFeature.h"
#include "capture/MyCocoaStatusItemMBS.h"
#include "capture/MyNSUserNotificationCenterDelegateMBS.h"
#include "core/App.h"
#include "core/Module1.h"
#include "core/Pictures.h"

#include "platform/Preferences.h"

#include "support/DamagedPreferences.h"
#include "support/Doubles.h"
#include "support/FifoAtPath.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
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
    // Preferred languages de-CH then en-US, so a full opening sets CurrentCountry to de-ch.
    doubles::Locale locale{{QStringLiteral("de-CH"), QStringLiteral("en-US")}};

    void SetUp() override
    {
        // The tool is a shell script with only a shebang line; it only has to exist and carry the
        // owner execute bit.
        const QString tool = toolDir.path() + QStringLiteral("/screencapture");
        QFile file(tool);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        qputenv("FENNROW_SCREENCAPTURE", tool.toUtf8());
        App::instance().setExecutableFile(
            platform::FolderItem(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture")));
    }
    // The variable is cleared after each test so the tool path does not reach tests outside this
    // fixture.
    void TearDown() override { qunsetenv("FENNROW_SCREENCAPTURE"); }

    QString folder() const { return home.pictures() + QStringLiteral("/Fennrow Screen Capture"); }
    // Event_Opening runs inside dispatch so a quit during the opening stops the rest of it.
    void open() { platform::dispatch([] { App::instance().Event_Opening(); }); }
};

} // namespace

TEST_F(Opening, PreparesTheRunWithTheDefaults)
{
    open();

    App& app = App::instance();
    // Default options: ScrParameter grows from -d to the interactive and type options, with PNG
    // taken from the .png extension.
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
        // The run state is reset before each case because the opening appends to ScrParameter and
        // sets InteractiveMode.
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

    // A new file followed by an activation counts again, giving 3; with the icon hidden, an
    // activation leaves the badges as they were.
    home.writeFile(QStringLiteral("Pictures/Fennrow Screen Capture/c.png"));
    platform::dispatch([] { App::instance().Event_Activated(); });
    EXPECT_EQ(desktop.badges, (QStringList{"2", "2", "3"}));

    Module1::DockIconVisible = false;
    platform::dispatch([] { App::instance().Event_Activated(); });
    EXPECT_EQ(desktop.badges.size(), 3) << "without the Dock icon an activation does nothing";
}

TEST_F(Opening, AMissingCaptureToolEndsTheRunBeforeTheFolderAndMenu)
{
    // Pointing the variable at a file that does not exist makes the tool check fail.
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

TEST_F(Opening, StartsWithThePreferencesTheUserLeftWherePresentAndValid)
{
    struct Case {
        const char* what;
        QByteArray file; // empty: no file at all
        bool colour, dock, notify;
        QString options;
    };
    // Only true and false count as flags, and .exe or an extension without its point falls back to
    // PNG. A byte-order mark before the first line is skipped, so those files read as if it were
    // absent.
    std::vector<Case> cases{
        {"no preferences yet", {}, false, false, false, "-d -i  -t PNG "},
        {"all four set", "[General]\nUseColorIcons=true\nDockIconVisible=true\nFileExtension=.jpg\nEnableNotify=true\n",
         true, true, true, "-d -i  -t JPG "},
        {"some set", "[General]\nEnableNotify=true\nFileExtension=.jp2\n", false, false, true, "-d -i  -t JP2 "},
        {"values of another type or out of range",
         "[General]\nUseColorIcons=1\nDockIconVisible=yes\nFileExtension=.exe\nEnableNotify=1\n",
         false, false, false, "-d -i  -t PNG "},
        {"an extension without its point", "[General]\nFileExtension=jpg\n", false, false, false, "-d -i  -t PNG "},
        {"saved with a byte-order mark",
         "\xEF\xBB\xBF[General]\nUseColorIcons=true\nDockIconVisible=true\nFileExtension=.jpg\nEnableNotify=true\n", true,
         true, true, "-d -i  -t JPG "},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF; by hand\nFileExtension=.tif\n", false, false, false,
         "-d -i  -t TIF "},
    };
    // A damaged file gives the defaults, whatever its lines that parse hold.
    for (const DamagedPreferences& damaged : damagedPreferences())
        cases.push_back({damaged.what, damaged.bytes, false, false, false, "-d -i  -t PNG "});
    const doubles::Appearance light;
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    ASSERT_TRUE(file.startsWith(home.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The run state goes back to its defaults and the old file is removed before each case, so
        // one case's values cannot carry into the next.
        Module1::ScrParameter = QStringLiteral("-d");
        Module1::FileExtension = QStringLiteral(".png");
        Module1::UseColorIcons = Module1::DockIconVisible = Module1::EnableNotify = false;
        desktop.policies.clear();
        QFile::remove(file);
        if (!c.file.isEmpty())
            home.writeFile(QDir(home.path()).relativeFilePath(file), c.file);

        open();

        EXPECT_EQ(Module1::UseColorIcons, c.colour);
        EXPECT_EQ(Module1::DockIconVisible, c.dock);
        EXPECT_EQ(Module1::EnableNotify, c.notify);
        EXPECT_EQ(Module1::ScrParameter, c.options);
        // Policy 0 with the Dock icon shown and 2 with it hidden, as in the defaults test.
        EXPECT_EQ(desktop.policies, QList<long>{c.dock ? 0 : 2});
        ASSERT_NE(Module1::e, nullptr);
        // The status item's picture must be the shared colour or black-and-white picture, compared
        // by reference.
        EXPECT_EQ(Module1::e->image()->picture(), c.colour ? Screencapture16() : Screencapture_bw16())
            << "the status icon in the style the user left";
        EXPECT_FALSE(platform::quitting());
        // Reading leaves the file as it was, damaged or not.
        QFile read(file);
        // Reading must leave the file byte for byte as written, damaged or not; with no file, the
        // opening must not create one.
        if (c.file.isEmpty()) {
            EXPECT_FALSE(read.exists());
        } else {
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            EXPECT_EQ(read.readAll(), c.file);
        }
    }
}

TEST_F(Opening, WhatThePreferencesWindowWroteIsWhatTheNextLaunchStartsWith)
{
    // DataLoaded is set before writePrefs, as in the FIFO test below, and cleared again for the
    // next launch.
    Module1::DataLoaded = true;
    Module1::UseColorIcons = true;
    Module1::DockIconVisible = true;
    Module1::EnableNotify = true;
    Module1::PrefsFileExtension = QStringLiteral(".tif");
    Module1::writePrefs();

    // The next launch.
    Module1::DataLoaded = false;
    // Everything the file should carry is reset to its default, so the values seen after open()
    // can only come from the file.
    Module1::UseColorIcons = Module1::DockIconVisible = Module1::EnableNotify = false;
    Module1::FileExtension = Module1::PrefsFileExtension = QStringLiteral(".png");
    open();

    EXPECT_TRUE(Module1::UseColorIcons);
    EXPECT_TRUE(Module1::DockIconVisible);
    EXPECT_TRUE(Module1::EnableNotify);
    EXPECT_EQ(Module1::FileExtension, ".tif");
    EXPECT_EQ(Module1::ScrParameter, "-d -i  -t TIF ");
    EXPECT_EQ(desktop.policies, QList<long>{0});
    EXPECT_FALSE(desktop.badges.isEmpty()) << "the Dock icon shows its badge";
}

// A FIFO where the preferences file belongs: the launch goes on at once with
// the defaults, and a write of the preferences window later holds up nothing.
TEST_F(Opening, AFifoAtThePreferencesPathStartsAtOnceWithTheDefaults)
{
    const QString file = platform::preferencesFile(QString::fromLatin1(platform::BundleIdentifier));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    // Opening a FIFO for reading blocks until a writer appears, so the opening and the later write
    // must each finish within 3000 ms.
    const FifoAtPath fifo(QFile::encodeName(file));
    ASSERT_TRUE(fifo.made());
    QElapsedTimer took;
    took.start();

    open();
    EXPECT_LT(took.elapsed(), 3000) << "the opening waited for the FIFO";
    EXPECT_FALSE(platform::quitting());
    EXPECT_FALSE(Module1::UseColorIcons);
    EXPECT_FALSE(Module1::DockIconVisible);
    EXPECT_FALSE(Module1::EnableNotify);
    EXPECT_EQ(Module1::ScrParameter, "-d -i  -t PNG ");
    ASSERT_NE(Module1::e, nullptr) << "the status item is made";

    Module1::DataLoaded = true;
    Module1::EnableNotify = true;
    took.restart();
    Module1::writePrefs();
    EXPECT_LT(took.elapsed(), 3000) << "the write waited for the FIFO";
    // The write leaves the FIFO in place instead of replacing it with a regular file.
    EXPECT_TRUE(fifo.stillThere());
}

TEST_F(Opening, PreparesTheBuildPlatformAndProcessorStringsFirst)
{
    struct Case {
        bool arm;
        const char* cpu;
    };
    // On an arm machine the CPU string is built from the brand text; otherwise it comes from the
    // hardware overview and is only checked to have changed.
    for (const Case& c : {Case{true, "CPU: Apple M3 Pro"}, Case{false, ""}}) {
        SCOPED_TRACE(c.cpu);
        doubles::SystemFacts facts;
        facts.arm = c.arm;
        facts.brand = QStringLiteral("Apple M3 Pro");
        // Stale values make sure each string is set afresh by this opening.
        ModuleErrorAndFeature::BuildString = QStringLiteral("stale");
        ModuleErrorAndFeature::PlatformString = QStringLiteral("stale");
        ModuleErrorAndFeature::CPUString = QStringLiteral("stale");
        // A missing tool ends the opening at its check: the strings come before it.
        qputenv("FENNROW_SCREENCAPTURE", (toolDir.path() + QStringLiteral("/absent")).toUtf8());

        open();

        // 26.0.0 matches the version data checked in the App tests.
        EXPECT_EQ(ModuleErrorAndFeature::BuildString, "Version: 26.0.0  64 Bit") << "the short form";
        EXPECT_EQ(ModuleErrorAndFeature::PlatformString, QStringLiteral("Platform: macOS\u00AE 14.2.1"));
        if (c.arm)
            EXPECT_EQ(ModuleErrorAndFeature::CPUString, QString::fromLatin1(c.cpu));
        else // from the hardware overview, whatever this machine has
            EXPECT_NE(ModuleErrorAndFeature::CPUString, "stale");
        // Resets the runtime state between cases, since each case's opening ends in a quit at the
        // tool check.
        platform::resetRuntimeState();
    }
}
