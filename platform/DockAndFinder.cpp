#include "platform/DockAndFinder.h"

#include "platform/Preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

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

FileListMBS::FileListMBS(const platform::FolderItem& folder, const QString&, int, int)
{
    if (folder.isNull())
        return;
    const QFileInfoList list = QDir(folder.NativePath())
                                   .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Unsorted);
    entries_.reserve(list.size());
    for (const QFileInfo& info : list)
        entries_.push_back({info.fileName(), info.fileName().startsWith(QLatin1Char('.')), info.isDir()});
}

bool FileListMBS::Visible(qint64 index) const
{
    return index >= 0 && index < Count() && !entries_[static_cast<size_t>(index)].hidden;
}

bool FileListMBS::Directory(qint64 index) const
{
    return index >= 0 && index < Count() && entries_[static_cast<size_t>(index)].directory;
}
