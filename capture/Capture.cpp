// The capture-tool check and the capture.
#include "capture/Capture.h"

#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"

#include "platform/Bundle.h"
#include "platform/DockAndFinder.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/SystemServices.h"

#include <QFontMetrics>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <stdexcept>
#include <vector>

using platform::FolderItem;

namespace CaptureTool {

QString Path()
{
    const QString chosen = qEnvironmentVariable("FENNROW_SCREENCAPTURE");
    if (!chosen.isEmpty())
        return chosen;
#ifdef Q_OS_MACOS
    return QStringLiteral("/usr/sbin/screencapture");
#else
    return platform::Bundle::HelpersFolder().Child(QStringLiteral("screencapture")).NativePath();
#endif
}

// The tool as a file item, from the path's bytes: a bundle or a chosen tool
// may lie in a folder whose name is no valid UTF-8.
FolderItem Item()
{
    const QByteArray chosen = qgetenv("FENNROW_SCREENCAPTURE");
    if (!chosen.isEmpty())
        return FolderItem::FromNativeBytes(chosen);
#ifdef Q_OS_MACOS
    return FolderItem(QStringLiteral("/usr/sbin/screencapture"));
#else
    return platform::Bundle::HelpersFolder().Child(QStringLiteral("screencapture"));
#endif
}

bool Succeeded(int exitStatus)
{
    return exitStatus <= 0;
}

} // namespace CaptureTool

namespace {

[[noreturn]] void reportToolAndQuit(QString message)
{
    const QString placeholder = QStringLiteral("##APP##");
    const qsizetype at = message.indexOf(placeholder);
    if (at >= 0)
        message.replace(at, placeholder.size(), ModuleLanguage::langAppName());
    platform::ShowMessage(message);
    platform::quit(0);
}

// The files of one capture, named after the moment it started: one file
// (screens 0) or one per screen, numbered from 1. A capture never overwrites
// an earlier one: when a name of the set is taken (by any entry, as the tool
// sees it: a link to nothing too), the whole set takes the next free number
// after the seconds ("-2", "-3", ...).
std::vector<FolderItem> captureFiles(const QDateTime& at, int screens)
{
    const FolderItem& folder = Module1::OutputFolder;
    if (folder.isNull())
        throw std::runtime_error("no capture folder");
    const QString stamp = QStringLiteral("FennrowScr_") + at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    for (int repeat = 1;; ++repeat) {
        const QString base = repeat == 1 ? stamp : stamp + QLatin1Char('-') + QString::number(repeat);
        std::vector<FolderItem> files;
        bool taken = false;
        if (screens == 0) {
            files.push_back(folder.Child(base + Module1::FileExtension));
        } else {
            for (int screen = 1; screen <= screens; ++screen)
                files.push_back(folder.Child(base + QLatin1Char('_') + QString::number(screen) + Module1::FileExtension));
        }
        for (const FolderItem& file : files)
            taken = taken || file.EntryExists();
        if (!taken)
            return files;
    }
}

// One line of a tool's output, and the bytes of the line break after it (none
// after the last line when the output does not end with one).
struct OutputLine {
    QString text;
    int breakBytes = 0;
};

// The output's lines, broken wherever a terminal or a text view breaks them.
QList<OutputLine> outputLines(const QString& output)
{
    QList<OutputLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const char16_t c = output.at(i).unicode();
        int breakChars = 0;
        int breakBytes = 0;
        if (c == u'\r' && i + 1 < output.size() && output.at(i + 1) == QLatin1Char('\n'))
            breakChars = breakBytes = 2;
        else if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f')
            breakChars = breakBytes = 1;
        else if (c == u'\u2028' || c == u'\u2029')
            breakChars = 1, breakBytes = 3;
        else
            continue;
        lines.append({output.mid(start, i - start), breakBytes});
        i += breakChars - 1;
        start = i + 1;
    }
    if (start < output.size())
        lines.append({output.mid(start), 0});
    return lines;
}

