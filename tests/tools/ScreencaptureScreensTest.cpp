// One file per screen, on X servers of the test's own: two screens of
// different sizes (each its own root window: Xvfb cannot place two
// monitors side by side on one root), screens of every depth, monitors
// off the root.

#include "ToolSupport.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>
#include <memory>

using tooltest::ToolRun;
using tooltest::runHelper;

namespace {

// An X server of the test's own, started with `arguments` (its screens);
// `display` stays empty when it does not come up.
class XServer {
public:
    // Xvfb writes its display number to fd 1, which is standard output here, once it accepts
    // connections. The loop waits for that whole line, each time up to 10 s without new output.
    explicit XServer(const QStringList& arguments)
    {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")}
                                                  + arguments);
        if (!process.waitForStarted())
            return;
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        // A server that dies or never prints leaves an empty line and so an empty display, which
        // callers assert on together with the server's stderr.
        const QByteArray number = process.readLine().trimmed();
        if (!number.isEmpty())
            display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~XServer()
    {
        // Terminate, then wait at most 5 s, so a stuck server cannot hold up the next test.
        process.terminate();
        process.waitForFinished(5000);
    }
    QString errors() { return QString::fromLocal8Bit(process.readAllStandardError()); }

    QProcess process;
    QString display;
};

// Windows of many colours on every screen of `display`, kept while it
// lives: each colour is allocated the way the screen's visual wants, so
// the same pattern works on every depth.
class Pattern {
public:
    explicit Pattern(const QString& display)
    {
        // On a failed connection the constructor returns early, and drawn() reports the error.
        connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection))
            return;
        int index = 0;
        // The screen index goes into cover so that each screen's red values differ.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it), ++index)
            cover(it.data, index);
        // One round trip: everything is mapped and painted.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    ~Pattern() { xcb_disconnect(connection); }
    bool drawn() const { return !xcb_connection_has_error(connection); }

private:
    // Covers the screen with 12 by 8 override-redirect windows, each with its own allocated
    // background colour. A colour the colormap cannot allocate leaves its cell as bare root.
    void cover(const xcb_screen_t* screen, int index)
    {
        const int columns = 12;
        const int rows = 8;
        for (int i = 0; i < columns * rows; ++i) {
            // 16-bit colour components wrap on overflow, and the index term shifts red by screen.
            const std::uint16_t red = std::uint16_t(i * 0x1357 + index * 0x4000);
            const std::uint16_t green = std::uint16_t(i * 0x2a69 + 0x1111);
            const std::uint16_t blue = std::uint16_t(0xffff - i * 0x0a3d);
            // The unique_ptr frees the reply; a null reply means the allocation failed.
            std::unique_ptr<xcb_alloc_color_reply_t, decltype(&std::free)> colour(
                xcb_alloc_color_reply(connection,
                                      xcb_alloc_color(connection, screen->default_colormap, red, green, blue), nullptr),
                &std::free);
            if (!colour)
                continue;
            // Cells of uneven widths, a gap of root between them.
            const int x = (i % columns) * screen->width_in_pixels / columns;
            const int y = (i / columns) * screen->height_in_pixels / rows;
            // Values follow the mask bits in ascending order: the background pixel, then
            // override-redirect set to 1.
            const std::uint32_t values[] = {colour->pixel, 1};
            const xcb_window_t window = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x + 1),
                              std::int16_t(y + 1), std::uint16_t(screen->width_in_pixels / columns - 1 - i % 3),
                              std::uint16_t(screen->height_in_pixels / rows - 1), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(connection, window);
        }
    }

    xcb_connection_t* connection = nullptr;
};

// Reads four bytes as one big-endian word, the form in which xwd writes its header and colormap.
std::uint32_t bigEndian32(const uchar* data)
{
    return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
}

// Scales a field of range 0..max to 0..255, rounding to nearest: 512 of 1023 is (130560 + 511) /
// 1023 = 128. The product is taken in 64 bits, so a wide field times 255 cannot overflow.
int to8Bits(std::uint32_t value, std::uint32_t max)
{
    return int((std::uint64_t(value) * 255 + max / 2) / max);
}

