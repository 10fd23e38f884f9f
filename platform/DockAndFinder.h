#pragma once

#include "platform/FolderItem.h"
#include "platform/Replaceable.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The desktop side of the Dock icon, its badge and the file manager.
class Desktop : public Replaceable<Desktop> {
public:
    virtual ~Desktop() = default;
    // 0: the application shows a Dock (launcher) icon; 2: it has none.
    virtual void setActivationPolicy(long policy) = 0;
    // The count shown on the launcher icon; empty shows none.
    virtual void setBadgeLabel(const QString& label) = 0;
    // Opens a file or folder with its default application.
    virtual bool openFile(const FolderItem& item) = 0;
    // Shows the file selected in a file-manager window. The desktop may
    // answer later: `answered` is called once, on the main thread, with
    // whether the file or at least its folder was shown.
    virtual void selectFile(const FolderItem& item, std::function<void(bool)> answered) = 0;
    static Desktop& real();
};

// The desktop of a freedesktop.org session: the badge as a launcher-entry
// count, files opened by the desktop's opener, a file revealed by the file
// manager on the session bus.
class FreedesktopDesktop : public Desktop {
public:
    static constexpr int DefaultFileManagerTimeoutMs = 5000;

    FreedesktopDesktop() = default;
    FreedesktopDesktop(const FreedesktopDesktop&) = delete;
    FreedesktopDesktop& operator=(const FreedesktopDesktop&) = delete;

    // The launcher entry's count stands for the Dock icon: hidden with policy
    // 2, shown again (with the last label) with policy 0.
    void setActivationPolicy(long policy) override;
    void setBadgeLabel(const QString& label) override;
    bool openFile(const FolderItem& item) override;
    // Asks the file manager without waiting for it; when it fails or gives
    // no answer in time, the file's folder is opened instead.
    void selectFile(const FolderItem& item, std::function<void(bool)> answered) override;

    // How long the file manager has to answer.
    void setFileManagerTimeout(int milliseconds) { fileManagerTimeoutMs_ = milliseconds; }

private:
    void publishCount() const;

    int fileManagerTimeoutMs_ = DefaultFileManagerTimeoutMs;
    bool iconShown_ = true;
    QString badgeLabel_;
    // Lets answers that come after this object has gone find nobody.
    std::shared_ptr<FreedesktopDesktop*> self_ = std::make_shared<FreedesktopDesktop*>(this);
};

} // namespace platform

// The application's Dock tile.
class NSDockTileMBS {
public:
    void setBadgeLabel(const QString& label);
    QString badgeLabel() const { return badgeLabel_; }

private:
    QString badgeLabel_;
};

class NSApplicationMBS {
public:
    static NSDockTileMBS& dockTile();
};

// AppKit reached by messages: only what the application sends.
namespace AppKit {
class NSApplication {
public:
    static NSApplication* sharedApplication();
    void setActivationPolicy(long policy);
    long activationPolicy() const { return policy_; }

private:
    long policy_ = 0;
};
} // namespace AppKit

class NSWorkspaceMBS {
public:
    static bool openFile(const platform::FolderItem& item);
    // The answer comes when the file manager gives it (see Desktop::selectFile).
    static void selectFile(const platform::FolderItem& item, std::function<void(bool)> answered);
};

class NSFileManagerMBS {
public:
    static bool isExecutableFile(const platform::FolderItem& item);
};

// A listing of a folder's entries, read from the disk when it is made: a
// folder that has been replaced, reached through a link pointed elsewhere or
// whose parent has been renamed shows what is there now.
class FileListMBS {
public:
    FileListMBS(const platform::FolderItem& folder, const QString& pattern = {}, int sortMode = 0, int options = 0);
    qint64 Count() const { return static_cast<qint64>(entries_.size()); }
    // Not hidden: the name does not start with a point.
    bool Visible(qint64 index) const;
    // A folder, or a link to one.
    bool Directory(qint64 index) const;

private:
    struct Entry {
        size_t name = 0;        // offset of the name in names_, ended by a zero byte
        unsigned char type = 0; // the directory entry's type (DT_*)
    };
    std::string folder_;
    std::string names_;
    std::vector<Entry> entries_;
};
