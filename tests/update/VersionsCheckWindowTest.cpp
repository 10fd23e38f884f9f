/*
 * Tests the update check window against a loopback HTTP server and asserts what each check result
 * shows. The fixture points the window at the server through an environment variable. Each test
 * serves a version file built by plist, entry, downloads and offer, then opens or re-checks the
 * window and waits until the progress wheel hides. expectDisplay and expectInk compare the
 * controls with an Outcome, and unreadableTexts measures visible texts for clipping and overlap.
 * Tests close windows and wait on a QPointer until they are deleted, so a later case gets a new
 * window from instance().
 */
#include "update/VersionsCheckWindow.h"

#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "update/ModuleUpdater.h"
#include "support/ColourScheme.h"
#include "support/Contrast.h"
#include "support/Doubles.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinting.h"
#include "support/Translation.h"
#include "support/TimeBound.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using platform::Color;

namespace {

// Status texts the window shows for result codes 2, 3 and 4, compared character for character with
// InfoText.
const char* const checkingError2 = "Error: CheckVersion(): incorrect ULR or server not available";
const char* const checkingError3 = "Error: CheckUpdate(): incorrect XML format in zr.plist or file not available";
const char* const checkingError4 =
    "Error: CheckUpdate(): syntax error in zr.plit. File cannot read or versions information not available";

// Wraps the given key/string pairs in a complete plist document with a single top-level dict; the
// entries are inserted verbatim, so callers supply already escaped XML.
QByteArray plist(const QByteArray& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries
           + "</dict>\n</plist>\n";
}

// Produces one key/string pair of the plist dict; neither argument is escaped, which lets tests
// put entities such as &lt; into notes on purpose.
QByteArray entry(const QByteArray& key, const QByteArray& value)
{
    return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

// The download address is written as a one-element array under productDownloadURL, unlike the
// other keys, which are plain strings.
QByteArray downloads(const QByteArray& address)
{
    return "\t<key>productDownloadURL</key>\n\t<array>\n\t\t<string>" + address + "</string>\n\t</array>\n";
}

// A version description file offering `version`.
const QByteArray germanNotes = "Gr\xC3\xB6\xC3\x9F" "ere Bilder";

// An empty notesDE or notesEN leaves that key out of the file entirely, which is how the language
// test serves notes in one language only.
QByteArray offer(const QByteArray& version, const QByteArray& download = "https://tamrix.example/fsc-27.pkg",
                 const QByteArray& notesDE = germanNotes,
                 const QByteArray& notesEN = "Larger pictures")
{
    QByteArray entries = entry("productVersion", version);
    if (!notesDE.isEmpty())
        entries += entry("productReleaseNotesDE", notesDE);
    if (!notesEN.isEmpty())
        entries += entry("productReleaseNotesEN", notesEN);
    // A product page address for some other product, so the product link test can show the window
    // opens its own page and not this one.
    entries += entry("productPageURL", "https://elsewhere.example/other-product/");
    // The download array is appended last; an empty download still writes the key with an empty
    // string.
    return plist(entries + downloads(download));
}

// The update window pointed at a loopback server through the environment.
class UpdateWindow : public ::testing::Test {
protected:
    // Each window built during the test checks against this fixture's server; TearDown removes the
    // variable so it does not leak into the next test.
    void SetUp() override { qputenv("FENNROW_UPDATE_URL", server.url().toUtf8()); }
    void TearDown() override { qunsetenv("FENNROW_UPDATE_URL"); }

    // A check counts as running while the progress wheel is visible; every wait in this file is on
    // the wheel hiding.
    static bool checking(VersionsCheckWindow& w) { return w.Progress()->Visible(); }

    // Opens the window and waits for the result of the check it starts.
    VersionsCheckWindow& open()
    {
        // instance() either opens a window, which starts a check, or returns the open one; the
        // wait allows up to 10 s for that check to finish.
        VersionsCheckWindow& w = VersionsCheckWindow::instance();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checking(w); }, 10000)) << "no result";
        return w;
    }

    // Serves `body` with `status` and presses the check button; waits for the result.
    void checkAgain(VersionsCheckWindow& w, int status, const QByteArray& body)
    {
        // The response has to be armed before the click, because the click sends the request at
        // once.
        server.respond(status, body);
        w.CheckButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checking(w); }, 10000)) << "no result";
    }

    // Each fixture owns a new server; its requests list counts the GETs the window sent.
    LoopbackHttpServer server;
    // Records every address the window asks to open, so download and link tests can compare opened
    // without starting a browser.
    doubles::UrlOpener opener;
    doubles::Appearance appearance{false};
};

// What a result shows, control by control.
struct Outcome {
    bool infoShown;
    QString info;
    quint32 infoColor;
    bool newVersionShown;
    QString newVersion;
    quint32 newVersionColor;
    QString notes;
    bool downloadShown;
    bool checkIsDefault;
    bool linkAndCaptionShown;
};

// A text meant in `wanted` shows in it where that reads on the window, and
// elsewhere in the window's text colour, or for a colour with a hue (the red
// of the status line) in a shade of that hue that reads.
void expectInk(const platform::Label& label, quint32 wanted)
{
    // The background is the label's own Window colour, so the check follows whatever palette the
    // label has at this moment.
    const QColor ground = label.palette().color(QPalette::Window);
    const QColor shown = label.TextColor();
    // Case 1: the wanted colour reaches a 4.5:1 ratio, so it must be shown unchanged. Case 2: a
    // grey such as 0x000000 (saturation 0) that fails must give way to the palette's WindowText.
    // Case 3: anything else, such as red on a dark window, must keep its hue and be shaded until
    // it reaches 4.5:1.
    if (contrast::ratio(Color(wanted), ground) >= 4.5) {
        EXPECT_EQ(shown, Color(wanted)) << label.name().toStdString();
    } else if (Color(wanted).toHsl().hslSaturation() == 0) {
        EXPECT_EQ(shown, label.palette().color(QPalette::WindowText)) << label.name().toStdString();
    } else {
        EXPECT_TRUE(contrast::sameHue(shown, Color(wanted)))
            << label.name().toStdString() << " in " << shown.name().toStdString();
        EXPECT_GE(contrast::ratio(shown, ground), 4.5)
            << label.name().toStdString() << " in " << shown.name().toStdString();
    }
}

