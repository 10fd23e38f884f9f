/*
 * Tests capturetool::parseArguments and the path byte helpers. The parse helper splits a command
 * line at spaces, drops empty parts and hands the words over; the result carries either options or
 * an error text. The cases cover repeated options, defaults, format names in any case, grouped
 * letters with joined values, where file names begin, the exact error messages, and the options
 * that need no file.
 */
#include "CaptureOptions.h"
#include "PathBytes.h"

#include <gtest/gtest.h>

using namespace capturetool;

namespace {

ParsedArguments parse(const QString& commandLine)
{
    // SkipEmptyParts makes the doubled blanks of the first test vanish instead of becoming empty
    // arguments.
    return parseArguments(commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

} // namespace

TEST(CaptureOptions, ReadsTheOptionStringsTheApplicationBuilds)
{
    // As the status menu leaves them: blanks doubled, a format chosen twice,
    // the single-window option twice.
    const ParsedArguments parsed =
        parse(QStringLiteral("-d  -i  -t PNG  -t jpg  -C  -m  -M  -x  -P  -w  -o  -a  -S  -w  -T 10  -c  /tmp/a.jpg /tmp/b.jpg"));
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    const CaptureOptions& o = *parsed.options;
    EXPECT_TRUE(o.interactive && o.cursor && o.mainDisplayOnly && o.mail && o.silent && o.openViewer
                && o.windowOnly && o.windowScreenArea && o.clipboard);
    // -t is given as PNG and then jpg, giving Jpg. The repeated -w is no error.
    EXPECT_EQ(o.format, ImageFormat::Jpg); // the last -t counts
    EXPECT_EQ(o.delaySeconds, 10);
    EXPECT_EQ(o.files, (QStringList{"/tmp/a.jpg", "/tmp/b.jpg"}));
}

TEST(CaptureOptions, DefaultsToPngAndNoDelay)
{
    const ParsedArguments parsed = parse(QStringLiteral("-d /tmp/a.png"));
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->format, ImageFormat::Png);
    EXPECT_EQ(parsed.options->delaySeconds, 0);
    EXPECT_FALSE(parsed.options->clipboard || parsed.options->interactive || parsed.options->cursor);
}

TEST(CaptureOptions, KnowsEveryFormatInAnyLetterCase)
{
    const struct {
        const char* name;
        ImageFormat format;
    } cases[] = {{"BMP", ImageFormat::Bmp}, {"gif", ImageFormat::Gif}, {"Jpg", ImageFormat::Jpg},
                 {"JP2", ImageFormat::Jp2}, {"pdf", ImageFormat::Pdf}, {"PNG", ImageFormat::Png},
                 {"ps", ImageFormat::Ps},   {"TIF", ImageFormat::Tif}};
    for (const auto& c : cases) {
        const ParsedArguments parsed = parse(QStringLiteral("-t %1 f").arg(QLatin1String(c.name)));
        ASSERT_TRUE(parsed.options) << c.name;
        EXPECT_EQ(parsed.options->format, c.format) << c.name;
    }
}

TEST(CaptureOptions, GroupedLettersAndJoinedValues)
{
    // "-cxT3" reads as -c, -x and -T with the joined value 3, and "-tgif" joins the format to -t.
    const ParsedArguments parsed = parse(QStringLiteral("-cxT3 -tgif"));
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.options->clipboard && parsed.options->silent);
    EXPECT_EQ(parsed.options->delaySeconds, 3);
    EXPECT_EQ(parsed.options->format, ImageFormat::Gif);
}

TEST(CaptureOptions, FilesStartAtTheFirstNonOption)
{
    // From the first non-option, a.png, every word is a file, even "-b.png" and "--".
    const ParsedArguments parsed = parse(QStringLiteral("-x a.png -b.png -- c.png"));
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->files, (QStringList{"a.png", "-b.png", "--", "c.png"}));
    // A "--" before any file ends the options, so "-a.png" after it is a file and the "--" itself
    // is dropped.
    const ParsedArguments dashed = parse(QStringLiteral("-x -- -a.png"));
    ASSERT_TRUE(dashed.options);
    EXPECT_EQ(dashed.options->files, QStringList{"-a.png"});
}

TEST(CaptureOptions, RejectsWhatItCannotDo)
{
    const struct {
        const char* commandLine;
        const char* error;
    } cases[] = {
        {"-z f.png", "unknown option -z"},
        {"-xq f.png", "unknown option -q"},
        {"--verbose f.png", "unknown option --verbose"},
        {"-t jpeg2000 f", "unknown format jpeg2000"},
        {"-t", "option -t needs a value"},
        {"-T", "option -T needs a value"},
        {"-T soon f.png", "bad delay soon (seconds expected)"},
        {"-T -3 f.png", "bad delay -3 (seconds expected)"},
        {"-d -x", "no file given (name one, or use -c)"},
    };
    // Errors must match word for word. "-3" after -T is taken as its value and refused as a delay.
    // In "-d -x", -x is an option, so no file is named and, without -c, the line is refused.
    for (const auto& c : cases) {
        const ParsedArguments parsed = parse(QLatin1String(c.commandLine));
        EXPECT_FALSE(parsed.options) << c.commandLine;
        EXPECT_EQ(parsed.error, QLatin1String(c.error)) << c.commandLine;
    }
}

TEST(CaptureOptions, ClipboardAndHelpNeedNoFile)
{
    // -c alone parses with no file name.
    EXPECT_TRUE(parse(QStringLiteral("-c")).options);
    const ParsedArguments help = parse(QStringLiteral("--help"));
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->help);
}

// File names given to the tool go back to the file system byte for byte,
// whether or not they are UTF-8.
TEST(PathBytes, EveryNameComesBackAsItsBytes)
{
    const QByteArray names[] = {
        "/home/plain/shot.png",
        "/home/caf\xc3\xa9/\xe2\x82\xac \xf0\x9f\x93\xb7.png", // valid UTF-8, four-byte sequence too
        "/home/j\xf6rg/shot.png", // Latin-1
        "/x/\xc0\xaf",            // overlong slash
        "/x/\xed\xa0\x80",        // an encoded surrogate
        "/x/\xe2\x82",            // cut short at the end
        "/x/\xf5\x80\x80\x80",    // past U+10FFFF
        "/x/\xff\xfe\x80",
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        // Each name must come back unchanged through decodePath and then encodePath; the trace
        // prints the name in hex so a failing byte string can be read.
        EXPECT_EQ(encodePath(decodePath(name)), name);
    }
    // Valid UTF-8 decodes to ordinary characters, here é.
    EXPECT_EQ(decodePath("/home/caf\xc3\xa9"), QStringLiteral("/home/caf\u00e9")) << "UTF-8 is read as text";
}
