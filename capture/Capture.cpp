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
// an earlier one: when a name of the set is taken, the whole set takes the
// next free number after the seconds ("-2", "-3", ...).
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
            taken = taken || file.Exists();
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

// The longest head of `line` that, followed by an ellipsis, is no wider than
// `width` in `metrics`; never half a surrogate pair.
QString headThatFits(const QString& line, int width, const QFontMetrics& metrics)
{
    const QString ellipsis(QChar(0x2026));
    // Every character takes a pixel at least: more than `width` of them never fit.
    qsizetype low = 0;
    qsizetype high = std::min<qsizetype>(line.size(), width);
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(line.left(middle) + ellipsis) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    if (low > 0 && line.at(low - 1).isHighSurrogate())
        --low;
    return line.left(low);
}

// What a message box shows of a failed run's output. A box taller or wider
// than the screen hides its own button, so the output is cut to the lines
// the box can show on the screen, in its own font, each line cut to the
// width at which the box would wrap it, and a line says how much was left out.
QString outputForMessage(const platform::ShellResult& run)
{
    const QList<OutputLine> lines = outputLines(run.output);
    const platform::MessageRoom room = platform::MessageBoxRoom();
    const QFontMetrics metrics(room.font);
    const auto fitsWidth = [&](const QString& line) { return metrics.horizontalAdvance(line) <= room.lineWidth; };

    if (run.droppedBytes == 0 && lines.size() <= room.lines
        && std::all_of(lines.cbegin(), lines.cend(), [&](const OutputLine& line) { return fitsWidth(line.text); })) {
        QString whole;
        for (const OutputLine& line : lines)
            whole += line.text + (line.breakBytes > 0 ? QStringLiteral("\n") : QString());
        if (platform::MessageBoxFits(whole))
            return whole;
    }

    const qint64 totalBytes = run.output.toUtf8().size() + run.droppedBytes;
    const QString note = platform::LocalizedString(QStringLiteral("CaptureTool.outputLeftOut"),
                                                   QStringLiteral("\u2026 %1 more bytes of output not shown"), QString());
    // One line of the room is the note's; should the box still outgrow the
    // screen (a font the measure did not foresee), it shows a line less.
    QString text;
    for (qsizetype shownLines = std::min<qsizetype>(lines.size(), room.lines - 1); shownLines >= 0; --shownLines) {
        qint64 shownBytes = 0;
        text.clear();
        for (qsizetype i = 0; i < shownLines; ++i) {
            const OutputLine& line = lines.at(i);
            if (fitsWidth(line.text)) {
                shownBytes += line.text.toUtf8().size() + line.breakBytes;
                text += line.text + QLatin1Char('\n');
            } else {
                const QString head = headThatFits(line.text, room.lineWidth, metrics);
                shownBytes += head.toUtf8().size();
                text += head + QChar(0x2026) + QLatin1Char('\n');
            }
        }
        const QString leftOut = note.arg(QLocale().toString(std::max<qint64>(0, totalBytes - shownBytes)));
        text += metrics.elidedText(leftOut, Qt::ElideRight, room.lineWidth);
        if (platform::MessageBoxFits(text))
            break;
    }
    return text;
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
