// The status icon as panels get it: sharp at every size a panel draws, and
// plain to see on a panel of any colour where nothing says the panel's shade.
// The pictures of a menu that the tray host draws: plain to see on a light
// and a dark menu alike, whichever shade the application guessed.

#include "platform/TrayImages.h"
#include "support/Contrast.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString resources = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/");

// Panels of every kind: black, greys, white, and saturated colours.
const QColor panels[] = {
    QColor(0x00, 0x00, 0x00), QColor(0x1e, 0x1e, 0x1e), QColor(0x2b, 0x30, 0x3b), QColor(0x44, 0x44, 0x44),
    QColor(0x77, 0x77, 0x77), QColor(0x80, 0x80, 0x80), QColor(0xb0, 0xb0, 0xb0), QColor(0xff, 0xff, 0xff),
    QColor(0xff, 0x00, 0x00), QColor(0x00, 0xa0, 0x00), QColor(0x00, 0x00, 0xff), QColor(0xff, 0xff, 0x00),
    QColor(0xff, 0x00, 0xff), QColor(0x00, 0xff, 0xff), QColor(0x1a, 0x23, 0x7e), QColor(0xff, 0x8c, 0x00),
};

QSet<int> alphas(const QImage& image)
{
    QSet<int> values;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            values.insert(qAlpha(argb.pixel(x, y)));
    return values;
}

struct IconCase {
    const char* name;
    QColor ink; // the ink guessed for the panel
    // The colour icon fills its whole square: drawn at its own size it has
    // no room for an outline, and its bezel and glass have to do.
    int outlinedFrom = 16;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name << " in " << c.ink.name().toStdString(); }

class UnknownPanel : public ::testing::TestWithParam<IconCase> {};

TEST_P(UnknownPanel, TheStatusIconIsSharpAndItsOutlineShowsOnEveryPanel)
{
    const QImage picture(resources + QString::fromLatin1(GetParam().name) + QStringLiteral(".png"));
    ASSERT_FALSE(picture.isNull());
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        const QList<int> sizes = platform::trayimages::traySizes(ratio);
        const QList<QImage> icons = platform::trayimages::trayPictures(picture, GetParam().ink, true, ratio);
        ASSERT_EQ(icons.size(), sizes.size());
        for (qsizetype i = 0; i < icons.size(); ++i) {
            const QImage& icon = icons[i];
            const int size = sizes[i];
            SCOPED_TRACE(size);
            ASSERT_EQ(icon.size(), QSize(size, size));
            // No smoothing: each pixel is the icon's or the panel's.
            EXPECT_EQ(alphas(icon), (QSet<int>{0, 255}));
            for (const QColor& panel : panels) {
                if (size < GetParam().outlinedFrom)
                    break;
                const QPoint unseen = contrast::unseenEdge(icon, panel, std::max(1, size / 16));
                EXPECT_EQ(unseen, QPoint(-1, -1)) << "on " << panel.name().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StatusIcons, UnknownPanel,
                         ::testing::Values(IconCase{"Screencapture_bw16", platform::trayimages::inkFor(false)},
                                           IconCase{"Screencapture_bw16", platform::trayimages::inkFor(true)},
                                           IconCase{"Screencapture_wbw16", platform::trayimages::inkFor(true)},
                                           IconCase{"Screencapture16", QColor(), 18},
                                           IconCase{"Screencapture_w16", QColor(), 18}),
                         [](const ::testing::TestParamInfo<IconCase>& info) {
                             return QString::fromLatin1(info.param.name).remove(QLatin1Char('_')).toStdString()
                                 + (info.param.ink.isValid() ? (info.param.ink.lightness() > 128 ? "White" : "Dark")
                                                             : "");
                         });

TEST(TraySizes, EveryCommonPanelSizeIsOfferedAndDrawnWithoutSmoothing)
{
    const QImage picture(resources + QStringLiteral("Screencapture_bw16.png"));
    ASSERT_FALSE(picture.isNull());
    const QSet<int> source = alphas(picture);
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        const QList<int> sizes = platform::trayimages::traySizes(ratio);
        for (int size : {16, 18, 20, 22, 24, 28, 32, 48})
            EXPECT_TRUE(sizes.contains(size)) << size;
        for (int size : {16, 22, 24, 32})
            EXPECT_TRUE(sizes.contains(int(std::lround(size * ratio)))) << size << " at " << ratio;
        // On a panel whose shade is known the icon is its own ink only,
        // enlarged by whole pixels: no shade of opacity it did not have.
        const QList<QImage> icons =
            platform::trayimages::trayPictures(picture, platform::trayimages::inkFor(true), false, ratio);
        for (const QImage& icon : icons)
            EXPECT_TRUE(source.contains(alphas(icon))) << icon.width();
    }
}

// Menus as hosts draw them: white and a light theme's, a dark theme's two.
const QColor menus[] = {QColor(0xff, 0xff, 0xff), QColor(0xfa, 0xfa, 0xfa), QColor(0x2b, 0x2b, 0x2b),
                        QColor(0x35, 0x35, 0x35)};

QImage bundlePicture(const char* name)
{
    return QImage(resources + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// The picture enlarged `scale` times in blocks of pixels.
QImage blocks(const QImage& picture, int scale)
{
    return picture.convertToFormat(QImage::Format_ARGB32)
        .scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

class HostMenuPicture : public ::testing::TestWithParam<const char*> {};

// The one-ink pictures of the status menu, each guessed for a light and for
// a dark menu, at the screen densities hosts draw at.
TEST_P(HostMenuPicture, ShowsOnALightAndADarkMenuWhateverTheGuessAndStaysSharp)
{
    const QImage picture = bundlePicture(GetParam());
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(platform::trayimages::singleInk(picture).has_value());
    for (const bool darkGuess : {false, true}) {
        const QColor ink = platform::trayimages::inkFor(darkGuess);
        SCOPED_TRACE(darkGuess ? "guessed dark" : "guessed light");
        const QImage plain = platform::trayimages::inked(picture, ink);
        const QImage shown = platform::trayimages::hostMenuPicture(picture, ink, 1);
        ASSERT_EQ(shown.size(), picture.size());
        // Each pixel is the picture's or the menu's: no smoothing to blur it.
        EXPECT_EQ(alphas(shown), (QSet<int>{0, 255}));
        // The drawing itself keeps the ink it was given.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(plain.pixel(x, y)) == 255) {
                    EXPECT_EQ(QColor(shown.pixel(x, y)), ink) << x << "," << y;
                }
            }
        }
        // Where the guess is wrong the plain picture is lost; the one sent is
        // seen on every menu.
        bool plainLost = false;
        for (const QColor& menu : menus) {
            plainLost = plainLost || contrast::unseenEdge(plain, menu, 1) != QPoint(-1, -1);
            EXPECT_EQ(contrast::unseenEdge(shown, menu, 1), QPoint(-1, -1)) << "on " << menu.name().toStdString();
        }
        EXPECT_TRUE(plainLost);
        // On a screen of twice the density: the same pixels, each a block.
        const QImage doubled = platform::trayimages::hostMenuPicture(picture, ink, 2);
        EXPECT_EQ(doubled, blocks(shown, 2));
        for (const QColor& menu : menus)
            EXPECT_EQ(contrast::unseenEdge(doubled, menu, 2), QPoint(-1, -1)) << "on " << menu.name().toStdString();
        // The PNG is that picture.
        const QImage png = QImage::fromData(platform::trayimages::hostMenuPng(picture, ink, 2));
        EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), doubled);
    }
}