// How many characters of `lines`, joined by line feeds, could at the most
// stand in a box of `room`: each line takes a row, and a row more for every
// `lineWidth` of its width; wrapping only adds rows. Every character counts a
// pixel at least; kerning may set a text a little narrower than its
// characters one by one, and the room's rows are measured, hence the spare.
// What lies beyond is never laid out.
qsizetype mostThatCouldStand(const QList<OutputLine>& lines, const platform::MessageRoom& room,
                             const QFontMetrics& metrics)
{
    const qint64 rowWidth = room.lineWidth + room.lineWidth / 8;
    qint64 rowsLeft = room.lines + 2;
    qsizetype characters = 0;
    for (const OutputLine& line : lines) {
        --rowsLeft;
        qint64 width = 0;
        for (const QChar c : line.text) {
            width += std::max(1, metrics.horizontalAdvance(c));
            if (width > rowWidth) {
                width -= rowWidth;
                --rowsLeft;
            }
            if (rowsLeft < 0)
                return characters;
            ++characters;
        }
        if (rowsLeft <= 0)
            return characters;
        ++characters; // the line feed
    }
    return characters;
}

// `text` with a zero-width break after each character of every run that has
// no place to break and is wider than the widest line: the box's label wraps
// at word boundaries only and would cut such a run off at its edge.
QString breakableEverywhere(const QString& text, const QFontMetrics& metrics, int widest)
{
    QString result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (i > 0)
            result += QLatin1Char('\n');
        QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, line);
        qsizetype from = 0;
        for (qsizetype to = lineBreaks.toNextBoundary(); to > 0; to = lineBreaks.toNextBoundary()) {
            const QString run = line.mid(from, to - from);
            if (metrics.horizontalAdvance(run) <= widest) {
                result += run;
            } else {
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
                qsizetype at = 0;
                for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
                    result += QStringView(run).sliced(at, next - at);
                    if (next < run.size())
                        result += QChar(0x200B);
                    at = next;
                }
            }
            from = to;
        }
    }
    return result;
}

