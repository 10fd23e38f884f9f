/*
 * Tests the barcode generator and the picture scaler: each test sets a generator up through
 * QrGenerator, calls Encode with an address, then reads Picture() and LastError(). Colours
 * collects the distinct pixel values after converting to RGB32, so a picture drawn only in the two
 * colours set gives exactly kFore and kBack. DecodeQrCodes confirms the text survives, both as
 * encoded and after ScaleMBS brings the picture to 64 and 236 pixels.
 */
#include "QrDecoder.h"

#include "platform/Barcode.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

namespace {

const QString kAddress = QStringLiteral("https://tamrix.example/apps/fsc/");
// Both colours carry full alpha, the way QImage::pixel returns pixels of an opaque picture.
const QRgb kFore = 0xFF000000;
const QRgb kBack = 0xFFE1E1E1;

BarcodeGeneratorMBS QrGenerator(int border = 1)
{
    BarcodeGeneratorMBS generator;
    generator.Symbology = 58;
    generator.BorderWidth = border;
    generator.ForeColor = QColor(QRgb(0x000000));
    generator.BackColor = QColor(QRgb(0xE1E1E1));
    return generator;
}

QSet<QRgb> Colours(const QImage& picture)
{
    QSet<QRgb> colours;
    // Converting first makes pixel() return opaque RGB values whatever format the picture came in.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return colours;
}

TEST(BarcodeGenerator, QrCodeReadsBackInTheTwoColoursWithAQuietZoneOfTheBorderWidth)
{
    BarcodeGeneratorMBS generator = QrGenerator();
    generator.Encode(kAddress);
    const QImage picture = generator.Picture();

    ASSERT_FALSE(picture.isNull()) << generator.LastError().toStdString();
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_EQ(Colours(picture), (QSet<QRgb>{kFore, kBack}));
    // One background module all round, then the finder pattern's dark corner.
    for (int i = 0; i < picture.width(); ++i) {
        EXPECT_EQ(picture.pixel(i, 0), kBack);
        EXPECT_EQ(picture.pixel(0, i), kBack);
    }
    EXPECT_EQ(picture.pixel(1, 1), kFore);
    EXPECT_EQ(DecodeQrCodes(picture, 4), QStringList{kAddress});
}

TEST(BarcodeGenerator, BorderWidthAddsThatManyModulesOnEverySide)
{
    BarcodeGeneratorMBS bare = QrGenerator(0);
    BarcodeGeneratorMBS framed = QrGenerator(3);
    bare.Encode(kAddress);
    framed.Encode(kAddress);

    // A border of 3 adds 3 modules on each side, so width and height grow by 6 over the bare
    // picture.
    EXPECT_EQ(framed.Picture().width(), bare.Picture().width() + 6);
    EXPECT_EQ(framed.Picture().height(), bare.Picture().height() + 6);
    // With no border the dark corner module sits at (0, 0).
    EXPECT_EQ(bare.Picture().pixel(0, 0), kFore);
}

TEST(BarcodeGenerator, TextBeyondAsciiSurvivesTheRoundTrip)
{
    const QString address = QStringLiteral("https://tamrix.example/apps/fsc/\u00FCber-\u00E9t\u00E9/");
    BarcodeGeneratorMBS generator = QrGenerator();
    generator.Encode(address);

    EXPECT_EQ(DecodeQrCodes(generator.Picture(), 4), QStringList{address});
}

TEST(BarcodeGenerator, AFailedEncodingLeavesNoPictureNotTheOneBefore)
{
    BarcodeGeneratorMBS generator = QrGenerator();
    generator.Encode(kAddress);
    ASSERT_FALSE(generator.Picture().isNull());

    generator.Encode(QString(8000, QLatin1Char('x'))); // beyond the largest QR Code

    // The failed encoding clears the earlier picture, and scaling that null picture throws
    // std::invalid_argument.
    EXPECT_TRUE(generator.Picture().isNull());
    EXPECT_FALSE(generator.LastError().isEmpty());
    EXPECT_THROW(PictureRotateGlobalsMBS::ScaleMBS(generator.Picture(), 64, 64), std::invalid_argument);
}

class ScaledQrCode : public ::testing::TestWithParam<int> {};

TEST_P(ScaledQrCode, HasExactlyTheTargetSizeNoBlendedPixelsAndStillReads)
{
    const int size = GetParam();
    BarcodeGeneratorMBS generator = QrGenerator();
    generator.Encode(kAddress);

    const QImage scaled = PictureRotateGlobalsMBS::ScaleMBS(generator.Picture(), size, size, false, 0);

    EXPECT_EQ(scaled.size(), QSize(size, size));
    // Only the two original colours may appear after scaling; any blended pixel would add a third
    // value to the set.
    EXPECT_EQ(Colours(scaled), (QSet<QRgb>{kFore, kBack}));
    EXPECT_EQ(DecodeQrCodes(scaled, 8), QStringList{kAddress});
}

// 64 and 236 are the QR canvas sizes at rest and grown in the About window tests.
INSTANTIATE_TEST_SUITE_P(AtRestAndGrown, ScaledQrCode, ::testing::Values(64, 236));

} // namespace
