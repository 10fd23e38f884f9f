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

// What a message box shows of a failed run's output: a box taller or wider
// than the screen hides its own button, so a noisy tool's output is cut to a
// few dozen short lines and a line saying how much was left out.
QString outputForMessage(const platform::ShellResult& run)
{
    constexpr qsizetype maxLines = 30;
    constexpr qsizetype maxLineLength = 160;

    QStringList lines = run.output.split(QLatin1Char('\n'));
    const bool endsWithLineEnd = lines.size() > 1 && lines.last().isEmpty();
    if (endsWithLineEnd)
        lines.removeLast();
    bool cut = run.droppedBytes > 0 || lines.size() > maxLines;
    for (const QString& line : lines)
        cut = cut || line.size() > maxLineLength;
    if (!cut)
        return run.output;

    qint64 shownBytes = 0;
    QString text;
    for (qsizetype i = 0; i < std::min(lines.size(), maxLines); ++i) {
        const QString& line = lines.at(i);
        const QString shown = line.left(maxLineLength);
        const bool lineEnd = i + 1 < lines.size() || endsWithLineEnd;
        shownBytes += shown.toUtf8().size() + (shown.size() == line.size() && lineEnd ? 1 : 0);
        text += shown + (shown.size() < line.size() ? QStringLiteral("\u2026\n") : QStringLiteral("\n"));
    }
    const qint64 leftOut = std::max<qint64>(0, run.output.toUtf8().size() + run.droppedBytes - shownBytes);
    const QString note = platform::LocalizedString(QStringLiteral("CaptureTool.outputLeftOut"),
                                                   QStringLiteral("\u2026 %1 more bytes of output not shown"), QString());
    return text + note.arg(QLocale().toString(leftOut));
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