void expectDisplay(VersionsCheckWindow& w, const Outcome& d)
{
    // Every display check expects the check to be over first.
    EXPECT_FALSE(w.Progress()->Visible());
    EXPECT_EQ(w.InfoText()->Visible(), d.infoShown);
    EXPECT_EQ(w.InfoText()->Text(), d.info);
    expectInk(*w.InfoText(), d.infoColor);
    EXPECT_EQ(w.NewVersionText()->Visible(), d.newVersionShown);
    EXPECT_EQ(w.NewVersionText()->Text(), d.newVersion);
    expectInk(*w.NewVersionText(), d.newVersionColor);
    EXPECT_EQ(w.InformationField()->Text(), d.notes);
    EXPECT_EQ(w.DownloadBevelButton()->Visible(), d.downloadShown);
    // The download button keeps isDefault even while hidden. Only the check button's default flag
    // changes with the result, and it is false after a newer version.
    EXPECT_TRUE(w.DownloadBevelButton()->isDefault()) << "the download button stays marked as default";
    EXPECT_EQ(w.CheckButton()->isDefault(), d.checkIsDefault);
    // The product link and the current-release caption are always shown or hidden together.
    EXPECT_EQ(w.ProduktInfoText()->Visible(), d.linkAndCaptionShown);
    EXPECT_EQ(w.AktuelleVersionText()->Visible(), d.linkAndCaptionShown);
}

// Bounds of one named control as Left, Top, Width and Height report them, in the window's content
// coordinates.
struct Geometry {
    const char* name;
    int left, top, width, height;
};

QRect boundsOf(VersionsCheckWindow& w, const QString& name)
{
    auto* control = w.control<platform::Control>(name);
    // An unknown name yields an empty QRect, so a missing control fails the comparison instead of
    // dereferencing null.
    if (!control)
        return {};
    return QRect(control->Left(), control->Top(), control->Width(), control->Height());
}

// What keeps a text of the window from being read: a visible text drawn over
// another, cut by its control or by the window's edge. Labels are measured
// where they draw their text, buttons and the text area by their frames.
QStringList unreadableTexts(VersionsCheckWindow& w)
{
    // Each problem becomes one line of text, so a failing EXPECT_EQ against an empty list prints
    // all of them.
    QStringList problems;
    QList<std::pair<QString, QRect>> drawn;
    QWidget* content = w.content();
    // The order follows findChildren. Each rectangle is compared only with those collected before
    // it, so every overlapping pair is reported once, under the later widget's name.
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        // Visibility is judged relative to content, so a control counts as shown even when the
        // window itself is not yet on screen.
        if (!widget->isVisibleTo(content))
            continue;
        const QString name = widget->objectName();
        QRect text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Empty labels draw nothing and so cannot cover or be covered.
            if (label->text().isEmpty())
                continue;
            // The label's own alignment and word wrap are used, so the measured rectangle sits
            // where the text is actually drawn inside contentsRect.
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            text = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
            if (!label->contentsRect().contains(text))
                problems << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                                .arg(name, label->text())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A caption is cut when its width plus a frame on both sides exceeds the button; for
            // example, 100 px of text with a 2 px frame needs 104 px.
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            if (button->fontMetrics().boundingRect(button->text()).width() + 2 * frame > button->width())
                problems << name + QStringLiteral(" \"") + button->text() + QStringLiteral("\" is cut");
            // Buttons and text areas occupy their whole frame for the overlap test; other widget
            // kinds are skipped.
            text = button->rect();
        } else if (qobject_cast<QPlainTextEdit*>(widget)) {
            text = widget->rect();
        } else {
            continue;
        }
        // Maps the text rectangle from the widget into content coordinates so rectangles from
        // different parents can be compared.
        const QRect inWindow(widget->mapTo(content, text.topLeft()), text.size());
        if (!content->rect().contains(inWindow))
            problems << name + QStringLiteral(" is drawn past the window's edge");
        for (const auto& [other, rect] : drawn) {
            if (rect.intersects(inWindow))
                problems << name + QStringLiteral(" is drawn over ") + other;
        }
        drawn.append({name, inWindow});
    }
    return problems;
}

} // namespace

