/*
 * Checks the English default texts of ModuleLanguage, the shape of its long feature text and rules
 * every text keeps. A loaded translation must replace only the keys it lists. An explicit language
 * argument and unloading both bring the defaults back.
 */
#include "core/ModuleLanguage.h"

#include "platform/SystemServices.h"

#include "support/Translation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ModuleLanguage, EnglishTextsWhoseExactFormIsEasyToGetWrong)
{
    EXPECT_EQ(ModuleLanguage::langAbout(), "About ");
    // The count of 37 includes the trailing blank checked next.
    EXPECT_EQ(ModuleLanguage::langOpenScrFolder().size(), 37);
    EXPECT_TRUE(ModuleLanguage::langOpenScrFolder().endsWith(QLatin1Char(' ')));
    EXPECT_EQ(ModuleLanguage::langScrToPreview(), QString::fromUtf8("Screen capture was opened in \xE2\x80\x9EPreview\xE2\x80\x9C"));
    EXPECT_EQ(ModuleLanguage::langScrToolNotFound(),
              "The basic operation system screen capture utility cannot be found\n##APP## \nmust be terminated");
    EXPECT_EQ(ModuleLanguage::langScrToolNotExecutable(),
              "The basic operation system screen capture utility cannot be executed\n##APP## \nmust be terminated");
    EXPECT_EQ(ModuleLanguage::langInteractiveToolTip(),
              "CTRL key = Copy to Clipboard\nSpace Key = toggle between mouse and window selection\n"
              "ESC key = Cancel screen capture");
    EXPECT_EQ(ModuleLanguage::langHelpBookName(), "Fennrow Screen Capture.pdf");
    EXPECT_EQ(ModuleLanguage::langNewInThisReleaseHelp(), "New in this release.pdf");
}

TEST(ModuleLanguage, FeatureTextHasItsShape)
{
    const QString text = ModuleLanguage::langAppInfoTextString();
    // Shape figures: 684 characters in 29 lines, 23 occurrences of character 0x2022 and 3 empty
    // lines, first a plain sentence.
    EXPECT_EQ(text.size(), 684);
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 29);
    EXPECT_EQ(text.count(QChar(0x2022)), 23);
    EXPECT_EQ(lines.count(QString()), 3);
    EXPECT_EQ(lines.first(), "Take screenshots easily.");
    EXPECT_EQ(lines.last(), QString::fromUtf8("\xE2\x80\xA2 TIF"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
}

TEST(ModuleLanguage, NoTextHoldsCarriageReturnsTabsOrDoubleBlanks)
{
    // The list macro applies FENNROW_TEXT to each entry, so every text accessor is called once; 60
    // entries are expected.
    const QStringList all = {
#define FENNROW_TEXT(name, english) ModuleLanguage::name(),
        FENNROW_MODULE_LANGUAGE(FENNROW_TEXT)
#undef FENNROW_TEXT
    };
    ASSERT_EQ(all.size(), 60);
    for (const QString& text : all) {
        EXPECT_FALSE(text.isEmpty());
        // No text may hold a carriage return, tab, double blank or leading blank; a trailing blank
        // stays allowed, as langAbout and langOpenScrFolder end in one.
        EXPECT_FALSE(text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\t')) || text.contains(QLatin1String("  "))
                     || text.startsWith(QLatin1Char(' ')))
            << text.toStdString();
    }
    // These pairs share one default value, which a translation may still split apart, as the next
    // test shows.
    EXPECT_EQ(ModuleLanguage::langAppInfoURL(), ModuleLanguage::langProductPageWeb());
    EXPECT_EQ(ModuleLanguage::langTamrixURLLong(), ModuleLanguage::langTamrixSiteURL());
    EXPECT_TRUE(ModuleLanguage::langAppInfoURL().endsWith(QLatin1String("/apps/fsc/")));
    EXPECT_TRUE(ModuleLanguage::langNewsURL().endsWith(QLatin1String("/news/")));
    EXPECT_TRUE(ModuleLanguage::langPrivacyPolicyURL().endsWith(QLatin1String("/security/")));
    for (const QString& url : {ModuleLanguage::langAppInfoURL(), ModuleLanguage::langAppsURL(),
                               ModuleLanguage::langPrivacyPolicyURL(), ModuleLanguage::langTamrixURLLong(),
                               ModuleLanguage::langNewsURL()})
        EXPECT_TRUE(url.startsWith(QLatin1String("https://"))) << url.toStdString();
}

TEST(ModuleLanguage, ATranslationReplacesOnlyItsOwnKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(compileTranslation(dir.path(), QStringLiteral("de"), QStringLiteral(R"(<context><name>ModuleLanguage</name>
<message><source>langProductPageWeb</source><translation>https://tamrix.example/de/apps/fsc/</translation></message>
<message><source>langScrToolNotFound</source><translation>Kein Werkzeug</translation></message>
</context>
)")));
    // The preferred list de-DE, en-US selects the de translation. Only the two keys it lists
    // change, and langAbout keeps its English text.
    ASSERT_TRUE(platform::LoadTranslations(dir.path(), {QStringLiteral("de-DE"), QStringLiteral("en-US")}));
    EXPECT_EQ(ModuleLanguage::langProductPageWeb(), "https://tamrix.example/de/apps/fsc/");
    EXPECT_EQ(ModuleLanguage::langAppInfoURL(), "https://tamrix.example/apps/fsc/") << "its twin keeps the default";
    EXPECT_EQ(ModuleLanguage::langScrToolNotFound(), "Kein Werkzeug");
    EXPECT_EQ(ModuleLanguage::langAbout(), "About ");
    // An explicit language argument bypasses the loaded translation and returns the default.
    EXPECT_EQ(ModuleLanguage::langProductPageWeb(QStringLiteral("en")), "https://tamrix.example/apps/fsc/");
    platform::UnloadTranslations();
    // After unloading, the call without an argument gives the default too.
    EXPECT_EQ(ModuleLanguage::langProductPageWeb(), "https://tamrix.example/apps/fsc/");
}