// The root window of `display` (with its screen number) as xwd dumps it:
// the pixels through the dump's colormap or channel masks, each channel
// scaled to 8 bits. Null when xwd gives no dump we read.
QImage dumpedRoot(const QString& display)
{
    QProcess xwd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xwd.setProcessEnvironment(environment);
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!xwd.waitForFinished(10000) || xwd.exitCode() != 0)
        return {};
    const QByteArray dump = xwd.readAllStandardOutput();
    const auto* data = reinterpret_cast<const uchar*>(dump.constData());
    // Fewer than 100 bytes cannot hold the 20 header words read below.
    if (dump.size() < 100)
        return {};
    auto field = [&](int i) { return bigEndian32(data + 4 * i); };
    // Header words by index in the xwd layout: header size, width, height, byte order, bits per
    // pixel, bytes per line, visual class, the three masks and the number of colormap entries.
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                        bitsPerPixel = field(11), bytesPerLine = field(12), visualClass = field(13),
                        masks[] = {field(14), field(15), field(16)}, colours = field(19);
    // Pixels start after the header, whose size includes the window name, and after the 12-byte
    // colormap entries. Each entry is a 4-byte pixel value, then red, green and blue as 16-bit
    // values at offsets 4, 6 and 8.
    const qsizetype pixelsAt = headerSize + qsizetype(colours) * 12;
    // A dump too short for all rows at bytesPerLine each gives a null image instead of reads past
    // its end.
    if (dump.size() < pixelsAt + qsizetype(bytesPerLine) * height)
        return {};

    QHash<std::uint32_t, QRgb> colormap; // pixel value to colour
    // Direct colour: each channel's field indexes its own column of the
    // colormap; the dump lists the entries by the pixels that name them.
    const bool direct = visualClass == 5;
    QHash<std::uint32_t, int> levels[3]; // field value to 8-bit level, by channel
    for (std::uint32_t i = 0; i < colours; ++i) {
        const uchar* entry = data + headerSize + 12 * i;
        auto channel = [&](int at) { return to8Bits(std::uint32_t(entry[at]) << 8 | entry[at + 1], 0xffff); };
        colormap.insert(bigEndian32(entry), qRgb(channel(4), channel(6), channel(8)));
        // Each entry's pixel value, masked and shifted per channel, gives that channel's field;
        // the entry's component for that channel is the level the field stands for.
        for (int c = 0; direct && c < 3; ++c)
            levels[c].insert((bigEndian32(entry) & masks[c]) >> std::countr_zero(masks[c]), channel(4 + 2 * c));
    }
    const bool byMasks = visualClass == 4; // true colour

    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Pixels are whole bytes here. The loop joins them most significant first, reading
            // them as stored when the byte order is 1 (MSB first) and reversed otherwise, so 0x23
            // 0x1c at 16 bits, LSB first, is 0x1c23.
            const uchar* p = data + pixelsAt + qsizetype(y) * bytesPerLine + x * bitsPerPixel / 8;
            const std::uint32_t bytes = bitsPerPixel / 8;
            std::uint32_t pixel = 0;
            for (std::uint32_t b = 0; b < bytes; ++b) // most significant first
                pixel = pixel << 8 | (byteOrder == 1 ? p[b] : p[bytes - 1 - b]);
            // A pixel value missing from the colormap becomes black; true and direct colour
            // replace this value below.
            QRgb colour = colormap.value(pixel, qRgb(0, 0, 0));
            if (byMasks || direct) {
                int channels[3];
                for (int c = 0; c < 3; ++c) {
                    const int shift = std::countr_zero(masks[c]);
                    const std::uint32_t field = (pixel & masks[c]) >> shift;
                    // True colour scales each field by its own maximum, so a 10-bit field of 1023
                    // at 30-bit depth is 255. Direct colour looks the field up, giving 0 when it
                    // is absent.
                    channels[c] = direct ? levels[c].value(field, 0) : to8Bits(field, masks[c] >> shift);
                }
                colour = qRgb(channels[0], channels[1], channels[2]);
            }
            image.setPixel(int(x), int(y), colour);
        }
    }
    return image;
}

