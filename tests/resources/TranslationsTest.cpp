// The German translation in the bundle: every text key has a German text of
// the shape its callers rely on, and the platform's lookup finds it.

#include "platform/SystemServices.h"

#include <QFile>
#include <QSet>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the German translation file shipped in the bundle, and the platform lookup that loads it
// for a user's languages. The German fixture loads fennrow_de.qm into its own QTranslator, and
// de() asks it for a context and key. GermanKey runs the same shape checks once for each entry of
// keys. The other German tests check texts whose form callers depend on: document names, a
// placeholder line, line layout, addresses, trailing blanks and access keys. The GermanLookup
// tests go through LoadTranslations and LocalizedString, pairing each load with UnloadTranslations
// so the next case starts with nothing loaded.
const QString resources = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/");
const QString translations = resources + QStringLiteral("translations");

// A QTranslator context and source text; together they name one message.
struct Key {
    const char* context;
    const char* source;
};

// Lets gtest print a failing parameter as context.source rather than as raw bytes.
void PrintTo(const Key& k, std::ostream* os) { *os << k.context << '.' << k.source; }

// Each entry becomes one GermanKey test, named context_source by the generator below, so a
// repeated entry would give two tests the same name.
const Key keys[] = {
    {"ModuleLanguage", "langAppInfoURL"},
    {"ModuleLanguage", "langOpenHomepage"},
    {"ModuleLanguage", "langNewInThisRelease"},
    {"ModuleLanguage", "langMnuWindow"},
    {"ModuleLanguage", "langMnuHelpBook"},
    {"ModuleLanguage", "langMnuProductPage"},
    {"ModuleLanguage", "langMnuReportProblem"},
    {"ModuleLanguage", "langMnuRequestFeature"},
    {"ModuleLanguage", "langProductPageWeb"},
    {"ModuleLanguage", "langAbout"},
    {"ModuleLanguage", "langMoreApps"},
    {"ModuleLanguage", "langSettings"},
    {"ModuleLanguage", "langQuit"},
    {"ModuleLanguage", "langAppsURL"},
    {"ModuleLanguage", "langAppName"},
    {"ModuleLanguage", "langCopyToClipboard"},
    {"ModuleLanguage", "langCaptureCursor"},
    {"ModuleLanguage", "langInteractive"},
    {"ModuleLanguage", "langOnlyTheMainDisplay"},
    {"ModuleLanguage", "langSendScrCaptureAsEmail"},
    {"ModuleLanguage", "langCaptureSoundOff"},
    {"ModuleLanguage", "langOpenInPreview"},
    {"ModuleLanguage", "langCaptureSingleWindow"},
    {"ModuleLanguage", "langWithoutShadow"},
    {"ModuleLanguage", "langCaptureWindowWithoutAttachedWindow"},
    {"ModuleLanguage", "langCaptureScreenWithSelectedWindowArea"},
    {"ModuleLanguage", "langTakeScreenCapture"},
    {"ModuleLanguage", "langDisplayInColor"},
    {"ModuleLanguage", "langShowIconInDock"},
    {"ModuleLanguage", "langAppInfoTextString"},
    {"ModuleLanguage", "langTimerDelay"},
    {"ModuleLanguage", "lang10Sec"},
    {"ModuleLanguage", "lang3Sec"},
    {"ModuleLanguage", "lang5Sec"},
    {"ModuleLanguage", "lang15Sec"},
    {"ModuleLanguage", "langOpenScrFolder"},
    {"ModuleLanguage", "langOutputFormat"},
    {"ModuleLanguage", "langEnableNotify"},
    {"ModuleLanguage", "langScrCreated"},
    {"ModuleLanguage", "langScrCopiedToClip"},
    {"ModuleLanguage", "langScrToMail"},
    {"ModuleLanguage", "langScrToPreview"},
    {"ModuleLanguage", "langInteractiveToolTip"},
    {"ModuleLanguage", "langScrToolNotFound"},
    {"ModuleLanguage", "langScrToolNotExecutable"},
    {"ModuleLanguage", "langScrFileClick"},
    {"ModuleLanguage", "langNewInThisReleaseHelp"},
    {"ModuleLanguage", "langHelpBookName"},
    {"ModuleLanguage", "langTamrixEmail"},
    {"ModuleLanguage", "langTamrixURL"},
    {"ModuleLanguage", "langPrivacyPolicy"},
    {"ModuleLanguage", "langPrivacyPolicyURL"},
    {"ModuleLanguage", "langClickToClose"},
    {"ModuleLanguage", "langAppInfoHT"},
    {"ModuleLanguage", "langCaptureTouchbar"},
    {"ModuleLanguage", "langTamrixURLLong"},
    {"ModuleLanguage", "langNewsURL"},
    {"ModuleLanguage", "langNews"},
    {"ModuleLanguage", "langMailToHT"},
    {"ModuleLanguage", "langTamrixSiteURL"},
    {"UpdateLanguage", "langCheckForUpdate"},
    {"UpdateLanguage", "langVinfoNewVersionsInfo"},
    {"UpdateLanguage", "langVinfoCurrent"},
    {"UpdateLanguage", "langVinfoDownload"},
    {"UpdateLanguage", "langVinfoNewVersion"},
    {"UpdateLanguage", "langVinfoProductInfoHelpTag"},
    {"UpdateLanguage", "langVinfoProductInfo"},
    {"UpdateLanguage", "langAppUpdate"},
    {"UpdateLanguage", "langCloseButton"},
    {"UpdateLanguage", "langVersionsCheck1"},
    {"UpdateLanguage", "langError"},
    {"UpdateLanguage", "langVersionsCheck0"},
    {"UpdateLanguage", "langVersionsCheck2"},
    {"UpdateLanguage", "langVersionsCheck3"},
    {"UpdateLanguage", "langVersionsCheck4"},
    {"UpdateLanguage", "langVersionsCheck5"},
    {"Notifications", "langShow"},
    {"MenuBar", "FileMenu"},
    {"MenuBar", "FileQuit"},
    {"MenuBar", "EditMenu"},
    {"MenuBar", "EditUndo"},
    {"MenuBar", "EditCut"},
    {"MenuBar", "EditCopy"},
    {"MenuBar", "EditPaste"},
    {"MenuBar", "EditClear"},
    {"MenuBar", "EditSelectAll"},
};

