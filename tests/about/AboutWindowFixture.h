#pragma once

#include "about/wAbout.h"

#include "support/Doubles.h"

#include <QHash>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

// Pictures of one plain colour each, so a test can tell which one a control shows.
struct PlainPictures final : platform::PictureLoader {
    PlainPictures() { platform::PictureLoader::setInstance(this); }
    ~PlainPictures() override { platform::PictureLoader::setInstance(nullptr); }
    platform::PictureRef load(const QString& name) override
    {
        const int side = name.contains(QLatin1String("256")) ? 256 : 128;
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(colourOf(name));
        return std::make_shared<const QImage>(picture);
    }
    static QRgb colourOf(const QString& name)
    {
        static const QHash<QString, QRgb> colours = {
            {QStringLiteral("Screencapture256_About"), 0xFF8899AA},
            {QStringLiteral("TamrixLogoV3White128"), 0xFFF0F0F0},
            {QStringLiteral("TamrixLogoV3Black128"), 0xFF101010},
        };
        return colours.value(name, 0xFF00FF00);
    }
};

// A new About window in a light or dark desktop on a fixed day, with the
// desktop's URL opener recorded.
class AboutWindowTest : public ::testing::Test {
protected:
    explicit AboutWindowTest(bool dark = false) : appearance(dark) {}

    static wAbout& open()
    {
        wAbout& window = wAbout::instance();
        window.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    // The content area as it is drawn on screen.
    static QImage render(wAbout& window)
    {
        return window.content()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    PlainPictures pictures;
    doubles::Appearance appearance;
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(10, 0))};
    doubles::UrlOpener urls;
};