// Tries every ordered pair of result codes 0 to 5 under three languages and five system fonts,
// checking after each result that no text is cut, covered or past the edge.
TEST_F(UpdateWindow, EveryTextStaysReadableAfterAnyTwoResultsInEveryLanguage)
{
    // A language whose error lines outgrow the rows the status line has.
    QTemporaryDir wordy;
    // French status texts long enough to need more than the status line's rows, so wrapping and
    // growth get exercised.
    const char* const longer[][2] = {
        {"langError", "Erreur :"},
        {"langVersionsCheck1", " Pas assez de param\u00E8tres pour la fonction CheckVersion() ; la v\u00E9rification "
                               "des mises \u00E0 jour ne peut pas commencer"},
        {"langVersionsCheck2", " CheckVersion() : adresse incorrecte ou serveur de mises \u00E0 jour indisponible pour "
                               "le moment, veuillez r\u00E9essayer plus tard"},
        {"langVersionsCheck3", " CheckUpdate() : format XML incorrect dans le fichier de versions ou fichier "
                               "indisponible sur le serveur de mises \u00E0 jour"},
        {"langVersionsCheck4", " CheckUpdate() : erreur de syntaxe dans le fichier de versions. Le fichier ne peut pas "
                               "\u00EAtre lu ou les informations de version ne sont pas disponibles"},
    };
    QString messages;
    // Each key/text pair becomes one message element; the French texts are converted from UTF-8
    // before they are inserted.
    for (const auto& [key, text] : longer)
        messages += QStringLiteral("<message><source>%1</source><translation>%2</translation></message>\n")
                        .arg(QLatin1String(key), QString::fromUtf8(text));
    // Builds a French translation into the temporary folder under the UpdateLanguage context, the
    // same context that supplies the status texts.
    ASSERT_TRUE(compileTranslation(wordy.path(), QStringLiteral("fr"),
                                   QStringLiteral("<context><name>UpdateLanguage</name>\n%1</context>\n").arg(messages)));

    struct Language {
        const char* code;
        QString folder; // empty: the built-in English texts
    };
    // English needs no folder. German is read from the application bundle's translations, French
    // from the folder built above.
    const Language languages[] = {
        {"en", {}},
        {"de", QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations")},
        {"fr", wordy.path()},
    };
    // The system font as desktops set it: the default, points at 96 dots
    // per inch, and pixel sizes.
    struct SystemFont {
        const char* name;
        qreal points;
        int pixels;
    };
    // A value of 0 leaves that aspect of the font alone, so the first entry is the unchanged
    // default.
    const SystemFont systemFonts[] = {
        {"default", 0, 0}, {"10 pt", 10, 0}, {"11 pt", 11, 0}, {"15 px", 0, 15}, {"16 px", 0, 16},
    };
    const QFont defaultFont = QApplication::font();
    // Restores the application font even if an ASSERT ends the test early.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(defaultFont); });
    // The check started by opening never gets an answer, so the only results are the ones injected
    // through VersionSocket_Finished.
    server.mode = LoopbackHttpServer::Mode::Hang;
    for (const SystemFont& systemFont : systemFonts) {
        SCOPED_TRACE(systemFont.name);
        QFont font = defaultFont;
        if (systemFont.points > 0)
            font.setPointSizeF(systemFont.points);
        if (systemFont.pixels > 0)
            font.setPixelSize(systemFont.pixels);
        QApplication::setFont(font);
        for (const Language& language : languages) {
            SCOPED_TRACE(language.code);
            if (!language.folder.isEmpty()) {
                // Translations are loaded before the window is built, so every text comes out in
                // this language.
                ASSERT_TRUE(platform::LoadTranslations(language.folder, {QString::fromLatin1(language.code)}));
            }
            QPointer<VersionsCheckWindow> w = &VersionsCheckWindow::instance();
            // Presets the socket's fields so that code 5 has a version and release notes to show.
            w->VersionSocket().pNewVersion = "27.10.100";
            w->VersionSocket().pReleaseNotes = germanNotes;
            w->VersionSocket().pReleaseNotesEN = "Larger pictures";
            // Delivers a result directly, bypassing the network, and returns whatever
            // unreadableTexts finds right after it.
            const auto result = [&](int code) {
                w->VersionSocket_Finished(w->VersionSocket(), code);
                return unreadableTexts(*w);
            };
            // A failure first: the product link is still hidden.
            for (int code = 1; code <= 4; ++code)
                EXPECT_EQ(result(code), QStringList{}) << "code " << code;
            // 6 × 6 = 36 pairs. Each first result leaves the layout the second one starts from,
            // and only the second is checked.
            for (int first = 0; first <= 5; ++first) {
                for (int second = 0; second <= 5; ++second) {
                    result(first);
                    EXPECT_EQ(result(second), QStringList{}) << "code " << first << " then " << second;
                }
            }
            // Once the link is shown, a short status line leaves it where it belongs.
            result(5);
            EXPECT_EQ(boundsOf(*w, QStringLiteral("ProduktInfoText")), QRect(141, 90, 164, 20));
            EXPECT_EQ(boundsOf(*w, QStringLiteral("InfoText")), QRect(141, 65, 277, 20));
            EXPECT_EQ(w->InfoText()->font(), QApplication::font());
            // Closing deletes the window, and the wait on the QPointer ensures the next language
            // builds a new one with its own texts.
            w->Close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
            // Unloads so the next language, and the next font's English pass, start without
            // translations.
            platform::UnloadTranslations();
        }
    }
}

TEST_F(UpdateWindow, IsBuiltAsLaidOutAndStartsACheckAsItOpens)
{
    // Hang keeps the wheel spinning, so the window is inspected in its checking state.
    server.mode = LoopbackHttpServer::Mode::Hang;
    VersionsCheckWindow& w = VersionsCheckWindow::instance();
    // Opening sends exactly one request, without any button press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(server.requests.first(), "GET /updates/fsc.plist HTTP/1.1");

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Title(), "Check for update");
    // Expected width 626 and height 429; the layout bounds below are given for this size.
    EXPECT_EQ(w.Width(), 626);
    EXPECT_EQ(w.Height(), 429);
    // Minimise and close are offered, maximise is not.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);

    // Positions and sizes of all fourteen controls as built, in content coordinates.
    const Geometry layout[] = {
        {"StaticText2", 141, 43, 80, 20},        {"CurVersionsText", 221, 43, 100, 20},
        {"AktuelleVersionText", 430, 43, 105, 20}, {"NewVersionText", 537, 43, 97, 20},
        {"InfoText", 141, 65, 277, 20},          {"CheckButton", 430, 65, 174, 20},
        {"ProduktInfoText", 141, 90, 164, 20},   {"StaticText4", 20, 138, 476, 20},
        {"InformationField", 20, 161, 586, 227}, {"DownloadBevelButton", 431, 400, 174, 20},
        {"Separator1", 0, 122, 626, 4},          {"Progress", 607, 67, 16, 16},
        {"PushButton1", 20, 400, 109, 20},       {"LabelAppname", 141, 11, 465, 31},
    };
    for (const Geometry& g : layout)
        EXPECT_EQ(boundsOf(w, g.name), QRect(g.left, g.top, g.width, g.height)) << g.name;

    // Checking: the wheel spins, the rest is as built.
    EXPECT_TRUE(w.Progress()->Visible());
    // Controls visible during a check; the result controls below stay hidden until a result
    // arrives.
    for (platform::Control* shown : std::initializer_list<platform::Control*>{
             w.LabelAppname(), w.StaticText2(), w.CurVersionsText(), w.CheckButton(), w.Separator1(),
             w.StaticText4(), w.InformationField(), w.PushButton1()})
        EXPECT_TRUE(shown->Visible()) << shown->name().toStdString();
    for (platform::Control* hidden : std::initializer_list<platform::Control*>{
             w.AktuelleVersionText(), w.NewVersionText(), w.InfoText(), w.ProduktInfoText(),
             w.DownloadBevelButton()})
        EXPECT_FALSE(hidden->Visible()) << hidden->name().toStdString();

    EXPECT_EQ(w.LabelAppname()->Text(), "Fennrow Screen Capture");
    EXPECT_TRUE(w.LabelAppname()->font().bold());
    EXPECT_EQ(w.StaticText2()->Text(), "Your version:");
    EXPECT_EQ(w.CurVersionsText()->Text(), "26.0.0");
    EXPECT_EQ(w.AktuelleVersionText()->Text(), "Current release:");
    EXPECT_EQ(w.NewVersionText()->Text(), "Version");
    EXPECT_EQ(w.InfoText()->Text(), "Info:");
    // The status line starts in black, before any result sets its colour.
    EXPECT_EQ(w.InfoText()->TextColor(), Color(0x000000));
    EXPECT_EQ(w.CheckButton()->Caption(), "Check for update");
    EXPECT_TRUE(w.CheckButton()->isDefault());
    EXPECT_EQ(w.ProduktInfoText()->Text(), "Information about the app");
    EXPECT_EQ(w.ProduktInfoText()->toolTip(), "Show release notes");
    EXPECT_TRUE(w.ProduktInfoText()->font().underline());
    EXPECT_EQ(w.StaticText4()->Text(), "Information about the new release:");
    EXPECT_TRUE(w.InformationField()->Text().isEmpty());
    EXPECT_TRUE(w.InformationField()->isReadOnly());
    EXPECT_EQ(w.InformationField()->BackgroundColor(), Color(0xFFFFFF));
    EXPECT_EQ(w.DownloadBevelButton()->Caption(), "Download new release");
    EXPECT_TRUE(w.DownloadBevelButton()->isDefault());
    EXPECT_EQ(w.PushButton1()->Caption(), "Close");
    EXPECT_FALSE(w.PushButton1()->isDefault());
}