// Status lines that follow "Error:" directly and so begin with their blank.
bool followsErrorLabel(const Key& k)
{
    // Copied into a std::string so that == compares the text and not the pointers.
    const std::string s = k.source;
    return s == "langVersionsCheck1" || s == "langVersionsCheck2" || s == "langVersionsCheck3"
        || s == "langVersionsCheck4";
}

class German : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against an empty translator,
        // where every lookup would miss.
        ASSERT_TRUE(translator.load(QStringLiteral("fennrow_de"), translations))
            << "no fennrow_de.qm in " << translations.toStdString();
    }
    // A key the file lacks comes back as a null string, which HasATextOfTheHouseShape treats as a
    // missing text.
    QString de(const char* context, const char* source) const { return translator.translate(context, source); }
    // Most keys live in the ModuleLanguage context.
    QString de(const char* source) const { return de("ModuleLanguage", source); }

    // Not installed in the application; only de() reads it, and each test loads it afresh.
    QTranslator translator;
};

// Gives a TEST_P both de() and GetParam().
class GermanKey : public German, public ::testing::WithParamInterface<Key> {};

} // namespace

TEST_P(GermanKey, HasATextOfTheHouseShape)
{
    const Key& k = GetParam();
    const QString text = de(k.context, k.source);
    // Null means the key is absent; an empty translation is caught by the next check.
    ASSERT_FALSE(text.isNull()) << "no German text";
    // A text of blanks only counts as empty.
    ASSERT_FALSE(text.trimmed().isEmpty());
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_FALSE(text.contains(QLatin1Char('\t')));
    EXPECT_FALSE(text.contains(QStringLiteral("  "))) << "two blanks in a row";
    // Exactly one leading blank: " Zeit" passes, "  Zeit" and "Zeit" fail. Since the trimmed text
    // is not empty, a text starting with a blank has at least two characters, so at(1) is in
    // range; likewise front() below has a character to read.
    if (followsErrorLabel(k))
        EXPECT_TRUE(text.startsWith(QLatin1Char(' ')) && text.at(1) != QLatin1Char(' ')) << "needs one leading blank";
    else
        EXPECT_NE(text.front(), QLatin1Char(' '));
}

