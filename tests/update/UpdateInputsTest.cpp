/*
 * Checks the inputs the updater reads and the texts its dialogs show.
 * ModuleUpdater::InitUpdateValues fills the static CurAppVersion from the app's version data, and
 * it fills AppUpdateURL from a built-in address unless FENNROW_UPDATE_URL holds a non-empty value.
 * Each UpdateLanguage accessor takes a language code and returns a translated text or its English
 * default. The statics, the environment, the default locale and the loaded translations are
 * process-wide, so they carry over from one test to the next.
 */
#include "update/ModuleUpdater.h"
#include "update/UpdateLanguage.h"

#include "core/App.h"
#include "platform/SystemServices.h"

#include <gtest/gtest.h>

namespace {

// InitUpdateValues falls back to this address whenever the environment gives none, and it must
// match the built-in value character for character.
const char* const builtInAddress = "https://updates.tamrix.example/updates/fsc.plist";

} // namespace

TEST(ModuleUpdater, InitUpdateValuesSetsTheRunningVersionAndTheAddress)
{
    // Removing the variable makes InitUpdateValues choose the built-in address; the two emptiness
    // checks hold only if nothing in the process called InitUpdateValues before this test.
    qunsetenv("FENNROW_UPDATE_URL");
    EXPECT_TRUE(ModuleUpdater::CurAppVersion.isEmpty());
    EXPECT_TRUE(ModuleUpdater::AppUpdateURL.isEmpty());

    ModuleUpdater::InitUpdateValues();
    EXPECT_EQ(ModuleUpdater::CurAppVersion, "26.0.0");
    EXPECT_EQ(ModuleUpdater::AppUpdateURL, builtInAddress);

    // Overwriting both statics shows that a second call sets them again rather than keeping values
    // already present.
    ModuleUpdater::CurAppVersion = QStringLiteral("changed");
    ModuleUpdater::AppUpdateURL = QStringLiteral("changed");
    ModuleUpdater::InitUpdateValues();
    EXPECT_EQ(ModuleUpdater::CurAppVersion, "26.0.0");
    EXPECT_EQ(ModuleUpdater::AppUpdateURL, builtInAddress);
}

TEST(ModuleUpdater, TheVersionIsPlainDecimalNumbers)
{
    struct Case {
        int major, minor, bug;
        const char* text;
    };
    const Case cases[] = {{1, 12, 3, "1.12.3"}, {1234, 5678, 90, "1234.5678.90"}, {0, 0, 0, "0.0.0"}};
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // would group 1234 as 1.234
    for (const Case& c : cases) {
        // Starts from the app's current version data so that only the fields set below differ from
        // it.
        platform::VersionData data = App::instance().versionData();
        data.majorVersion = c.major;
        data.minorVersion = c.minor;
        data.bugVersion = c.bug;
        // Stage and non-release numbers get non-zero values, so the expected text proves they are
        // left out of CurAppVersion.
        data.stageCode = 1;
        data.nonReleaseVersion = 7;
        App::instance().setVersionData(data);
        ModuleUpdater::InitUpdateValues();
        EXPECT_EQ(ModuleUpdater::CurAppVersion, c.text);
    }
}

TEST(ModuleUpdater, TheEnvironmentReplacesTheAddress)
{
    // A loopback address in the variable replaces the built-in one, while the version is still set
    // as before.
    qputenv("FENNROW_UPDATE_URL", "http://127.0.0.1:8080/updates/fsc.plist");
    ModuleUpdater::InitUpdateValues();
    EXPECT_EQ(ModuleUpdater::AppUpdateURL, "http://127.0.0.1:8080/updates/fsc.plist");
    EXPECT_EQ(ModuleUpdater::CurAppVersion, "26.0.0");

    // A variable that is set but empty counts as unset, so the built-in address comes back;
    // removing it afterwards leaves later tests with the default.
    qputenv("FENNROW_UPDATE_URL", "");
    ModuleUpdater::InitUpdateValues();
    EXPECT_EQ(ModuleUpdater::AppUpdateURL, builtInAddress) << "an empty variable replaces nothing";
    qunsetenv("FENNROW_UPDATE_URL");
}

