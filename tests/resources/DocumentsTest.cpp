// The help book and the release notes in the bundle: real PDF documents whose
// text explains what the menu shows, in English and in German.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Resource folder of the built bundle, joined at compile time from the macro and the literal.
// Every document path in this file is this prefix plus a bare file name, so it must keep its
// trailing slash.
const QString resources = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/");

// The document's text as a reader sees it: white space run together and
// typographic ligatures ("ff") read as their letters.
QString textOf(const QString& name)
{
    // Looking the tool up on the search path first turns a missing installation into one clear
    // failure. The empty string returned then also makes every later title and phrase check fail,
    // rather than passing vacuously.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
        return {};
    }
    QProcess process;
    // The output file "-" makes the tool write the text to standard output, which is read back
    // below. UTF-8 is requested so that German letters arrive intact.
    process.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), resources + name, QStringLiteral("-")});
    // waitForFinished returns false on a timeout after thirty seconds and also when the process
    // never started. Together with a nonzero exit code, each of these counts as a failure and
    // yields empty text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << name.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    // NFKC maps compatibility characters to plain ones; for example, the single ligature glyph "ﬀ"
    // becomes the two letters "ff". simplified() then collapses line breaks and space runs into
    // single spaces, so a phrase wrapped across lines in the PDF still matches its one-space
    // literal.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

// One document to check: its file name under the resource folder, the text its extracted content
// must begin with, and phrases that must appear anywhere in it.
struct DocumentCase {
    const char* file;
    const char* title;
    std::vector<const char*> phrases;
};

// gtest calls this to print a parameter in failure messages; it shows only the file name instead
// of the struct's raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.file; }

// Each document appears in an English and a German edition. The help books share the file name
// example and the format and delay wording that the menu uses.
const DocumentCase documentCases[] = {
    {"Fennrow Screen Capture.pdf",
     "Fennrow Screen Capture Help",
     {"Pictures folder", "FennrowScr_2026-06-08-043840.png", "JPEG 2000", "15 Seconds", "fsc@tamrix.example",
      "update window", "About window", "preferences window"}},
    {"Fennrow Screen Capture Hilfe.pdf",
     "Fennrow Screen Capture Hilfe",
     {"Bilder-Ordner", "FennrowScr_2026-06-08-043840.png", "JPEG 2000", "15 Sekunden", "fsc@tamrix.example",
      "Aktualisierungsfenster", "Info-Fenster", "Einstellungsfenster"}},
    {"New in this release.pdf", "New in this release", {"26.0.0", "PNG"}},
    {"Neu in dieser Version.pdf", "Neu in dieser Version", {"26.0.0", "PNG"}},
};

class BundleDocument : public ::testing::TestWithParam<DocumentCase> {};

} // namespace

// Checks the raw bytes for the PDF header and trailer first, then the extracted text for the title
// and phrases.
TEST_P(BundleDocument, IsAPdfWithItsTitleAndText)
{
    const DocumentCase& c = GetParam();
    QFile file(resources + QString::fromUtf8(c.file));
    // Stops this case at once when the file is absent, since none of the later checks could mean
    // anything.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the bundle lacks " << c.file;
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Trimmed because a trailing line break after the end marker is common and does not make the
    // file any less a PDF.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

    const QString text = textOf(QString::fromUtf8(c.file));
    // On failure, prints the first 200 characters so the actual opening of the document can be
    // seen.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.left(200).toStdString();
    for (const char* phrase : c.phrases)
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << c.file << " does not mention " << phrase;
}

// gtest test names allow only letters, digits and underscores. For example, "New in this
// release.pdf" becomes "New_in_this_release_pdf".
INSTANTIATE_TEST_SUITE_P(Bundle, BundleDocument, ::testing::ValuesIn(documentCases), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Every entry of the status menu, by the accessor of its title.
const char* const menuTitleKeys[] = {
    "langTakeScreenCapture", "langCopyToClipboard", "langCaptureCursor", "langInteractive",
    "langOnlyTheMainDisplay", "langCaptureTouchbar", "langSendScrCaptureAsEmail", "langCaptureSoundOff",
    "langOpenInPreview", "langCaptureSingleWindow", "langWithoutShadow", "langCaptureWindowWithoutAttachedWindow",
    "langCaptureScreenWithSelectedWindowArea", "langTimerDelay", "langOutputFormat", "langOpenScrFolder",
    "langMnuHelpBook", "langNewInThisRelease", "langOpenHomepage", "langPrivacyPolicy", "langNews",
    "langMoreApps", "langMnuProductPage", "langMnuRequestFeature", "langMnuReportProblem", "langSettings",
    "langAbout", "langQuit", "lang3Sec", "lang5Sec", "lang10Sec", "lang15Sec",
};

// Titles are spelled out here as literals, one per menu entry, followed by the delay choices and
// the output format names.
TEST(HelpBook, ExplainsEveryStatusMenuEntryByTheTitleTheMenuShows)
{
    const QString text = textOf(QStringLiteral("Fennrow Screen Capture.pdf"));
    const char* const english[] = {
        "Take screen capture", "Copy to clipboard", "Capture cursor", "Interactive", "Use only the main display",
        "Capture Touchbar", "Send screen capture as email", "Capture sound off", "Open in preview",
        "Capture single window", "Without shadow", "Capture window without attached window",
        "Capture the screen with selected window area", "Take the picture after a delay of", "Output format",
        "Show screen capture folder in finder", "Fennrow Screen Capture Help", "New in this release",
        "Open @Tamrix homepage", "Privacy Policy", "@Tamrix News", "More apps from @Tamrix", "Product information",
        "Check for update", "Feature Request", "Report Problem", "Preferences", "About", "Quit application",
        "3 Seconds", "5 Seconds", "10 Seconds", "15 Seconds", "BMP", "GIF", "JPG", "PDF", "PS", "TIF"};
    for (const char* title : english)
        EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << "the help book does not explain " << title;
}

TEST(HelpBook, GermanEditionUsesTheGermanMenuTitles)
{
    QTranslator german;
    // Loads the German translation from the bundle's translations folder; without it the test has
    // nothing to compare against.
    ASSERT_TRUE(german.load(QStringLiteral("fennrow_de"), resources + QStringLiteral("translations")));
    // The German help book's file name itself comes from the translation, so the test reads
    // whichever file the translation names.
    const QString text = textOf(german.translate("ModuleLanguage", "langHelpBookName"));
    ASSERT_FALSE(text.isEmpty());
    for (const char* key : menuTitleKeys) {
        // Trimmed because a translated title may carry padding spaces that the normalized PDF text
        // would not contain.
        const QString title = german.translate("ModuleLanguage", key).trimmed();
        EXPECT_TRUE(text.contains(title)) << "the German help does not explain " << key << " (\""
                                          << title.toStdString() << "\")";
    }
    // Taken from a different translation context than the menu titles, so it is checked
    // separately.
    const QString update = german.translate("UpdateLanguage", "langAppUpdate");
    EXPECT_TRUE(text.contains(update)) << update.toStdString();
}
