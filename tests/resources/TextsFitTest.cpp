// Every text of the preferences, update and About windows shows whole in its
// control, in English and in German, with the font the control uses.

#include "about/ModuleErrorAndFeature.h"
#include "about/wAbout.h"
#include "core/App.h"
#include "core/WindowSettings.h"
#include "update/VersionsCheckWindow.h"

#include "support/Doubles.h"
#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString translations = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations");

// The controls of `window` whose text does not fit, each with the room it
// needs and the room it has.
QStringList cutTexts(platform::Window& window, const QStringList& teasers = {})
{
    QStringList cut;
    for (QWidget* widget : window.content()->findChildren<QWidget*>()) {
        if (teasers.contains(widget->objectName()))
            continue;
        QString text;
        QSize needed;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            // The text inside the button's frame; the style's wider padding may shrink.
            text = push->text();
            const int frame = push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
            needed = QSize(push->fontMetrics().boundingRect(text).width() + 2 * frame, 1);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            needed = button->sizeHint();
        } else {
            continue;
        }
        if (text.isEmpty())
            continue;
        // The width of a line, or the height of a wrapped text; a button's
        // or a line's height is the style's, not the text's.
        if (needed.width() > widget->width() || (needed.width() == 0 && needed.height() > widget->height()))
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(widget->objectName(), text)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(widget->width())
                       .arg(widget->height());
    }
    return cut;
}

// A language, and the desktop's font: the test's own, or the larger ones
// of many desktops (a point size, or a pixel size).
struct Setting {
    const char* language;
    double points;
    int pixels;
};

void PrintTo(const Setting& s, std::ostream* os)
{
    *os << s.language << ", " << (s.points > 0 ? std::to_string(s.points) + " pt" : s.pixels > 0 ? std::to_string(s.pixels) + " px" : std::string("default font"));
}

struct TextsFit : ::testing::TestWithParam<Setting> {
    void SetUp() override
    {
        const QString language = QString::fromLatin1(GetParam().language);
        if (language != QLatin1String("en")) {
            ASSERT_TRUE(platform::LoadTranslations(translations, {language}));
        }
        App::instance().setVersionData({26, 0, 0, 0, 3, {}, {}, {}});
        QFont font = defaultFont;
        if (GetParam().points > 0)
            font.setPointSizeF(GetParam().points);
        if (GetParam().pixels > 0)
            font.setPixelSize(GetParam().pixels);
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        QApplication::setFont(defaultFont);
        platform::UnloadTranslations();
        App::instance().setVersionData({});
    }

    const QFont defaultFont = QApplication::font();

    doubles::Appearance appearance;
    doubles::Clock clock{QDateTime(QDate(2026, 12, 28), QTime(23, 59))};
    doubles::Locale locale{{QStringLiteral("en-US")}};
    doubles::SystemFacts facts;
};

} // namespace

TEST_P(TextsFit, InThePreferencesWindow)
{
    WindowSettings& window = WindowSettings::instance();
    EXPECT_EQ(cutTexts(window).join(QLatin1Char('\n')).toStdString(), "");
    window.Close();
}

TEST_P(TextsFit, InTheUpdateWindowWithEveryStatusLine)
{
    VersionsCheckWindow& window = VersionsCheckWindow::instance();
    // The status line takes the room its text needs as a result shows it.
    for (int code = 0; code <= 5; ++code) {
        window.VersionSocket_Finished(window.VersionSocket(), code);
        EXPECT_EQ(cutTexts(window).join(QLatin1Char('\n')).toStdString(), "") << "code " << code;
    }
    window.Close();
}

TEST_P(TextsFit, InTheAboutWindowWithBothBuildLines)
{
    wAbout& window = wAbout::instance();
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ModuleErrorAndFeature::MakeBuildString(mode);
        window.VersionsText()->setText(ModuleErrorAndFeature::BuildString);
        // The feature label shows the start of the feature text; the overlay shows all of it.
        EXPECT_EQ(cutTexts(window, {QStringLiteral("LabelAppInfo")}).join(QLatin1Char('\n')).toStdString(), "");
    }
    window.Close();
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndFonts, TextsFit,
                         ::testing::Values(Setting{"en", 0, 0}, Setting{"de-DE", 0, 0}, Setting{"en", 10, 0},
                                           Setting{"de-DE", 10, 0}, Setting{"en", 11, 0}, Setting{"de-DE", 11, 0},
                                           Setting{"en", 0, 15}, Setting{"de-DE", 0, 15}),
                         [](const auto& info) {
                             const Setting& s = info.param;
                             const std::string font = s.points > 0   ? std::to_string(int(s.points)) + "pt"
                                                      : s.pixels > 0 ? std::to_string(s.pixels) + "px"
                                                                     : std::string("DefaultFont");
                             return std::string(s.language).substr(0, 2) + font;
                         });
