/*
 * Turns the program's arguments into a CaptureOptions value, looks up the -t format names and
 * supplies the help text. parseArguments walks the arguments left to right, reading single-letter
 * options, which may be grouped after one dash, until "--", a lone "-" or a word without a leading
 * dash ends them. Every argument from that point on is a file name. Problems come back as a
 * one-line error with no options, never as an exception or an exit.
 */
#include "CaptureOptions.h"

namespace capturetool {

// Linear search of the table after lowercasing, so "PNG" matches "png"; only the listed spellings
// match, so "jpeg" yields nullopt.
std::optional<ImageFormat> formatNamed(const QString& name)
{
    static const struct {
        const char* name;
        ImageFormat format;
    } formats[] = {
        {"bmp", ImageFormat::Bmp}, {"gif", ImageFormat::Gif}, {"jpg", ImageFormat::Jpg},
        {"jp2", ImageFormat::Jp2}, {"pdf", ImageFormat::Pdf}, {"png", ImageFormat::Png},
        {"ps", ImageFormat::Ps},   {"tif", ImageFormat::Tif},
    };
    const QString lower = name.toLower();
    for (const auto& f : formats) {
        if (lower == QLatin1String(f.name))
            return f.format;
    }
    return std::nullopt;
}

ParsedArguments parseArguments(const QStringList& arguments)
{
    CaptureOptions options;
    int i = 0;
    // `i` outlives the loop: wherever the loop stops, the arguments from index i onward become the
    // files.
    for (; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // "--" itself is skipped, so "-- -c" names one file called "-c".
        if (arg == QLatin1String("--")) {
            ++i;
            break;
        }
        if (arg == QLatin1String("--help")) {
            options.help = true;
            continue;
        }
        // A lone "-" or a word without a leading dash stops option parsing without advancing i, so
        // it becomes the first file.
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-'))
            break;
        // Of the two-dash forms only "--" and "--help" are known; any other is rejected.
        if (arg.at(1) == QLatin1Char('-'))
            return {std::nullopt, QStringLiteral("unknown option %1").arg(arg)};

        // Each letter after the dash is one option: "-cx" sets clipboard and silent.
        for (int k = 1; k < arg.size(); ++k) {
            const QChar letter = arg.at(k);
            if (letter == QLatin1Char('t') || letter == QLatin1Char('T')) {
                // "-T5" gives the value "5"; with "-T 5" the rest is empty, so the next argument
                // is taken and i advanced past it, keeping it from being read as an option or a
                // file.
                QString value = arg.mid(k + 1);
                if (value.isEmpty()) {
                    if (i + 1 >= arguments.size())
                        return {std::nullopt, QStringLiteral("option -%1 needs a value").arg(letter)};
                    value = arguments.at(++i);
                }
                if (letter == QLatin1Char('t')) {
                    const auto format = formatNamed(value);
                    if (!format)
                        return {std::nullopt, QStringLiteral("unknown format %1").arg(value)};
                    options.format = *format;
                } else {
                    bool ok = false;
                    // toInt rejects "5s" and empty text; "-T -1" reaches here as "-1" and fails
                    // the sign test.
                    const int seconds = value.toInt(&ok);
                    if (!ok || seconds < 0)
                        return {std::nullopt, QStringLiteral("bad delay %1 (seconds expected)").arg(value)};
                    options.delaySeconds = seconds;
                }
                // Letters after a joined value are not options: "-tpngc" asks for the format
                // "pngc" and fails.
                break; // the value used up the rest of this argument
            }
            switch (letter.unicode()) {
            case 'c': options.clipboard = true; break;
            case 'C': options.cursor = true; break;
            case 'i': options.interactive = true; break;
            case 'm': options.mainDisplayOnly = true; break;
            case 'M': options.mail = true; break;
            case 'x': options.silent = true; break;
            case 'P': options.openViewer = true; break;
            case 'w': options.windowOnly = true; break;
            case 'S': options.windowScreenArea = true; break;
            // These three letters are accepted and change nothing.
            case 'o': // X11 draws no window shadows
            case 'a': // nor attaches sheets to windows
            case 'd': // errors are always printed
                break;
            default:
                return {std::nullopt, QStringLiteral("unknown option -%1").arg(letter)};
            }
        }
    }
    // mid(i) is empty when every argument was an option.
    options.files = arguments.mid(i);
    // --help needs no file, and -c needs none since the capture goes to the clipboard.
    if (!options.help && !options.clipboard && options.files.isEmpty())
        return {std::nullopt, QStringLiteral("no file given (name one, or use -c)")};
    return {options, {}};
}

QString usageText()
{
    return QStringLiteral(
        "usage: screencapture [options] [files]\n"
        "Captures the screen into files, one per screen in screen order, or into one\n"
        "file with -i, -w, -m or when a single file is named.\n"
        "  -c         copy the capture to the clipboard instead of a file\n"
        "  -C         include the mouse cursor\n"
        "  -i         interactive: drag a rectangle over the frozen screen;\n"
        "             Space switches between rectangle and window selection,\n"
        "             Esc cancels, Ctrl held when finishing copies to the clipboard\n"
        "  -m         main display only\n"
        "  -M         open a new mail with the capture attached\n"
        "  -x         no capture sound\n"
        "  -P         open the capture in the image viewer\n"
        "  -w         window selection only\n"
        "  -S         with window selection: the window's area of the screen\n"
        "  -o         accepted (X11 draws no window shadows)\n"
        "  -a         accepted (X11 attaches no sheets to windows)\n"
        "  -T N       wait N seconds before capturing\n"
        "  -t FORMAT  bmp, gif, jpg, jp2, pdf, png, ps or tif (png by default)\n"
        "  -d         accepted (errors are always printed)\n"
        "  --help     this text\n"
        "Exit status 0 on success, 1 on an error or when the selection is cancelled.\n");
}

} // namespace capturetool
