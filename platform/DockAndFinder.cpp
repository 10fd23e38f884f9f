/*
 * Carries the Dock badge, the activation policy and file reveals to a freedesktop.org session, and
 * lists folders. The AppKit-style wrappers at the end forward to Desktop::instance(), which
 * FreedesktopDesktop serves by broadcasting a launcher-entry Update signal, opening URLs through
 * QDesktopServices and calling the FileManager1 ShowItems method without waiting.
 * FreedesktopDesktop keeps both the label and the icon policy, so either change resends them as
 * one count. A folder listing is read once, at construction, into one name buffer that later
 * queries index.
 */
#include "platform/DockAndFinder.h"

#include "platform/Preferences.h"
#include "platform/Runtime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QVariantMap>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

// The desktop entry the launcher shows the badge on: the one named after the bundle identifier.
const QString launcherEntryUri =
    QStringLiteral("application://") + QString::fromLatin1(BundleIdentifier) + QStringLiteral(".desktop");

} // namespace

// Only policy 0 counts as shown; any other value hides the count. The label is kept, so returning
// to 0 republishes it.
void FreedesktopDesktop::setActivationPolicy(long policy)
{
    iconShown_ = policy == 0;
    publishCount();
}

void FreedesktopDesktop::setBadgeLabel(const QString& label)
{
    badgeLabel_ = label;
    publishCount();
}

void FreedesktopDesktop::publishCount() const
{
    // The label must parse as an integer: "7" sends count 7, visible while the icon is shown; ""
    // or "new" send 0, hidden; "-3" sends -3 but hidden, as it is not above 0.
    bool isNumber = false;
    const qint64 count = badgeLabel_.toLongLong(&isNumber);
    // A broadcast on a fixed object path; listeners pick their entry by the URI in the first
    // argument.
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/fennrow"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    update << launcherEntryUri
           << QVariantMap{{QStringLiteral("count"), isNumber ? count : 0},
                          {QStringLiteral("count-visible"), iconShown_ && isNumber && count > 0}};
    QDBusConnection::sessionBus().send(update);
}

bool FreedesktopDesktop::openFile(const FolderItem& item)
{
    return QDesktopServices::openUrl(item.FileUrl());
}

void FreedesktopDesktop::selectFile(const FolderItem& item, std::function<void(bool)> answered)
{
    // Taken first so both the early fallback and the deferred answer can open the folder.
    const FolderItem folder = item.Parent();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus, or no application to run the event loop, the folder is opened at once and
    // answered synchronously.
    if (!bus.isConnected() || !QCoreApplication::instance()) {
        answered(openFile(folder));
        return;
    }
    QDBusMessage show = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, sent empty here.
    show << QStringList{item.FileUrl().toString()} << QString();
    // The answer is awaited in the event loop: a file manager that hangs
    // must not hold the application.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(show, fileManagerTimeoutMs_), QCoreApplication::instance());
    // The watcher is parented to the application, and a timeout counts as an error. The weak
    // pointer fails to lock once the desktop is gone, and then `answered` is dropped uncalled.
    const std::weak_ptr<FreedesktopDesktop*> self = self_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, self, folder, answered = std::move(answered)] {
                         watcher->deleteLater();
                         const bool shown = !watcher->isError();
                         const std::shared_ptr<FreedesktopDesktop*> desktop = self.lock();
                         if (!desktop)
                             return;
                         dispatch([&] {
                             // Without a file manager that answers, its folder is
                             // the next best thing.
                             answered(shown || (*desktop)->openFile(folder));
                         });
                     });
}

// One instance, built on the first call.
Desktop& Desktop::real()
{
    static FreedesktopDesktop desktop;
    return desktop;
}

} // namespace platform

// Kept for badgeLabel(), then passed on to the desktop.
void NSDockTileMBS::setBadgeLabel(const QString& label)
{
    badgeLabel_ = label;
    platform::Desktop::instance().setBadgeLabel(label);
}

NSDockTileMBS& NSApplicationMBS::dockTile()
{
    static NSDockTileMBS tile;
    return tile;
}

namespace AppKit {

NSApplication* NSApplication::sharedApplication()
{
    static NSApplication application;
    return &application;
}

void NSApplication::setActivationPolicy(long policy)
{
    policy_ = policy;
    platform::Desktop::instance().setActivationPolicy(policy);
}

} // namespace AppKit

// A null item is refused without reaching the desktop.
bool NSWorkspaceMBS::openFile(const platform::FolderItem& item)
{
    return !item.isNull() && platform::Desktop::instance().openFile(item);
}

// A null item is answered false at once, before returning.
void NSWorkspaceMBS::selectFile(const platform::FolderItem& item, std::function<void(bool)> answered)
{
    if (item.isNull()) {
        answered(false);
        return;
    }
    platform::Desktop::instance().selectFile(item, std::move(answered));
}

bool NSFileManagerMBS::isExecutableFile(const platform::FolderItem& item)
{
    return item.IsExecutable();
}

// The pattern, sort mode and options are not used: entries come in readdir order.
FileListMBS::FileListMBS(const platform::FolderItem& folder, const QString&, int, int)
    : folder_(folder.NativeBytes().toStdString())
{
    if (folder.isNull())
        return;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir)
        return; // missing or unreadable: no entries
    // The entry's type comes with the listing: no stat per file. The names
    // lie in one buffer, so a large folder costs no allocation per entry.
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips only "." and ".."; other names starting with a point are kept, and Visible()
        // reports them as hidden.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // The offset is taken before the append, and strlen + 1 keeps the zero byte: "a" then "bc"
        // give names_ "a\0bc\0" with offsets 0 and 2.
        entries_.push_back({names_.size(), entry->d_type});
        names_.append(name, std::strlen(name) + 1);
    }
    ::closedir(dir);
}

bool FileListMBS::Visible(qint64 index) const
{
    // An index out of range gives false.
    return index >= 0 && index < Count() && names_[entries_[static_cast<size_t>(index)].name] != '.';
}

// Trusts the listing's type, and only a link or an unknown type costs a stat.
bool FileListMBS::Directory(qint64 index) const
{
    if (index < 0 || index >= Count())
        return false;
    const Entry& entry = entries_[static_cast<size_t>(index)];
    if (entry.type == DT_DIR)
        return true;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return false;
    // A link counts as what it leads to; some file systems do not give the
    // type at all.
    struct stat info {};
    // c_str() plus the offset reads up to that name's zero byte; stat follows links, so a link to
    // a folder counts.
    const std::string path = folder_ + '/' + (names_.c_str() + entry.name);
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