// Names the instances e.g. UpdateLanguage_langError.
INSTANTIATE_TEST_SUITE_P(Bundle, GermanKey, ::testing::ValuesIn(keys),
                         [](const auto& info) { return std::string(info.param.context) + "_" + info.param.source; });

TEST_F(German, DocumentNamesNameDocumentsInTheBundle)
{
    // Both document names must end in .pdf and name a file lying directly in Resources.
    for (const char* source : {"langHelpBookName", "langNewInThisReleaseHelp"}) {
        const QString name = de(source);
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << source;
        EXPECT_TRUE(QFile::exists(resources + name)) << "the bundle lacks " << name.toStdString();
    }
    // A name left in English fails here even though its file exists.
    EXPECT_NE(de("langHelpBookName"), QStringLiteral("Fennrow Screen Capture.pdf"));
    EXPECT_NE(de("langNewInThisReleaseHelp"), QStringLiteral("New in this release.pdf"));
}

TEST_F(German, ToolMessagesKeepTheApplicationPlaceholderOnALineOfItsOwn)
{
    for (const char* source : {"langScrToolNotFound", "langScrToolNotExecutable"}) {
        // Split on newlines, the message has three lines.
        const QStringList lines = de(source).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << source;
        // The middle line is the placeholder and its trailing blank, nothing else.
        EXPECT_EQ(lines.at(1), QStringLiteral("##APP## ")) << source;
        // A second placeholder in the first or third line fails this count.
        EXPECT_EQ(de(source).count(QStringLiteral("##APP##")), 1) << source;
    }
}

TEST_F(German, FeatureTextKeepsTheLayoutOfTheEnglishOne)
{
    const QStringList lines = de("langAppInfoTextString").split(QLatin1Char('\n'));
    // Of the 29 lines, 3 are empty and 23 start with the bullet and a blank, leaving 3 other
    // lines.
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines.count(QString()), 3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("\u2022 ")); }),
              23);
    for (const QString& line : lines)
        EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
    // Indices 1, 12 and 19 are the 2nd, 13th and 20th lines; with exactly three empty lines, these
    // are all of them.
    for (int i : {1, 12, 19})
        EXPECT_TRUE(lines.at(i).isEmpty()) << "line " << i + 1;
}

