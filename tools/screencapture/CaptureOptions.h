#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace capturetool {

// The image formats the tool writes, by the name given to -t.
enum class ImageFormat { Bmp, Gif, Jpg, Jp2, Pdf, Png, Ps, Tif };

// What one command line asks for.
struct CaptureOptions {
    bool clipboard = false;       // -c
    bool cursor = false;          // -C
    bool interactive = false;     // -i
    bool mainDisplayOnly = false; // -m
    bool mail = false;            // -M
    bool silent = false;          // -x
    bool openViewer = false;      // -P
    bool windowOnly = false;      // -w
    bool windowScreenArea = false; // -S
    int delaySeconds = 0;         // -T N
    ImageFormat format = ImageFormat::Png; // -t FORMAT
    bool help = false;            // --help
    QStringList files;
};

// The outcome of reading the arguments: the options, or the one-line reason
// they cannot be used.
struct ParsedArguments {
    std::optional<CaptureOptions> options;
    QString error;
};

// Reads the arguments after the program name: options (single letters,
// which may be grouped as in "-cx"; -t and -T take a value, joined or as the
// next argument), then the files. A later -t or -T replaces an earlier one.
ParsedArguments parseArguments(const QStringList& arguments);

// The format named by `name` in any letter case.
std::optional<ImageFormat> formatNamed(const QString& name);

// The text --help prints.
QString usageText();

} // namespace capturetool
