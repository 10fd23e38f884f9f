// The status icon as panels get it: sharp at every size a panel draws, and
// plain to see on a panel of any colour where nothing says the panel's shade.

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

// How the icon looks on the panel.
QImage onPanel(const QImage& icon, const QColor& panel)
{
    QImage out(icon.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter painter(&out);
    painter.drawImage(0, 0, icon);
    return out;
}

// The icon's outline: its visible pixels that touch the panel (a clear
// pixel, or the picture's border). Each must have, within `reach` pixels,
// a pixel that stands at least 3:1 off the panel; returns the first that has
// none, or (-1, -1).
QPoint unseenOutline(const QImage& icon, const QColor& panel, int reach)
{
    const QImage shown = onPanel(icon, panel);
    auto clear = [&](int x, int y) {
        return x < 0 || y < 0 || x >= icon.width() || y >= icon.height() || qAlpha(icon.pixel(x, y)) == 0;
    };
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (clear(x, y) || !(clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
                continue;
            bool seen = false;
            for (int dy = -reach; dy <= reach && !seen; ++dy) {
                for (int dx = -reach; dx <= reach && !seen; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    seen = !clear(sx, sy) && contrast::ratio(shown.pixelColor(sx, sy), panel) >= 3.0;
                }
            }
            if (!seen)
                return {x, y};
        }
    }
    return {-1, -1};
}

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
                const QPoint unseen = unseenOutline(icon, panel, std::max(1, size / 16));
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

} // namespace