INSTANTIATE_TEST_SUITE_P(OneInk, HostMenuPicture,
                         ::testing::Values("cursor16", "cursor_white16", "sound16", "sound_white16", "uhr16",
                                           "uhr_white16", "Folder16", "Folder_white16", "help16", "help_white16",
                                           "settings16", "settings_white16", "quit16", "quit_white16",
                                           "TamrixQuadrat_n16", "TamrixQuadrat_nw16"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('_')).toStdString();
                         });

// Coloured pictures carry their own contrast: a good part of each stands
// out on a light and on a dark menu alike, so a host gets them as they are,
// only enlarged in blocks on a denser screen.
TEST(HostMenuPicture, LeavesColouredPicturesAsTheyAre)
{
    for (const char* name : {"Screencapture16", "Screencapture_w16", "Paste16", "mail16", "EMail_sw16", "dikette16",
                             "Preview16", "NoShadow16"}) {
        SCOPED_TRACE(name);
        const QImage picture = bundlePicture(name).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        ASSERT_FALSE(platform::trayimages::singleInk(picture).has_value());
        for (const QColor& menu : menus) {
            const QImage shown = contrast::over(picture, menu);
            int drawn = 0, standing = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    if (qAlpha(picture.pixel(x, y)) == 0)
                        continue;
                    ++drawn;
                    standing += contrast::ratio(shown.pixelColor(x, y), menu) >= 3.0 ? 1 : 0;
                }
            }
            EXPECT_GE(standing * 4, drawn) << "on " << menu.name().toStdString();
        }
        const QColor ink = platform::trayimages::inkFor(true);
        EXPECT_EQ(platform::trayimages::hostMenuPicture(picture, ink, 1), picture);
        EXPECT_EQ(platform::trayimages::hostMenuPicture(picture, ink, 2), blocks(picture, 2));
    }
}

} // namespace
