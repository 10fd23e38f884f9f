// Every text of the preferences, update and About windows shows whole in its
// control, in English and in German, with the font the control uses.

#include "about/ModuleErrorAndFeature.h"
#include "about/wAbout.h"
#include "core/App.h"
#include "core/WindowSettings.h"
#include "update/VersionsCheckWindow.h"

#include "support/Doubles.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString translations = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations");

// The controls of `window` whose text does not fit, each with the room it
// needs and the room it has. A line must fit the control's width and, in the
// font it is drawn in, the control's height, which clips it; a wrapped text
// must fit the height.
QStringList cutTexts(platform::Window& window, const QStringList& teasers = {})
{
    QStringList cut;
    const auto check = [&](QWidget* widget, const QString& text, QSize needed, bool wrapped) {
        if (text.isEmpty())
            return;
        if (!wrapped)
            needed.setHeight(widget->fontMetrics().height());
        if (needed.width() > widget->width() || needed.height() > widget->height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(widget->objectName(), text)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(widget->width())
                       .arg(widget->height());
    };
    for (QWidget* widget : window.content()->findChildren<QWidget*>()) {
        if (teasers.contains(widget->objectName()))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap())
                check(label, label->text(), QSize(0, label->heightForWidth(label->width())), true);
            else
                check(label, label->text(), label->sizeHint(), false);
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            // The text inside the button's frame; the style's wider padding may shrink.
            const int frame = push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
            check(push, push->text(), QSize(push->fontMetrics().boundingRect(push->text()).width() + 2 * frame, 0),
                  false);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            check(button, button->text(), button->sizeHint(), false);
        } else if (auto* menu = qobject_cast<QComboBox*>(widget)) {
            // Its width is what the widest row needs; any row may come to show.
            for (int row = 0; row < menu->count(); ++row)
                check(menu, menu->itemText(row), menu->sizeHint(), false);
        }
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
        // The update window checks as it opens: at an address here that
        // never answers, so no test waits on, or reaches, the real server.
        updates.mode = LoopbackHttpServer::Mode::Hang;
        qputenv("FENNROW_UPDATE_URL", updates.url().toUtf8());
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
        qunsetenv("FENNROW_UPDATE_URL");
        QApplication::setFont(defaultFont);
        platform::UnloadTranslations();
        App::instance().setVersionData({});
    }

    const QFont defaultFont = QApplication::font();
    LoopbackHttpServer updates;

    doubles::Appearance appearance;
    doubles::Clock clock{QDateTime(QDate(2026, 12, 28), QTime(23, 59))};
    doubles::Locale locale{{QStringLiteral("en-US")}};
    doubles::SystemFacts facts;
};

} // namespace

TEST_P(TextsFit, InThePreferencesWindow)
{
    WindowSettings& window = WindowSettings::instance();
    window.Show(); // the format menu gets its rows as it opens
    ASSERT_GT(window.PopupMenu1()->RowCount(), 0);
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
                                           Setting{"en", 14, 0}, Setting{"de-DE", 14, 0}, Setting{"en", 0, 15},
                                           Setting{"de-DE", 0, 15}),
                         [](const auto& info) {
                             const Setting& s = info.param;
                             const std::string font = s.points > 0   ? std::to_string(int(s.points)) + "pt"
                                                      : s.pixels > 0 ? std::to_string(s.pixels) + "px"
                                                                     : std::string("DefaultFont");
                             return std::string(s.language).substr(0, 2) + font;
                         });