TEST_F(UpdateWindow, ResizingStretchesTheNotesAndSeparatorAndMovesTheBottomButtons)
{
    server.mode = LoopbackHttpServer::Mode::Hang;
    VersionsCheckWindow& w = VersionsCheckWindow::instance();
    // Grows the content by 100 in both directions. The notes field grows from 586×227 to 686×327,
    // the separator from 626 to 726 wide, and the bottom buttons move down from 400 to 500, the
    // download button also right from 431 to 531. The controls at the top do not move.
    w.setContentSize(726, 529);
    EXPECT_EQ(boundsOf(w, "InformationField"), QRect(20, 161, 686, 327));
    EXPECT_EQ(boundsOf(w, "Separator1"), QRect(0, 122, 726, 4));
    EXPECT_EQ(boundsOf(w, "DownloadBevelButton"), QRect(531, 500, 174, 20));
    EXPECT_EQ(boundsOf(w, "PushButton1"), QRect(20, 500, 109, 20));
    EXPECT_EQ(boundsOf(w, "CheckButton"), QRect(430, 65, 174, 20));
    EXPECT_EQ(boundsOf(w, "Progress"), QRect(607, 67, 16, 16));
    EXPECT_EQ(boundsOf(w, "NewVersionText"), QRect(537, 43, 97, 20));

    // Too small a request is clamped to a minimum of 450×200.
    w.resize(100, 100);
    EXPECT_EQ(w.Width(), 450) << "no narrower than the minimum";
    EXPECT_EQ(w.Height(), 200) << "no lower than the minimum";
}

TEST_F(UpdateWindow, TheTextsComeFromTheirOwnKeysInTheUsersLanguage)
{
    QTemporaryDir folder;
    // Each key is translated to its own name with a "de:" prefix, so a control showing the wrong
    // key reveals which one it shows.
    const char* const keys[] = {"langCheckForUpdate",   "langVinfoCurrent",          "langVinfoNewVersion",
                                "langAppUpdate",        "langVinfoProductInfo",      "langVinfoProductInfoHelpTag",
                                "langVinfoNewVersionsInfo", "langVinfoDownload",     "langCloseButton"};
    QString messages;
    for (const char* key : keys)
        messages += QStringLiteral("<message><source>%1</source><translation>de:%1</translation></message>\n")
                        .arg(QLatin1String(key));
    // Also adds langAppName under ModuleLanguage, because the application name comes from that
    // context and not from UpdateLanguage.
    ASSERT_TRUE(compileTranslation(
        folder.path(), QStringLiteral("de"),
        QStringLiteral("<context><name>UpdateLanguage</name>\n%1</context>\n"
                       "<context><name>ModuleLanguage</name><message><source>langAppName</source>"
                       "<translation>de:langAppName</translation></message></context>\n")
            .arg(messages)));
    ASSERT_TRUE(platform::LoadTranslations(folder.path(), {QStringLiteral("de")}));
    server.mode = LoopbackHttpServer::Mode::Hang;

    VersionsCheckWindow& w = VersionsCheckWindow::instance();
    EXPECT_EQ(w.Title(), "de:langCheckForUpdate");
    EXPECT_EQ(w.LabelAppname()->Text(), "de:langAppName");
    EXPECT_EQ(w.StaticText2()->Text(), "de:langVinfoCurrent");
    EXPECT_EQ(w.AktuelleVersionText()->Text(), "de:langVinfoNewVersion");
    EXPECT_EQ(w.CheckButton()->Caption(), "de:langAppUpdate");
    EXPECT_EQ(w.ProduktInfoText()->Text(), "de:langVinfoProductInfo");
    EXPECT_EQ(w.ProduktInfoText()->toolTip(), "de:langVinfoProductInfoHelpTag");
    EXPECT_EQ(w.StaticText4()->Text(), "de:langVinfoNewVersionsInfo");
    EXPECT_EQ(w.DownloadBevelButton()->Caption(), "de:langVinfoDownload");
    EXPECT_EQ(w.PushButton1()->Caption(), "de:langCloseButton");
    // Unloads so later tests see the built-in English texts again.
    platform::UnloadTranslations();
}