// What a message box shows of a failed run's output. Long lines wrap as the
// box wraps them; what does not stand on the screen with the box and its
// button is left out from the end, and a line says how much.
QString outputForMessage(const platform::ShellResult& run)
{
    const QList<OutputLine> lines = outputLines(run.output);
    const platform::MessageRoom room = platform::MessageBoxRoom();
    const QFontMetrics metrics(room.font);

    QString joined; // every kind of line break as a line feed
    for (const OutputLine& line : lines)
        joined += line.text + (line.breakBytes > 0 ? QStringLiteral("\n") : QString());
    const qsizetype most = std::min(joined.size(), mostThatCouldStand(lines, room, metrics));
    if (run.droppedBytes == 0 && most == joined.size()) {
        const QString whole = breakableEverywhere(joined, metrics, room.lineWidth);
        if (platform::MessageBoxFits(whole))
            return whole;
    }

    const qint64 totalBytes = run.output.toUtf8().size() + run.droppedBytes;
    const QString noteKey = QStringLiteral("CaptureTool.outputLeftOut");
    const QString note = platform::LocalizedString(noteKey, QStringLiteral("\u2026 %1 more bytes of output not shown"),
                                                   QString());
    const QLocale noteLocale = platform::LocalizedStringLocale(noteKey, QString());
    // The box's text with the first `shown` characters of the joined lines:
    // a line shown to its end with its break, a line cut short with an
    // ellipsis, then the note.
    const auto cutAfter = [&](qsizetype shown) {
        if (shown < joined.size() && joined.at(shown) == QLatin1Char('\n'))
            ++shown;
        if (shown > 0 && joined.at(shown - 1).isHighSurrogate())
            --shown;
        qint64 shownBytes = 0;
        qsizetype at = 0;
        for (const OutputLine& line : lines) {
            if (at >= shown)
                break;
            const qsizetype taken = std::min(line.text.size(), shown - at);
            shownBytes += line.text.left(taken).toUtf8().size();
            at += line.text.size();
            if (at < shown && line.breakBytes > 0) {
                shownBytes += line.breakBytes;
                ++at;
            }
        }
        QString text = joined.left(shown);
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QChar(0x2026) + QLatin1Char('\n');
        text += note.arg(noteLocale.toString(std::max<qint64>(0, totalBytes - shownBytes)));
        return breakableEverywhere(text, metrics, room.lineWidth);
    };
    // The most that stands, found in a few layouts, to within a bit of one
    // row (each layout of a full box is costly); with none at all (a font
    // the measure did not foresee) the note stands alone.
    const auto withinARow = [&](qsizetype from, qsizetype to) {
        if (to - from > room.lineWidth)
            return false; // not worth measuring
        const QString rest = joined.mid(from, to - from);
        return !rest.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(rest) <= room.lineWidth / 4;
    };
    qsizetype low = 0;
    qsizetype high = most;
    while (low < high && !withinARow(low, high)) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (platform::MessageBoxFits(cutAfter(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return cutAfter(low);
}

void deliver(App& app, const std::shared_ptr<NSUserNotificationMBS>& notification)
{
    if (!app.m)
        throw std::logic_error("no notification centre");
    app.m->deliverNotification(notification);
}

} // namespace

void App::Check4Screencapture()
{
    const FolderItem tool = CaptureTool::Item();
    if (tool.isNull() || !tool.Exists())
        reportToolAndQuit(ModuleLanguage::langScrToolNotFound());
    if (!NSFileManagerMBS::isExecutableFile(tool))
        reportToolAndQuit(ModuleLanguage::langScrToolNotExecutable());
}

void App::TakeScreenshot()
{
    const QDateTime now = platform::Now();
    std::vector<FolderItem> perScreen; // one file per screen
    FolderItem single;                 // or one file, or none
    QString pathText;

    Module1::CheckOutputFolder();

    if (Module1::InteractiveMode || Module1::CaptureSingleWindow) {
        single = captureFiles(now, 0).front();
    } else {
        const qsizetype screens = platform::ScreenList().size();
        if (screens == 1 || (screens > 1 && Module1::UseMainDisplay))
            single = captureFiles(now, 0).front();
        else if (screens > 1)
            perScreen = captureFiles(now, static_cast<int>(screens));
    }
    if (single) {
        pathText = single.ShellPath();
    } else {
        for (const FolderItem& file : perScreen)
            pathText += QLatin1Char(' ') + file.ShellPath();
    }

    const QString commandLine = CaptureTool::Item().ShellPath() + QLatin1Char(' ') + Module1::ScrParameter
                                + QLatin1Char(' ') + pathText;
    platform::ShellResult run;
    {
        const platform::EventHold hold; // the user's events wait for the tool like for a message box
        run = platform::runShell(commandLine);
    }

    if (!CaptureTool::Succeeded(run.exitCode)) {
        if (!run.output.isEmpty())
            platform::ShowMessage(outputForMessage(run));
    } else if (Module1::ScrParameter.contains(QStringLiteral("-c"))) {
        if (Module1::EnableNotify)
            deliver(*this, Module1::NotifyInfo(ModuleLanguage::langScrCopiedToClip()));
    } else {
        const QString title = Module1::ScrParameter.contains(QStringLiteral("-M"))   ? ModuleLanguage::langScrToMail()
                              : Module1::ScrParameter.contains(QStringLiteral("-P")) ? ModuleLanguage::langScrToPreview()
                                                                                     : ModuleLanguage::langScrCreated();
        if (Module1::EnableNotify) {
            if (single)
                perScreen.push_back(single);
            // With no screen reported no file was named: nothing to report.
            for (const FolderItem& file : perScreen) {
                Module1::CreatedOutFile = file;
                deliver(*this, Create(title));
            }
        }
    }

    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();
}
