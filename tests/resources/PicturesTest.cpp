// The bundle's named pictures: every name the application asks for is there,
// at its nominal size, and each variant reads on the appearance it is for,
// wherever the bundle lies.

#include "core/App.h"
#include "core/Pictures.h"

#include "platform/Bundle.h"
#include "platform/SystemServices.h"

#include "support/ByteHome.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Resource folder of the built bundle; picture paths are this prefix, a name and ".png".
const QString resources = QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/");

// Chooses which check ReadsOnTheAppearanceItIsFor applies to a picture's visible pixels.
enum class Look {
    DarkInk,  // one dark ink on transparent: for light menus
    WhiteInk, // one white ink on transparent: for dark menus
    Both,     // shown unchanged on light and dark menus
    Colour,   // the colour application icon and its backdrops
};

// size is both the width and the height, because every picture is square.
struct PictureCase {
    const char* name;
    int size;
    Look look;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// The nominal sizes here must match the files exactly. Pairs of light and dark variants reappear
// in the variant tests below.
const PictureCase pictureCases[] = {
    {"TamrixLogoV3White128", 128, Look::WhiteInk},
    {"TamrixLogoV3Black128", 128, Look::DarkInk},
    {"Screencapture_bw16", 16, Look::DarkInk},
    {"Screencapture16", 16, Look::Colour},
    {"Paste16", 16, Look::Both},
    {"cursor16", 16, Look::DarkInk},
    {"mail16", 16, Look::Both},
    {"sound16", 16, Look::DarkInk},
    {"Preview16", 16, Look::Both},
    {"NoShadow16", 16, Look::Both},
    {"uhr16", 16, Look::DarkInk},
    {"dikette16", 16, Look::Both},
    {"Folder16", 16, Look::DarkInk},
    {"help16", 16, Look::DarkInk},
    {"settings16", 16, Look::DarkInk},
    {"quit16", 16, Look::DarkInk},
    {"Screencapture_bw32", 32, Look::DarkInk},
    {"Screencapture32", 32, Look::Colour},
    {"Screencapture256_About", 256, Look::Colour},
    {"Screencapture128_About", 128, Look::Colour},
    {"settings_white16", 16, Look::WhiteInk},
    {"help_white16", 16, Look::WhiteInk},
    {"Screencapture_w16", 16, Look::Colour},
    {"Screencapture_w32", 32, Look::Colour},
    {"cursor_white16", 16, Look::WhiteInk},
    {"sound_white16", 16, Look::WhiteInk},
    {"uhr_white16", 16, Look::WhiteInk},
    {"Folder_white16", 16, Look::WhiteInk},
    {"quit_white16", 16, Look::WhiteInk},
    {"Screencapture_wbw32", 32, Look::WhiteInk},
    {"Screencapture_wbw16", 16, Look::WhiteInk},
    {"TamrixQuadrat_n16", 16, Look::DarkInk},
    {"TamrixQuadrat_nw16", 16, Look::WhiteInk},
    {"EMail_sw16", 16, Look::Both},
    // Not one of the application's named pictures: the desktop's icon.
    {"fennrow-screen-capture", 256, Look::Colour},
};

QImage load(const QString& name)
{
    // Auto-detection is off and the format is fixed to PNG, so a file with another content under a
    // .png name reads as a null image instead of loading.
    QImageReader reader(resources + name + QStringLiteral(".png"));
    reader.setAutoDetectImageFormat(false);
    reader.setFormat("png");
    // Converting to ARGB32 gives every picture the same non-premultiplied pixel layout for qAlpha
    // and the colour channels. A null image stays null.
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

int luma(QRgb pixel)
{
    // Weights are in integer thousandths and sum to 1000, so white gives 255 and black gives 0.
    // Pure red gives 299*255/1000 = 76.
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

// The pixels a viewer sees: mostly opaque ones, antialiased fringes left out.
std::vector<QRgb> visiblePixels(const QImage& image)
{
    // Only pixels with alpha of at least 160 out of 255 are kept. Without that threshold, faint
    // edge pixels of an ink would skew the brightness checks.
    std::vector<QRgb> visible;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 160)
                visible.push_back(image.pixel(x, y));
    return visible;
}

double meanLuma(const QImage& image)
{
    const auto visible = visiblePixels(image);
    double sum = 0;
    for (QRgb p : visible)
        sum += luma(p);
    // A picture with nothing visible has a mean of 0, which avoids dividing by zero.
    return visible.empty() ? 0 : sum / visible.size();
}

class NamedPicture : public ::testing::TestWithParam<PictureCase> {};

} // namespace

TEST_P(NamedPicture, IsAPngOfItsNominalSizeOnATransparentGround)
{
    const PictureCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    ASSERT_TRUE(QFile::exists(resources + name + QStringLiteral(".png"))) << c.name;
    const QImage image = load(name);
    ASSERT_FALSE(image.isNull()) << c.name << " is not a readable PNG";
    EXPECT_EQ(image.size(), QSize(c.size, c.size));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The corners of each picture must be fully transparent, showing that the ground is clear
    // rather than filled.
    for (QPoint corner : {QPoint(0, 0), QPoint(c.size - 1, 0), QPoint(0, c.size - 1), QPoint(c.size - 1, c.size - 1)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << c.name << " corner " << corner.x() << "," << corner.y();
    // Something is drawn, and not just a speck.
    EXPECT_GE(visiblePixels(image).size(), std::size_t(c.size * c.size / 10)) << c.name;
}

TEST_P(NamedPicture, ReadsOnTheAppearanceItIsFor)
{
    const PictureCase& c = GetParam();
    const QImage image = load(QString::fromLatin1(c.name));
    ASSERT_FALSE(image.isNull());
    const auto visible = visiblePixels(image);
    switch (c.look) {
    case Look::DarkInk:
        // ASSERT ends the case at the first offending pixel, so a bad picture reports once instead
        // of once per pixel.
        for (QRgb p : visible)
            ASSERT_LE(luma(p), 60) << c.name << " has a light pixel";
        break;
    case Look::WhiteInk:
        for (QRgb p : visible)
            ASSERT_GE(luma(p), 230) << c.name << " has a dark pixel";
        break;
    case Look::Both: {
        // A dark outline for light menus and light parts for dark ones.
        const auto dark = std::count_if(visible.begin(), visible.end(), [](QRgb p) { return luma(p) < 100; });
        const auto light = std::count_if(visible.begin(), visible.end(), [](QRgb p) { return luma(p) > 180; });
        EXPECT_GE(dark, 8) << c.name;
        EXPECT_GE(light, 8) << c.name;
        break;
    }
    case Look::Colour: {
        const auto coloured = std::count_if(visible.begin(), visible.end(), [](QRgb p) {
            // HSV saturation runs from 0 to 255. A value above 100 rules out greys and washed-out
            // tints.
            return QColor(p).hsvSaturation() > 100;
        });
        // Integer division sets the bar: with 200 visible pixels, at least 40 must be coloured.
        EXPECT_GE(coloured, std::ptrdiff_t(visible.size() / 5)) << c.name << " is hardly coloured";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Bundle, NamedPicture, ::testing::ValuesIn(pictureCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // The desktop icon's hyphens are not allowed in gtest names; every
                             // other name in the table is already letters, digits and underscores.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(PictureVariants, DarkAppearanceVariantsHaveTheShapeOfTheirLightOnes)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"cursor16", "cursor_white16"},         {"sound16", "sound_white16"},
        {"uhr16", "uhr_white16"},               {"Folder16", "Folder_white16"},
        {"help16", "help_white16"},             {"settings16", "settings_white16"},
        {"quit16", "quit_white16"},             {"Screencapture_bw16", "Screencapture_wbw16"},
        {"Screencapture_bw32", "Screencapture_wbw32"}, {"TamrixQuadrat_n16", "TamrixQuadrat_nw16"},
        {"TamrixLogoV3Black128", "TamrixLogoV3White128"},
    };
    for (const auto& [light, dark] : pairs) {
        const QImage a = load(QString::fromLatin1(light));
        const QImage b = load(QString::fromLatin1(dark));
        ASSERT_EQ(a.size(), b.size()) << light;
        // Reducing both pictures to Format_Alpha8 keeps only coverage, so the shapes must match
        // pixel for pixel while the ink colour may differ.
        EXPECT_EQ(a.convertToFormat(QImage::Format_Alpha8), b.convertToFormat(QImage::Format_Alpha8))
            << dark << " is not " << light << " in another ink";
    }
}

TEST(PictureVariants, ColourIconForTheDarkAppearanceIsLighterThanTheLightOne)
{
    for (const char* size : {"16", "32"}) {
        const double light = meanLuma(load(QStringLiteral("Screencapture") + QLatin1String(size)));
        const double dark = meanLuma(load(QStringLiteral("Screencapture_w") + QLatin1String(size)));
        // The dark-appearance icon must be brighter on average by more than 30 luma steps across
        // its visible pixels.
        EXPECT_GT(dark, light + 30) << "size " << size;
    }
}

TEST(PictureVariants, MenuIconsDifferFromEachOther)
{
    // A generator that drew one shape for every name would pass every
    // test above; menu entries must be told apart by their icons.
    const char* names[] = {"cursor16", "sound16",    "uhr16",   "Folder16",          "help16",
                           "settings16", "quit16",   "Paste16", "mail16",            "Preview16",
                           "NoShadow16", "dikette16", "EMail_sw16", "TamrixQuadrat_n16", "Screencapture16"};
    // Compares every pair once: 15 names give 105 comparisons. QImage equality compares pixel
    // contents.
    for (std::size_t i = 0; i < std::size(names); ++i)
        for (std::size_t j = i + 1; j < std::size(names); ++j)
            EXPECT_NE(load(QString::fromLatin1(names[i])), load(QString::fromLatin1(names[j])))
                << names[i] << " and " << names[j] << " look the same";
}

// Unpacked into a folder whose name is no valid UTF-8, or holds a ':' beside
// such bytes, the bundle still yields every picture and its translations,
// read by the bytes of their paths, and Qt has nothing to complain of.
TEST(BundleInAFolderOfBytes, YieldsEveryPictureAndItsTranslations)
{
    // The list is static because only a capture-less lambda converts to QtMessageHandler. It is
    // cleared so that an earlier run leaves nothing behind.
    static QStringList complaints;
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { complaints << message; });
    // The guard puts the previous handler back even when an ASSERT below returns early from the
    // test.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    for (const QByteArray& folderName : {QByteArray("j\xF6rg"), QByteArray("a:b\xE9:c")}) {
        // Folder names are traced in hex, so a failure names the folder without printing raw
        // bytes.
        SCOPED_TRACE(folderName.toHex().toStdString());
        const ByteFolder byteFolder(folderName);
        ASSERT_TRUE(byteFolder.made());
        const QByteArray& folder = byteFolder.path();
        const QByteArray bundle = folder + "/Fennrow Screen Capture.app";
        // A symbolic link places the built bundle under the byte-named folder without copying it.
        ASSERT_EQ(::symlink(FENNROW_BUNDLE_DIR, bundle.constData()), 0);
        App::instance().setExecutableFile(
            platform::FolderItem::FromNativeBytes(bundle + "/Contents/MacOS/Fennrow Screen Capture"));
        // The resource folder must follow from the executable path set just above, byte for byte.
        ASSERT_EQ(platform::Bundle::ResourcesFolder().NativeBytes(), bundle + "/Contents/Resources");

#define FENNROW_EXPECT_PICTURE(name) \
    EXPECT_NE(platform::PictureLoader::real().load(QStringLiteral(#name)), nullptr) << #name;
        // Applies the check to each picture name the list macro supplies; every one must load to a
        // non-null result.
        FENNROW_PICTURES(FENNROW_EXPECT_PICTURE)
#undef FENNROW_EXPECT_PICTURE

        const QString translations =
            platform::Bundle::ReachablePath(platform::Bundle::ResourcesFolder().Child(QStringLiteral("translations")));
        // The requested language is German, so the lookup below must return the German title.
        ASSERT_TRUE(platform::LoadTranslations(translations, {QStringLiteral("de-DE")}));
        const QString settings = platform::LocalizedString(QStringLiteral("ModuleLanguage.langSettings"),
                                                           QStringLiteral("Preferences"), QString());
        EXPECT_EQ(settings, QStringLiteral("Einstellungen"));
        // Unloaded at the end of each round, so the next folder loads the translations afresh.
        platform::UnloadTranslations();
    }
    // Messages of any type reaching the handler during either round fail the test.
    EXPECT_EQ(complaints, QStringList());
}
