#include "platform/DockAndFinder.h"

#include "platform/Preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The desktop entry the launcher shows the badge on: the one named after the bundle identifier.
const QString launcherEntryUri =
    QStringLiteral("application://") + QString::fromLatin1(BundleIdentifier) + QStringLiteral(".desktop");

class LinuxDesktop final : public Desktop {
public:
    void setActivationPolicy(long) override {}

    void setBadgeLabel(const QString& label) override
    {
        bool isNumber = false;
        const qint64 count = label.toLongLong(&isNumber);
        QDBusMessage update = QDBusMessage::createSignal(
            QStringLiteral("/com/canonical/unity/launcherentry/fennrow"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"));
        update << launcherEntryUri
               << QVariantMap{{QStringLiteral("count"), isNumber ? count : 0},
                              {QStringLiteral("count-visible"), isNumber && count > 0}};
        QDBusConnection::sessionBus().send(update);
    }

    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    bool selectFile(const QString& path) override
    {
        QDBusMessage show = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        show << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(show, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        // Without a file manager on the bus, its folder is the next best thing.
        return openFile(QFileInfo(path).absolutePath());
    }
};

} // namespace

Desktop& Desktop::real()
{
    static LinuxDesktop desktop;
    return desktop;
}

} // namespace platform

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

bool NSWorkspaceMBS::openFile(const platform::FolderItem& item)
{
    return !item.isNull() && platform::Desktop::instance().openFile(item.NativePath());
}

bool NSWorkspaceMBS::selectFile(const platform::FolderItem& item)
{
    return !item.isNull() && platform::Desktop::instance().selectFile(item.NativePath());
}

bool NSFileManagerMBS::isExecutableFile(const platform::FolderItem& item)
{
    return item.IsExecutable();
}

namespace {

quint64 folderReads = 0;

std::shared_ptr<const FileListMBS::Listing> readFolder(const std::string& path)
{
    ++folderReads;
    auto listing = std::make_shared<FileListMBS::Listing>();
    listing->folder = path;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return listing; // missing or unreadable: no entries
    // The entry's type comes with the listing: no stat per file.
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        listing->entries.push_back({name, entry->d_type});
    }
    ::closedir(dir);
    return listing;
}

// The last listing, kept while the kernel reports no change to its folder.
class ListingCache {
public:
    ListingCache() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~ListingCache()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    std::shared_ptr<const FileListMBS::Listing> list(const std::string& path)
    {
        if (fd_ < 0)
            return readFolder(path); // no change reports: read every time
        const bool changed = drainEvents();
        if (listing_ && watch_ >= 0 && listing_->folder == path && !changed)
            return listing_;
        if (watch_ >= 0 && watchedPath_ != path) {
            ::inotify_rm_watch(fd_, watch_);
            watch_ = -1;
        }
        // Watch before reading, so that a change during the read is seen next time.
        watch_ = ::inotify_add_watch(fd_, path.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                         | IN_ONLYDIR);
        watchedPath_ = watch_ >= 0 ? path : std::string();
        listing_ = readFolder(path);
        return listing_;
    }

private:
    // Reads every pending change report; true when there was any. A report
    // that the folder itself went away ends the watch.
    bool drainEvents()
    {
        bool any = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0)
                break;
            any = true;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->wd == watch_ && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                    if (!(event->mask & IN_IGNORED))
                        ::inotify_rm_watch(fd_, watch_);
                    watch_ = -1;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return any;
    }

    int fd_ = -1;
    int watch_ = -1;
    std::string watchedPath_;
    std::shared_ptr<const FileListMBS::Listing> listing_;
};

} // namespace

FileListMBS::FileListMBS(const platform::FolderItem& folder, const QString&, int, int)
{
    if (folder.isNull())
        return;
    static ListingCache cache;
    listing_ = cache.list(folder.NativeBytes().toStdString());
}

quint64 FileListMBS::FolderReads()
{
    return folderReads;
}

bool FileListMBS::Visible(qint64 index) const
{
    return index >= 0 && index < Count() && listing_->entries[static_cast<size_t>(index)].name.front() != '.';
}

bool FileListMBS::Directory(qint64 index) const
{
    if (index < 0 || index >= Count())
        return false;
    const Entry& entry = listing_->entries[static_cast<size_t>(index)];
    if (entry.type == DT_DIR)
        return true;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return false;
    // A link follows its target, which can change without its folder
    // changing; some file systems do not give the type at all.
    struct stat info {};
    const std::string path = listing_->folder + '/' + entry.name;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