namespace {

// Ties an accessor to the key name the test translation renders and to the exact English text it
// returns when no translation applies.
struct Text {
    const char* name;
    QString (*accessor)(const QString&);
    const char* english;
};

// langCheckForUpdate and langAppUpdate share one English text, so only the translated check can
// tell their keys apart; each English string must match its accessor verbatim, spelling included.
const Text texts[] = {
    {"langCheckForUpdate", UpdateLanguage::langCheckForUpdate, "Check for update"},
    {"langVinfoNewVersionsInfo", UpdateLanguage::langVinfoNewVersionsInfo, "Information about the new release:"},
    {"langVinfoCurrent", UpdateLanguage::langVinfoCurrent, "Your version:"},
    {"langVinfoDownload", UpdateLanguage::langVinfoDownload, "Download new release"},
    {"langVinfoNewVersion", UpdateLanguage::langVinfoNewVersion, "Current release:"},
    {"langVinfoProductInfoHelpTag", UpdateLanguage::langVinfoProductInfoHelpTag, "Show release notes"},
    {"langVinfoProductInfo", UpdateLanguage::langVinfoProductInfo, "Information about the app"},
    {"langAppUpdate", UpdateLanguage::langAppUpdate, "Check for update"},
    {"langCloseButton", UpdateLanguage::langCloseButton, "Close"},
    {"langVersionsCheck1", UpdateLanguage::langVersionsCheck1, " Not enough paretemers for function CheckVersion()"},
    {"langError", UpdateLanguage::langError, "Error:"},
    {"langVersionsCheck0", UpdateLanguage::langVersionsCheck0, "You have the current release"},
    {"langVersionsCheck2", UpdateLanguage::langVersionsCheck2, " CheckVersion(): incorrect ULR or server not available"},
    {"langVersionsCheck3", UpdateLanguage::langVersionsCheck3,
     " CheckUpdate(): incorrect XML format in zr.plist or file not available"},
    {"langVersionsCheck4", UpdateLanguage::langVersionsCheck4,
     " CheckUpdate(): syntax error in zr.plit. File cannot read or versions information not available"},
    {"langVersionsCheck5", UpdateLanguage::langVersionsCheck5, "Your app needs to be updated"},
};

} // namespace

TEST(UpdateLanguage, EnglishDefaultsWithoutATranslation)
{
    // With no translation loaded, both the user's language (an empty code) and an explicit code
    // give English.
    platform::UnloadTranslations();
    for (const Text& text : texts) {
        EXPECT_EQ(text.accessor(QString()), text.english) << text.name;
        EXPECT_EQ(text.accessor(QStringLiteral("fr")), text.english) << text.name;
    }
}

TEST(UpdateLanguage, EachTextHasAKeyOfItsOwn)
{
    // The test translation renders every key as "de:" and the accessor's name.
    ASSERT_TRUE(platform::LoadTranslations(QStringLiteral(FENNROW_UPDATE_TEST_TRANSLATIONS), {QStringLiteral("de")}));
    // Each rendered text carries the accessor's own name, so two accessors reading one key would
    // fail here; French is absent from the bundle and falls back to English even with German
    // loaded.
    for (const Text& text : texts) {
        EXPECT_EQ(text.accessor(QString()), QStringLiteral("de:") + text.name) << "the user's language";
        EXPECT_EQ(text.accessor(QStringLiteral("de")), QStringLiteral("de:") + text.name) << "a given language";
        EXPECT_EQ(text.accessor(QStringLiteral("fr")), text.english) << "a language the bundle lacks";
    }
    // Unloading restores the English defaults for the tests that follow.
    platform::UnloadTranslations();
}