// Where two pictures of one size differ first; empty when they do not.
QString firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Reports the first picture's pixel, then the second's, each as 8 hex digits, with its
            // position.
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return {};
}

// Each test starts its own two-screen server, 640x480 and 800x600 at depth 24, and fails in SetUp
// with the server's errors if it gives no display.
class TwoScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.display.isEmpty()) << server.errors().toStdString();
        display = QStringLiteral("DISPLAY=") + server.display;
    }

    ToolRun capture(const QStringList& arguments)
    {
        // An empty XAUTHORITY is passed along with the display for every run.
        return runHelper(QStringLiteral("screencapture"), QStringList{QStringLiteral("-x")} + arguments,
                         {display, QStringLiteral("XAUTHORITY=")});
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    XServer server{{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                    QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("800x600x24")}};
    QString display;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TwoScreens, OneFilePerScreenInScreenOrder)
{
    // Files go to screens in order, a_1 to screen 0 and a_2 to screen 1, told apart by their
    // sizes.
    const ToolRun run = capture({file("a_1.png"), file("a_2.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(file("a_1.png")).size(), QSize(640, 480));
    EXPECT_EQ(QImage(file("a_2.png")).size(), QSize(800, 600));
}

TEST_F(TwoScreens, MoreFilesThanScreensWritesOnlyTheScreens)
{
    // Two screens and three names: the exit code is 0, and the third file is never created.
    ASSERT_EQ(capture({file("1.bmp"), file("2.bmp"), file("3.bmp")}).exitCode, 0);
    EXPECT_EQ(QImage(file("2.bmp")).size(), QSize(800, 600));
    EXPECT_FALSE(QFile::exists(file("3.bmp")));
}

TEST_F(TwoScreens, MainDisplayOrASingleFileTakeTheMainScreen)
{
    ASSERT_EQ(capture({QStringLiteral("-m"), file("m_1.png"), file("m_2.png")}).exitCode, 0);
    EXPECT_EQ(QImage(file("m_1.png")).size(), QSize(640, 480));
    EXPECT_FALSE(QFile::exists(file("m_2.png")));

    // A single file with no -m also gets screen 0.
    ASSERT_EQ(capture({file("single.png")}).exitCode, 0);
    EXPECT_EQ(QImage(file("single.png")).size(), QSize(640, 480));
}

// Each case starts a server of one depth and visual class, draws the pattern and captures every
// screen. Each file is then compared pixel for pixel with what xwd dumps of the same root.
TEST(ScreenDepths, EveryDepthIsCapturedAsXwdDumpsIt)
{
    // An odd width pads the rows of the small pixels; without shared
    // memory the pixels come in bands of the server's replies.
    const struct {
        const char* name;
        QStringList server;
    } cases[] = {
        {"8-bit pseudo colour", {"-screen", "0", "317x203x8"}},
        {"8-bit static grey", {"-screen", "0", "317x203x8", "-cc", "0"}},
        {"15-bit", {"-screen", "0", "317x203x15"}},
        {"16-bit", {"-screen", "0", "317x203x16"}},
        {"16-bit, no shared memory", {"-screen", "0", "317x203x16", "-extension", "MIT-SHM"}},
        {"24-bit", {"-screen", "0", "317x203x24"}},
        {"30-bit", {"-screen", "0", "317x203x30"}},
        {"24-bit direct colour", {"-screen", "0", "317x203x24", "-cc", "5"}},
        {"24-bit direct colour, no shared memory", {"-screen", "0", "317x203x24", "-cc", "5", "-extension", "MIT-SHM"}},
        {"24-bit and 16-bit screens", {"-screen", "0", "317x203x24", "-screen", "1", "211x157x16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(c.server);
        ASSERT_FALSE(server.display.isEmpty()) << server.errors().toStdString();
        const Pattern pattern(server.display);
        ASSERT_TRUE(pattern.drawn());
        // One file per screen, counted from the case's -screen arguments.
        const int screens = int(c.server.count(QStringLiteral("-screen")));

        QTemporaryDir dir;
        QStringList files;
        for (int i = 1; i <= screens; ++i)
            files.append(dir.filePath(QStringLiteral("shot_%1.png").arg(i)));
        const ToolRun run = runHelper(QStringLiteral("screencapture"), QStringList{QStringLiteral("-x")} + files,
                                      {QStringLiteral("DISPLAY=") + server.display, QStringLiteral("XAUTHORITY=")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

        for (int i = 0; run.exitCode == 0 && i < screens; ++i) {
            // xwd is pointed at screen i through the display name, such as :5.1.
            const QImage dumped = dumpedRoot(server.display + QStringLiteral(".%1").arg(i));
            const QImage shot = QImage(files.at(i)).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(dumped.isNull()) << "screen " << i;
            EXPECT_EQ(shot.size(), dumped.size()) << "screen " << i;
            // firstDifference assumes equal sizes, so a mismatch stops at the size check.
            if (shot.size() != dumped.size())
                continue;
            EXPECT_EQ(firstDifference(shot, dumped).toStdString(), "") << "screen " << i;
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    colours.insert(shot.pixel(x, y));
            }
            // Asking for at least 40 distinct colours makes two matching pictures fail when both
            // are blank or lack the pattern.
            EXPECT_GE(colours.size(), 40) << "screen " << i << ": the pattern is not on it";
        }
    }
}

// Two monitors set with xrandr: 'gone', 100x100 at 1000,1000, lies wholly off the 640x480 root;
// 'part', 300x200 at 500,400, is clipped to 140x80, that is 640 - 500 by 480 - 400.
TEST(MonitorsOffTheRoot, AreClippedOrLeftOutAndTheOthersCaptured)
{
    // Monitors a display that went away left behind, as xrandr sets them.
    XServer server({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    ASSERT_FALSE(server.display.isEmpty()) << server.errors().toStdString();
    const Pattern pattern(server.display);
    ASSERT_TRUE(pattern.drawn());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display);
    for (const char* monitor : {"gone 100/100x100/100+1000+1000", "part 300/100x200/100+500+400"}) {
        QProcess xrandr;
        xrandr.setProcessEnvironment(environment);
        // The arguments become --setmonitor NAME GEOMETRY none, with GEOMETRY written as width/mm
        // x height/mm +x+y.
        xrandr.start(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")}
                                                   + QString::fromLatin1(monitor).split(QLatin1Char(' '))
                                                   + QStringList{QStringLiteral("none")});
        ASSERT_TRUE(xrandr.waitForFinished(10000) && xrandr.exitCode() == 0) << monitor;
    }

    QTemporaryDir dir;
    const QStringList files{dir.filePath(QStringLiteral("m_1.png")), dir.filePath(QStringLiteral("m_2.png")),
                            dir.filePath(QStringLiteral("m_3.png"))};
    const ToolRun run = runHelper(QStringLiteral("screencapture"), QStringList{QStringLiteral("-x")} + files,
                                  {QStringLiteral("DISPLAY=") + server.display, QStringLiteral("XAUTHORITY=")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The server lists them as added, the one of its own screen last.
    const QImage part = QImage(files.at(0)).convertToFormat(QImage::Format_RGB32);
    const QImage whole = QImage(files.at(1)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(part.size(), QSize(140, 80));
    ASSERT_EQ(whole.size(), QSize(640, 480));
    // The clipped monitor must be exactly the matching part of the whole screen's capture.
    EXPECT_EQ(part, whole.copy(500, 400, 140, 80));
    EXPECT_FALSE(QFile::exists(files.at(2)));
}