TEST_F(German, AddressesAreTheMakersOwn)
{
    for (const char* source : {"langAppInfoURL", "langProductPageWeb", "langAppsURL", "langPrivacyPolicyURL",
                               "langTamrixURLLong", "langNewsURL", "langTamrixSiteURL"}) {
        // In strict mode a text with characters a URL may not hold makes the URL invalid instead
        // of being fixed up.
        const QUrl url(de(source), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << source;
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << source;
        EXPECT_TRUE(url.host().endsWith(QStringLiteral("tamrix.example"))) << source;
    }
    // The home page is the site itself; the other pages keep their place.
    EXPECT_TRUE(QUrl(de("langTamrixURLLong")).path().isEmpty());
    // Both the long site address and the site address must have an empty path.
    EXPECT_TRUE(QUrl(de("langTamrixSiteURL")).path().isEmpty());
    // The remaining pages keep their paths, trailing slash included.
    EXPECT_TRUE(de("langAppInfoURL").endsWith(QStringLiteral("/apps/fsc/")));
    EXPECT_TRUE(de("langProductPageWeb").endsWith(QStringLiteral("/apps/fsc/")));
    EXPECT_TRUE(de("langPrivacyPolicyURL").endsWith(QStringLiteral("/security/")));
    EXPECT_TRUE(de("langNewsURL").endsWith(QStringLiteral("/news/")));
    // Display texts: a web address without scheme, a mail address.
    EXPECT_FALSE(de("langTamrixURL").contains(QStringLiteral("://")));
    // Shown as text, so it has an at sign but no mailto prefix.
    EXPECT_TRUE(de("langTamrixEmail").contains(QLatin1Char('@')));
    EXPECT_FALSE(de("langTamrixEmail").startsWith(QStringLiteral("mailto:")));
}

TEST_F(German, TextsThatEndInABlankStillDo)
{
    // The menu shows these with nothing appended, as in English.
    EXPECT_TRUE(de("langAbout").endsWith(QLatin1Char(' ')));
    // The menu appends nothing, so the blank must be in the text itself.
    EXPECT_TRUE(de("langOpenScrFolder").endsWith(QLatin1Char(' ')));
    // Each of the two quote characters appears exactly once, so they form one pair.
    EXPECT_EQ(de("langScrToPreview").count(QChar(0x201E)), 1);
    EXPECT_EQ(de("langScrToPreview").count(QChar(0x201C)), 1);
}

TEST_F(German, MenuBarTextsHaveOneAccessKeyEachAndNoTwoShareOneInAMenu)
{
    const std::vector<std::vector<const char*>> menus = {
        {"FileMenu", "EditMenu"}, // the bar, beside "Fenster", which has none
        {"FileQuit"},
        {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"},
    };
    // The set starts empty for each menu, so letters may repeat across menus but not within one.
    for (const auto& menu : menus) {
        QSet<QChar> keys;
        for (const char* name : menu) {
            const QString text = de("MenuBar", name);
            // Exactly one ampersand per text.
            EXPECT_EQ(text.count(QLatin1Char('&')), 1) << name;
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            // Fatal, because the lines below read the character after the ampersand, which must
            // exist and be a letter.
            ASSERT_TRUE(at >= 0 && at + 1 < text.size() && text.at(at + 1).isLetter()) << name;
            // Compared in lower case, so "&D" and "&d" count as the same key.
            EXPECT_FALSE(keys.contains(text.at(at + 1).toLower())) << name << " shares its access key";
            keys.insert(text.at(at + 1).toLower());
        }
    }
}

TEST(GermanLookup, AGermanSpeakingUserGetsGermanTextsFromTheBundle)
{
    for (const QString& language : {QStringLiteral("de-DE"), QStringLiteral("de"), QStringLiteral("de-AT")}) {
        ASSERT_TRUE(platform::LoadTranslations(translations, {language})) << language.toStdString();
        // The key joins context and source with a dot; the second argument is the English default.
        EXPECT_EQ(platform::LocalizedString(QStringLiteral("ModuleLanguage.langHelpBookName"),
                                            QStringLiteral("Fennrow Screen Capture.pdf"), QString()),
                  QStringLiteral("Fennrow Screen Capture Hilfe.pdf"));
        EXPECT_EQ(platform::LocalizedString(QStringLiteral("UpdateLanguage.langCloseButton"), QStringLiteral("Close"),
                                            QString()),
                  QStringLiteral("Schließen"));
        // Unloaded each round so the next tag starts from the defaults.
        platform::UnloadTranslations();
    }
}

TEST(GermanLookup, TheFirstLanguageTheApplicationHasWinsAndEnglishIsOne)
{
    // The earliest language the application has decides. For fr-FR, de-DE, en-US there is no
    // French, so German wins; with en-US ahead of de-DE, English wins. The en_GB form with an
    // underscore also counts as English.
    const std::pair<QStringList, QString> cases[] = {
        {{"en-US", "de-DE"}, "Quit application"},
        {{"en_GB", "en", "de"}, "Quit application"},
        {{"fr-FR", "de-DE", "en-US"}, "Programm beenden"},
        {{"fr-FR", "en-US", "de-DE"}, "Quit application"},
        {{"de-AT", "en-US"}, "Programm beenden"},
        {{"fr-FR", "it-IT"}, "Quit application"},
    };
    for (const auto& [languages, text] : cases) {
        SCOPED_TRACE(languages.join(QLatin1Char(',')).toStdString());
        // Its result is not checked: where English wins it reports false, as
        // AnEnglishSpeakingUserKeepsTheDefaults expects.
        platform::LoadTranslations(translations, languages);
        EXPECT_EQ(platform::LocalizedString(QStringLiteral("ModuleLanguage.langQuit"), QStringLiteral("Quit application"),
                                            QString()),
                  text);
        platform::UnloadTranslations();
    }
}

TEST(GermanLookup, AnEnglishSpeakingUserKeepsTheDefaults)
{
    // Nothing is loaded for an English user, so the lookup falls back to the default passed in.
    EXPECT_FALSE(platform::LoadTranslations(translations, {QStringLiteral("en-US")}));
    EXPECT_EQ(platform::LocalizedString(QStringLiteral("ModuleLanguage.langQuit"), QStringLiteral("Quit application"),
                                        QString()),
              QStringLiteral("Quit application"));
    // Unloaded anyway, so no state carries into later tests.
    platform::UnloadTranslations();
}
