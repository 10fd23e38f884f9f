// Every text of the preferences, update and About windows reads where it is
// drawn, in the desktop's dark and light colour schemes, in English and in
// German, with the test's font and a larger one, whether the window is the
// active one or not. What counts is the rendering: the pixels of each text
// against the pixels beneath them.

#include "about/ModuleErrorAndFeature.h"
#include "about/wAbout.h"
#include "core/App.h"
#include "core/WindowSettings.h"
#include "update/VersionsCheckWindow.h"

#include "support/ColourScheme.h"
#include "support/Contrast.h"
#include "support/Doubles.h"
#include "support/LoopbackHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString translations = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations");

struct Setting {
    const char* scheme; // a colour scheme of the desktop's Qt configuration tool
    const char* language;
    int pixels;         // the desktop's font size; 0: the test's own
    bool active;        // the window under test is the active window
};

std::string nameOf(const Setting& s)
{
    return std::string(s.scheme) + "_" + std::string(s.language).substr(0, 2) + "_"
           + (s.pixels > 0 ? std::to_string(s.pixels) + "px" : std::string("DefaultFont")) + "_"
           + (s.active ? "Active" : "Inactive");
}

void PrintTo(const Setting& s, std::ostream* os)
{
    *os << nameOf(s);
}

class TextsRead : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        // The update window checks as it opens: at an address here that
        // never answers, so no test waits on, or reaches, the real server.
        updates.mode = LoopbackHttpServer::Mode::Hang;
        qputenv("FENNROW_UPDATE_URL", updates.url().toUtf8());
        const QString scheme = colourscheme::path(QString::fromLatin1(GetParam().scheme));
        ASSERT_TRUE(QFileInfo::exists(scheme)) << "qt6ct's colour schemes are missing: " << scheme.toStdString();
        QApplication::setPalette(colourscheme::load(scheme));
        const QString language = QString::fromLatin1(GetParam().language);
        if (language != QLatin1String("en")) {
            ASSERT_TRUE(platform::LoadTranslations(translations, {language}));
        }
        App::instance().setVersionData({26, 0, 0, 0, 3, {}, {}, {}});
        facts.arm = true; // a processor line without asking the system
        facts.brand = QStringLiteral("Apple M2 Pro");
        if (GetParam().pixels > 0) {
            QFont font = defaultFont;
            font.setPixelSize(GetParam().pixels);
            QApplication::setFont(font);
        }
    }
    void TearDown() override
    {
        qunsetenv("FENNROW_UPDATE_URL");
        QApplication::setFont(defaultFont);
        QApplication::setPalette(defaultPalette);
        platform::UnloadTranslations();
        App::instance().setVersionData({});
    }

    // Shows `window` and makes it the active window, or another one.
    void present(platform::Window& window)
    {
        window.Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (!GetParam().active) {
            elsewhere.setGeometry(0, 0, 100, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            ASSERT_FALSE(window.isActiveWindow());
        }
    }

    // Each of the named controls shows its text, and the text reads; the
    // window as it stands goes to a picture to look at.
    void expectRead(platform::Window& window, const QStringList& names, const char* state)
    {
        QStringList faint;
        const QImage whole = window.content()->grab().toImage();
        for (const QString& name : names) {
            auto* widget = window.content()->findChild<QWidget*>(name);
            if (!widget || !widget->isVisible()) {
                faint << name + QStringLiteral(" is not shown");
                continue;
            }
            const double reached = contrast::shownContrast(window.content(), widget);
            if (reached < 4.5)
                faint << QStringLiteral("%1 reads at %2:1").arg(name).arg(reached, 0, 'f', 2);
        }
        EXPECT_EQ(faint.join(QLatin1Char('\n')).toStdString(), "") << state;
        const QString folder = QStringLiteral(FENNROW_BINARY_DIR "/texts-read");
        QDir().mkpath(folder);
        whole.save(QStringLiteral("%1/%2-%3.png")
                       .arg(folder, QString::fromStdString(nameOf(GetParam())), QLatin1String(state)));
    }

    const QFont defaultFont = QApplication::font();
    const QPalette defaultPalette = QApplication::palette();
    LoopbackHttpServer updates;
    QWidget elsewhere;

    doubles::Clock clock{QDateTime(QDate(2026, 12, 28), QTime(23, 59))};
    doubles::Locale locale{{QStringLiteral("en-US")}};
    doubles::SystemFacts facts;
};

// Under the desktop's Qt configuration tool, named by the test command (see
// CMakeLists.txt): the application gets the scheme's palette from its start,
// and the dark-mode query tells the dark scheme from the light one.
TEST(DesktopColourScheme, TheApplicationGetsItsPaletteAndTheDarkModeQueryReadsIt)
{
    const QString scheme = qEnvironmentVariable("FENNROW_QT6CT_SCHEME");
    if (scheme.isEmpty())
        GTEST_SKIP() << "runs only under qt6ct as the platform theme";
    const QPalette expected = colourscheme::load(colourscheme::path(scheme));
    const QPalette given = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                               QPalette::Button, QPalette::ButtonText})
            EXPECT_EQ(given.color(group, role).name(), expected.color(group, role).name()) << group << " " << role;
    EXPECT_EQ(platform::IsDarkMode(), scheme == QLatin1String("darker"));
}