TEST_F(UpdateWindow, TheFirstResultOfAWindowByCode)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Outcome display;
    };
    // One case for each first result a window can show. Unlike the later results tested below, the
    // failures 3 and 4 expect black status text and hide the link and caption.
    const Case cases[] = {
        {"0: the same version", 200, offer("26.0.0"),
         {true, "You have the current release", 0xFF0000, true, "26.0.0", 0x000000, "", false, true, true}},
        {"0: a lower version is shown like an equal one", 200, offer("25.9"),
         {true, "You have the current release", 0xFF0000, true, "25.9", 0x000000, "", false, true, true}},
        {"3: not found", 404, offer("27.0"),
         {true, checkingError3, 0x000000, false, "Version", 0x000000, "", false, true, false}},
        {"4: no version in the file", 200, plist(entry("productPageURL", "x")),
         {true, checkingError4, 0x000000, false, "Version", 0x000000, "", false, true, false}},
        {"5: a newer version", 200, offer("27.1.0"),
         {true, "Your app needs to be updated", 0xFF0000, true, "27.1.0", 0xFF0000, "Larger pictures", true, false,
          true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Armed before open(), because opening starts the check.
        server.respond(c.status, c.body);
        QPointer<VersionsCheckWindow> w = &open();
        expectDisplay(*w, c.display);
        // Each case must start with a new window, so the window is closed and its deletion
        // awaited.
        w->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    }
}

TEST_F(UpdateWindow, NoResponseAndAnEmptyAddressAreReportedInTheStatusLineOnly)
{
    server.respond(200, offer("27.1.0"));
    VersionsCheckWindow& w = open();

    // Nothing listens at the address: code 2.
    {
        // The server is destroyed at the end of this block, so its address is left with nothing
        // listening and the check fails with code 2.
        LoopbackHttpServer gone;
        ModuleUpdater::AppUpdateURL = gone.url();
    }
    w.CheckButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checking(w); }, 10000));
    // After a failure the earlier newer-version display, its notes and its download button all
    // stay as they were.
    expectDisplay(w, {true, checkingError2, 0xFF0000, true, "27.1.0", 0xFF0000, "Larger pictures", true, false, true});

    // The check button takes the inputs as they stand: an empty address is code 1, at once.
    ModuleUpdater::AppUpdateURL.clear();
    w.CheckButton()->click();
    expectDisplay(w, {true, "Error: Not enough paretemers for function CheckVersion()", 0xFF0000, true, "27.1.0",
                      0xFF0000, "Larger pictures", true, false, true});
}

TEST_F(UpdateWindow, AFailureAfterANewVersionKeepsItsDisplayAndItsDownload)
{
    server.respond(200, offer("27.1.0", "https://tamrix.example/fsc-27.pkg"));
    VersionsCheckWindow& w = open();
    // A body that is not a version file gives code 3 and must not disturb the displayed offer.
    checkAgain(w, 200, "not a version description file");
    expectDisplay(w, {true, checkingError3, 0xFF0000, true, "27.1.0", 0xFF0000, "Larger pictures", true, false, true});

    // Return presses the download button, which opens the address read for the new version.
    QTest::keyClick(&w, Qt::Key_Return);
    // Return activates the default download button. The offered .pkg address is opened with .zip
    // in its place.
    EXPECT_EQ(opener.opened, QStringList{"https://tamrix.example/fsc-27.zip"});
    // The download button hides itself after use.
    EXPECT_FALSE(w.DownloadBevelButton()->Visible());
}

TEST_F(UpdateWindow, NoNewVersionAfterANewOneClearsTheOffer)
{
    server.respond(200, offer("27.1.0"));
    VersionsCheckWindow& w = open();
    checkAgain(w, 200, offer("26.0.0"));
    expectDisplay(w, {true, "You have the current release", 0xFF0000, true, "26.0.0", 0x000000, "", false, true, true});

    // Return now checks again.
    const qsizetype before = server.requests.size();
    QTest::keyClick(&w, Qt::Key_Return);
    // With the download button hidden, Return starts a check instead: the wheel shows at once and
    // nothing is opened.
    EXPECT_TRUE(checking(w));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests.size() > before; }));
    EXPECT_TRUE(opener.opened.isEmpty());
}

