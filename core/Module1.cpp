/*
 * Ties the global capture state to the desktop. It places and creates the output folder, shows it
 * or a file in the file manager, opens PDFs from the app bundle, sets the Dock icon policy and
 * badge, picks the interface language and builds notifications. ShowInFinder, ShowFileInFinder and
 * SetDockScrCount read OutputFolder, so CheckOutputFolder has to run first.
 */
#include "core/Module1.h"

#include "core/App.h"
#include "core/ModuleLanguage.h"

#include "platform/Bundle.h"
#include "platform/DockAndFinder.h"
#include "platform/Notifications.h"
#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

namespace Module1 {

namespace {

void showCouldNotShowFolder()
{
    // Reports OutputFolder's path even when the failure came from ShowFileInFinder.
    platform::ShowMessage(QStringLiteral("Could not show folder in finder: ") + OutputFolder.NativePath());
}

void openBundleDocument(const QString& name)
{
    // From the executable in Contents/MacOS, this reaches the bundle's Contents/Resources. The
    // file name is localized text, so each language can name its own PDF.
    const platform::FolderItem document =
        App::instance().ExecutableFile().Parent().Parent().Child(QStringLiteral("Resources")).Child(name);
    platform::DocumentOpener::instance().open(document);
}

} // namespace

void CheckOutputFolder()
{
    OutputFolder = platform::FolderItem::PicturesFolder().Child(QStringLiteral("Fennrow Screen Capture"));
    // A null folder returns without creating anything.
    if (OutputFolder.isNull() || OutputFolder.Exists())
        return;
    // A result above 0 counts as failure and ends the app.
    if (OutputFolder.CreateFolder() > 0) {
        platform::ShowMessage(QStringLiteral("Can't create folder: «") + OutputFolder.ShellPath() + QStringLiteral("»"));
        platform::quit(0);
    }
}

void ShowInFinder()
{
    if (!OutputFolder.Exists())
        return;
    if (!NSWorkspaceMBS::openFile(OutputFolder))
        showCouldNotShowFolder();
}

void ShowFileInFinder(const platform::FolderItem& f)
{
    if (!f.Exists())
        return;
    // The file manager answers when it can; the application goes on meanwhile.
    NSWorkspaceMBS::selectFile(f, [](bool shown) {
        if (!shown)
            showCouldNotShowFolder();
    });
}

void ShowHelpBook()
{
    openBundleDocument(ModuleLanguage::langHelpBookName());
}

void ShowNewInThisRelease()
{
    openBundleDocument(ModuleLanguage::langNewInThisReleaseHelp());
}

void ShowOrHideAppIcon(bool show)
{
    // 0 is AppKit's regular policy, which shows a Dock icon; 2 is the prohibited policy, which
    // shows none.
    AppKit::NSApplication::sharedApplication()->setActivationPolicy(show ? 0 : 2);
}

void SetDockScrCount()
{
    const FileListMBS list(OutputFolder, QString(), 0, 0);
    qint64 count = 0;
    // Counts visible entries that are not folders. Three pictures, one hidden file and one
    // subfolder give "3"; no files give an empty label, which clears the badge.
    for (qint64 i = 0; i < list.Count(); ++i) {
        if (list.Visible(i) && !list.Directory(i))
            ++count;
    }
    NSApplicationMBS::dockTile().setBadgeLabel(count >= 1 ? QString::number(count) : QString());
}

void GetCurrentCountry()
{
    // The language the interface speaks, so that the update window's notes
    // agree with it; with none the application has, the first one preferred.
    const QStringList languages = NSLocaleMBS::preferredLanguages();
    const QString language = platform::InterfaceLanguage(
        platform::Bundle::ReachablePath(platform::Bundle::ResourcesFolder().Child(QStringLiteral("translations"))),
        languages);
    // With no match and preferred languages "de-DE" and "en", the result is "de-de".
    CurrentCountry = !language.isEmpty() ? language.toLower()
                     : languages.isEmpty() ? QString()
                                           : languages.first().toLower();
}

void ActivateNotify()
{
    if (!EnableNotify)
        return;
    if (!NSUserNotificationMBS::Available()) {
        platform::ShowMessage(QStringLiteral("NSUserNotification is not available."));
        platform::quit(0);
    }
}

std::shared_ptr<NSUserNotificationMBS> NotifyInfo(const QString& text)
{
    auto notification = std::make_shared<NSUserNotificationMBS>();
    notification->Title = ModuleLanguage::langScrCreated();
    notification->informativeText = text;
    notification->hasActionButton = true;
    return notification;
}

} // namespace Module1