const QStringList aboutLines = {QStringLiteral("ProgTitel"),     QStringLiteral("VersionsText"),
                                QStringLiteral("PlatformLabel"), QStringLiteral("CPULabel"),
                                QStringLiteral("LabelAppInfo")};
const QStringList aboutFooter = {QStringLiteral("VelnorHomepage"), QStringLiteral("CopyrightText"),
                                 QStringLiteral("VelnorMail")};

} // namespace

TEST_P(TextsRead, InThePreferencesWindow)
{
    WindowSettings& window = WindowSettings::instance();
    present(window);
    expectRead(window,
               {QStringLiteral("Label1"), QStringLiteral("PopupMenu1"), QStringLiteral("cbDockIconVisible"),
                QStringLiteral("cbUseColorIcons"), QStringLiteral("cbDockIconVisible1")},
               "preferences");
    window.Close();
}

TEST_P(TextsRead, InTheUpdateWindowWithEachKindOfResult)
{
    VersionsCheckWindow& window = VersionsCheckWindow::instance();
    present(window);
    const QStringList always = {QStringLiteral("LabelAppname"), QStringLiteral("StaticText2"),
                                QStringLiteral("CurVersionsText"), QStringLiteral("InfoText"),
                                QStringLiteral("CheckButton"), QStringLiteral("StaticText4"),
                                QStringLiteral("PushButton1")};
    const QStringList result = {QStringLiteral("AktuelleVersionText"), QStringLiteral("NewVersionText"),
                                QStringLiteral("ProduktInfoText")};
    const struct {
        int code;
        const char* state;
        QStringList shown;
    } outcomes[] = {
        {0, "update-up-to-date", always + result},
        {5, "update-newer", always + result + QStringList{QStringLiteral("DownloadBevelButton"),
                                                          QStringLiteral("InformationField")}},
        {2, "update-failed", always + result + QStringList{QStringLiteral("DownloadBevelButton"),
                                                           QStringLiteral("InformationField")}},
    };
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.state);
        window.VersionSocket_Finished(window.VersionSocket(), outcome.code);
        // What a server would have offered.
        if (outcome.code == 0 || outcome.code == 5)
            window.NewVersionText()->setText(QStringLiteral("27.1.0"));
        if (outcome.code == 5)
            window.InformationField()->setText(QStringLiteral("Sharper pictures\nFaster captures"));
        expectRead(window, outcome.shown, outcome.state);
    }
    window.Close();
}

TEST_P(TextsRead, InTheAboutWindowItsOverlayAndItsLinksUnderThePointer)
{
    wAbout& window = wAbout::instance();
    present(window);
    expectRead(window, aboutLines + aboutFooter, "about");

    window.ToggleBuildString();
    expectRead(window, {QStringLiteral("VersionsText")}, "about-long-build");

    for (platform::Label* link : {window.VelnorHomepage(), window.VelnorMail()}) {
        SCOPED_TRACE(link->name().toStdString());
        // What the pointer's entering and leaving raise.
        link->MouseEnter(*link);
        expectRead(window, {link->name()}, "about-link");
        link->MouseExit(*link);
    }

    window.LabelAppInfo_MouseDown(*window.LabelAppInfo(), 1, 1);
    window.taCompleteInfo_MouseMove(*window.taCompleteInfo(), 100, 100);
    expectRead(window, QStringList{QStringLiteral("taCompleteInfo"), QStringLiteral("LabelClick")} + aboutFooter,
               "about-overlay");
    window.Close();
}

// qt6ct's own dark and light schemes; with it every Qt application on a
// desktop with a dark Qt theme gets such a palette.
INSTANTIATE_TEST_SUITE_P(SchemesLanguagesFontsAndFocus, TextsRead,
                         ::testing::Values(Setting{"darker", "en", 0, true}, Setting{"darker", "de-DE", 0, true},
                                           Setting{"darker", "en", 15, true}, Setting{"darker", "de-DE", 15, false},
                                           Setting{"airy", "en", 0, true}, Setting{"airy", "de-DE", 0, true},
                                           Setting{"airy", "en", 15, false}, Setting{"airy", "de-DE", 15, true},
                                           Setting{"airy", "en", 0, false}, Setting{"darker", "en", 0, false},
                                           // and the tool's other schemes, among them a grey and a dark blue one
                                           Setting{"dusk", "en", 0, true}, Setting{"waves", "en", 0, true},
                                           Setting{"ia_ora", "en", 0, true}, Setting{"sand", "en", 0, true},
                                           Setting{"simple", "de-DE", 0, true}),
                         [](const auto& info) { return nameOf(info.param); });