// The appearance is the desktop's: its colour scheme, as the dark-mode query
// reads it.
TEST_F(UpdateWindow, TheStatusColourFollowsTheAppearanceAtTheTimeOfTheResult)
{
    // Replaces the fixture's appearance with the real one for this test, so IsDarkMode reads the
    // palette set below.
    const platform::ScopedInstance<platform::Appearance> desktop(platform::Appearance::real());
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    // Loads the darker colour scheme as the application palette; the assertion confirms the
    // dark-mode query now reports dark.
    QApplication::setPalette(colourscheme::load(colourscheme::path(QStringLiteral("darker"))));
    ASSERT_TRUE(platform::IsDarkMode());

    server.respond(200, offer("26.0.0"));
    VersionsCheckWindow& w = open();
    // With the same version in the dark scheme, the status line shows in 0x2CAAE7 and not in red.
    EXPECT_EQ(w.InfoText()->TextColor(), Color(0x2CAAE7));
    // A requested black gets saturation 0 in expectInk terms, so on the dark window it becomes the
    // palette's white text.
    EXPECT_EQ(w.NewVersionText()->TextColor(), Color(0xFFFFFF)) << "black would not read on the dark window";

    checkAgain(w, 200, offer("27.1.0"));
    EXPECT_EQ(w.InfoText()->TextColor(), Color(0x2CAAE7));
    expectInk(*w.NewVersionText(), 0xFF0000);

    // Switches to the light scheme while the window is open; the 50 ms wait lets the palette
    // change be delivered.
    QApplication::setPalette(colourscheme::load(colourscheme::path(QStringLiteral("airy"))));
    ASSERT_FALSE(platform::IsDarkMode());
    QTest::qWait(50);
    // The colour is set only when a result arrives, so it keeps the dark-mode value until the next
    // check.
    EXPECT_EQ(w.InfoText()->TextColor(), Color(0x2CAAE7)) << "no change until the next result";
    checkAgain(w, 200, offer("26.0.0"));
    // Once the next result arrives in the light scheme, the same-version display goes back to red
    // and black.
    expectInk(*w.InfoText(), 0xFF0000);
    EXPECT_EQ(w.NewVersionText()->TextColor(), Color(0x000000));
}

// Every label stands out from the window's background in the desktop's dark
// and light colour schemes, before and after a result, whether the window is
// the active one or not.
TEST_F(UpdateWindow, EveryLabelReadsOnTheWindowInEitherAppearance)
{
    const platform::ScopedInstance<platform::Appearance> desktop(platform::Appearance::real());
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    // Runs both schemes in turn, each with a new window.
    for (const char* scheme : {"airy", "darker"}) {
        SCOPED_TRACE(scheme);
        QApplication::setPalette(colourscheme::load(colourscheme::path(QString::fromLatin1(scheme))));

        server.respond(200, offer("26.0.0"));
        VersionsCheckWindow& w = open();
        const auto expectReadable = [&w](const char* when) {
            // Both colour groups are checked, so a label must read whether or not the window has
            // focus.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QColor ground = w.palette().color(group, QPalette::Window);
                for (const platform::Label* label : w.findChildren<platform::Label*>()) {
                    // Uses each label's own palette, so a colour a label sets for itself is the
                    // one measured.
                    const QColor ink = label->palette().color(group, QPalette::WindowText);
                    EXPECT_GE(contrast::ratio(ink, ground), 4.5)
                        << when << ": " << label->name().toStdString() << " in " << ink.name().toStdString()
                        << " on " << ground.name().toStdString()
                        << (group == QPalette::Active ? " active" : " inactive");
                }
            }
        };
        expectReadable("no newer version");
        checkAgain(w, 200, offer("27.1.0"));
        expectReadable("a newer version");
        checkAgain(w, 404, "");
        expectReadable("a failed check");
        // Closes with Qt's close, then runs pending deferred deletions before the next scheme
        // opens the window again.
        w.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UpdateWindow, ReleaseNotesInGermanOnlyForTheFourGermanLanguageCodes)
{
    // The string the UTF-8 bytes of germanNotes must display as.
    const QString german = QStringLiteral("Gr\u00F6\u00DFere Bilder");
    struct Case {
        const char* country;
        QByteArray notesDE;
        QByteArray notesEN;
        QString shown;
    };
    // Only de, de-de, de-at and de-ch pick the German notes. Any other code, including an empty
    // one, picks English. A missing note in the chosen language shows as empty, with no fallback
    // to the other language.
    const Case cases[] = {
        {"de", germanNotes, "Larger pictures", german},
        {"de-de", germanNotes, "Larger pictures", german},
        {"de-at", germanNotes, "Larger pictures", german},
        {"de-ch", germanNotes, "Larger pictures", german},
        {"de-li", germanNotes, "Larger pictures", "Larger pictures"},
        {"en-us", germanNotes, "Larger pictures", "Larger pictures"},
        {"", germanNotes, "Larger pictures", "Larger pictures"},
        {"de", "", "Larger pictures", ""},
        {"en-gb", germanNotes, "", ""},
        // Markup in the notes is shown as it stands.
        {"en", "", "&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;a href=x&gt;link&lt;/a&gt;", "<b>Bold</b> & <a href=x>link</a>"},
    };
    server.respond(200, offer("27.1.0"));
    VersionsCheckWindow& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        // Set before each check, because the notes language is chosen when the result arrives.
        Module1::CurrentCountry = QString::fromLatin1(c.country);
        checkAgain(w, 200, offer("27.1.0", "https://tamrix.example/fsc.pkg", c.notesDE, c.notesEN));
        EXPECT_EQ(w.InformationField()->Text(), c.shown);
        // The start of the notes carries no anchor format, so markup in the notes was not turned
        // into a link.
        EXPECT_FALSE(QTextCursor(w.InformationField()->document()).charFormat().isAnchor());
    }
}

TEST_F(UpdateWindow, TheDownloadButtonOpensTheZipOfAWebAddressAndHidesItself)
{
    struct Case {
        QByteArray offered;
        const char* opened; // null: nothing is opened
    };
    // Only http and https addresses with a host are opened, and the scheme is accepted in any
    // case. The first lowercase ".pkg" becomes ".zip", and other endings stay as they are.
    // Surrounding white space is trimmed and blanks are percent-encoded. Every other address opens
    // nothing.
    const Case cases[] = {
        {"https://tamrix.example/fsc-27.pkg", "https://tamrix.example/fsc-27.zip"},
        {"https://tamrix.example/pkg.pkg/fsc.pkg", "https://tamrix.example/pkg.zip/fsc.pkg"},
        {"http://tamrix.example/fsc-27.dmg", "http://tamrix.example/fsc-27.dmg"},
        {"HTTPS://tamrix.example/fsc.PKG", "HTTPS://tamrix.example/fsc.PKG"},
        // Blanks in the name, white space around it: still the web address it names.
        {"https://tamrix.example/Fennrow Screen Capture 27.0.1.pkg",
         "https://tamrix.example/Fennrow%20Screen%20Capture%2027.0.1.zip"},
        {"\n\t  https://tamrix.example/fsc-27.pkg \r\n", "https://tamrix.example/fsc-27.zip"},
        {"\nhttp://tamrix.example/a b/fsc.dmg\n", "http://tamrix.example/a%20b/fsc.dmg"},
        // Not a web page: the address came from the network, so it goes nowhere.
        {"", nullptr},
        {"file:///home/user/fsc.pkg", nullptr},
        {"/usr/bin/fsc.pkg", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://tamrix.example/share/fsc.pkg", nullptr},
        {"https:///fsc.pkg", nullptr},
        {" file:///home/user/my fsc.pkg", nullptr},
        {"\njavascript:alert('a b')\n", nullptr},
        {"ftp://tamrix.example/fsc 27.pkg", nullptr},
    };
    server.respond(200, offer("27.1.0"));
    VersionsCheckWindow& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        checkAgain(w, 200, offer("27.1.0", c.offered));
        // Each new-version result must show the button again after the previous click hid it.
        ASSERT_TRUE(w.DownloadBevelButton()->Visible()) << "every new version shows it again";
        // Cleared per case, so each expectation sees only this click.
        opener.opened.clear();
        w.DownloadBevelButton()->click();
        EXPECT_EQ(opener.opened, c.opened ? QStringList{c.opened} : QStringList{});
        // The button hides even when the address was refused and nothing was opened.
        EXPECT_FALSE(w.DownloadBevelButton()->Visible());
    }
}

TEST_F(UpdateWindow, TheProductLinkOpensTheApplicationsOwnPage)
{
    server.respond(200, offer("27.1.0"));
    VersionsCheckWindow& w = open();
    // Clicks inside the link's bounds, 10 px from its top-left corner.
    QTest::mouseClick(w.ProduktInfoText(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(opener.opened, QStringList{ModuleLanguage::langAppInfoURL()});
    // The mouse-down handler returns false, so the press is not claimed by that handler.
    EXPECT_FALSE(w.ProduktInfoText_MouseDown(*w.ProduktInfoText(), 0, 0)) << "the press is not claimed";
}

TEST_F(UpdateWindow, OneWindowAtATimeAndAFreshOneAfterClosing)
{
    server.respond(200, offer("27.1.0"));
    QPointer<VersionsCheckWindow> first = &open();
    ASSERT_EQ(server.requests.size(), 1);

    // A second instance() call returns the open window itself.
    EXPECT_EQ(&VersionsCheckWindow::instance(), first.data());
    QTest::qWait(100);
    // Within 100 ms no new request arrives, and the earlier result, including the download button,
    // is still shown.
    EXPECT_EQ(server.requests.size(), 1) << "showing the open window starts no check";
    EXPECT_TRUE(first->DownloadBevelButton()->Visible());

    // The Close button deletes the window, which the QPointer reports as null.
    first->PushButton1()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));

    server.mode = LoopbackHttpServer::Mode::Hang;
    // Changes the current version before reopening; the new window still shows 26.0.0 because it
    // sets the updater's inputs again before checking.
    ModuleUpdater::CurAppVersion = QStringLiteral("changed");
    VersionsCheckWindow& second = VersionsCheckWindow::instance();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }));
    // A new window starts from the built state: wheel spinning, download button and new version
    // hidden, check button default.
    EXPECT_EQ(second.CurVersionsText()->Text(), "26.0.0") << "the inputs are set again";
    EXPECT_TRUE(second.Progress()->Visible());
    EXPECT_FALSE(second.DownloadBevelButton()->Visible());
    EXPECT_FALSE(second.NewVersionText()->Visible());
    EXPECT_TRUE(second.CheckButton()->isDefault());
}

TEST_F(UpdateWindow, ACheckWithoutAnAnswerKeepsTheWheelSpinningUntilTheNextResult)
{
    server.mode = LoopbackHttpServer::Mode::Hang;
    VersionsCheckWindow& w = VersionsCheckWindow::instance();
    // Waits until the hanging request has actually been sent before pressing the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }));

    // A second press replaces the hanging request, which reports nothing.
    server.respond(200, offer("26.0.0"));
    // The new request replaces the hanging one. Its answer alone settles the display.
    w.CheckButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checking(w); }, 10000));
    EXPECT_EQ(w.InfoText()->Text(), "You have the current release");
    // The extra 100 ms shows that nothing from the replaced request starts the wheel again.
    QTest::qWait(100);
    EXPECT_FALSE(checking(w));
}

TEST_F(UpdateWindow, ClosingDuringACheckEndsIt)
{
    server.respond(200, offer("27.1.0"), 300);
    QPointer<VersionsCheckWindow> w = &VersionsCheckWindow::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }));
    // The window is closed while the server has not yet answered.
    w->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    // The 500 ms wait gives any late answer time to arrive after the window is gone; nothing may
    // be opened because of it.
    QTest::qWait(500);
    EXPECT_TRUE(opener.opened.isEmpty());
}

// How long a result may hold up the main thread, however large the file the
// server sends: the menu must stay answering.
constexpr qint64 AnsweringWithinMs = boundMs(1000);

TEST_F(UpdateWindow, HugeTextsFromTheServerLeaveTheWindowAnswering)
{
    // Files that fill the body a response may have.
    const auto filling = [](const QByteArray& unit, const QByteArray& frame) {
        // Repeats the unit as often as fits once the frame and a 512-byte margin are taken from
        // MaximumBodySize. A four-byte unit thus gets a quarter of the repeats of a one-byte one,
        // and the ASSERT_LE below confirms the body still fits.
        return unit.repeated((platform::HTTPSocket::MaximumBodySize - frame.size() - 512) / unit.size());
    };
    const QByteArray download = "https://tamrix.example/fsc.pkg";
    // Numbered lines joined by newlines, with no newline after the last, so Text() must equal the
    // notes byte for byte.
    const auto noteLines = [](int count, const QByteArray& line) {
        QByteArray notes;
        for (int i = 1; i <= count; ++i)
            notes += QByteArray::number(i) + ". " + line + (i < count ? "\n" : "");
        return notes;
    };
    struct Case {
        const char* name;
        QByteArray notes;
        QByteArray version;
    };
    // The surrounding file that filling leaves room for, with the default notes in both languages.
    const QByteArray frame = offer("27.1.0");
    const Case cases[] = {
        {"release notes of 100 KB over 1,500 lines",
         noteLines(1500, "Captures of a window keep its shadow and rounded corners now."), "27.1.0"},
        {"release notes of 800 KB over 10,000 lines",
         noteLines(10000, "The capture area follows the pointer across screens of every scale, too."), "27.1.0"},
        {"release notes of one word", filling("x", frame), "27.1.0"},
        {"release notes of one word of two-byte letters", filling("\xC3\xB6", frame), "27.1.0"},
        {"release notes of one letter with endless accents", filling("\xCC\x81", frame).prepend("a"), "27.1.0"},
        {"release notes of one run of surrogate pairs", filling("\xF0\x9F\x98\x80", frame), "27.1.0"},
        {"a version of one number repeated", "Larger pictures", filling("27 ", offer("", download))},
    };
    // A label shows a version whole or, when cut, its beginning and an ellipsis.
    const auto expectVersion = [](const QString& shown, const QString& version) {
        // A version longer than MostShownCharacters is cut: it must begin with the version's first
        // 12 characters and end in U+2026, and be at most one character longer than that limit.
        if (version.size() <= platform::Label::MostShownCharacters) {
            EXPECT_EQ(shown, version);
            return;
        }
        EXPECT_TRUE(shown.startsWith(version.left(12))) << qPrintable(shown.left(40));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown.right(40));
        EXPECT_LE(shown.size(), platform::Label::MostShownCharacters + 1);
    };
    struct SystemFont {
        const char* name;
        int pixels; // 0: the default
    };
    const SystemFont systemFonts[] = {{"default", 0}, {"24 px", 24}};
    const QFont defaultFont = QApplication::font();
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(defaultFont); });
    for (const SystemFont& systemFont : systemFonts) {
        SCOPED_TRACE(systemFont.name);
        QFont font = defaultFont;
        if (systemFont.pixels > 0)
            font.setPixelSize(systemFont.pixels);
        QApplication::setFont(font);
        server.respond(200, offer("26.0.0"));
        QPointer<VersionsCheckWindow> w = &open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // German notes are left out so the huge notes become the English ones. Every case also
            // asks for a newer version than 26.0.0.
            const QByteArray body = offer(c.version, download, "", c.notes);
            ASSERT_LE(body.size(), platform::HTTPSocket::MaximumBodySize);
            // Over the network, with the window drawn as it shows the result.
            {
                // The probe covers the network result and the 300 ms of drawing that follow it,
                // and records the worst delay of the event loop in that time.
                const EventLoopProbe probe;
                checkAgain(*w, 200, body);
                QTest::qWait(300);
                EXPECT_LT(probe.worstLatenessMs(), AnsweringWithinMs);
            }
            EXPECT_EQ(w->InfoText()->Text(), "Your app needs to be updated");
            // The notes whole, to the last line.
            platform::TextArea& notes = *w->InformationField();
            EXPECT_EQ(notes.Text(), QString::fromUtf8(c.notes));
            // Scrolls to the end and then back to the start, timing each scroll plus a full
            // redraw, then checks that the cursor at that end of the document lies within the
            // viewport.
            for (const bool toEnd : {true, false}) {
                QScrollBar* bar = notes.verticalScrollBar();
                QElapsedTimer clock;
                clock.start();
                bar->setValue(toEnd ? bar->maximum() : 0);
                w->grab();
                EXPECT_LT(clock.elapsed(), AnsweringWithinMs) << "scrolled to the " << (toEnd ? "end" : "beginning");
                QTextCursor shown(notes.document());
                shown.movePosition(toEnd ? QTextCursor::End : QTextCursor::Start);
                EXPECT_TRUE(notes.viewport()->rect().contains(notes.cursorRect(shown)))
                    << "the " << (toEnd ? "last" : "first") << " line shows";
            }
            expectVersion(w->NewVersionText()->Text(), QString::fromUtf8(c.version));
            // The page event alone, the window drawn at once.
            QElapsedTimer clock;
            clock.start();
            // Feeds the same body straight to the page handler and redraws at once, timing the
            // parsing and display without the network.
            w->VersionSocket().Event_PageReceived(server.url(), 200, {}, body);
            w->grab();
            EXPECT_LT(clock.elapsed(), AnsweringWithinMs);
        }
        // Each font pass ends with the window deleted, so the next pass opens a new window in that
        // font.
        w->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    }
}
