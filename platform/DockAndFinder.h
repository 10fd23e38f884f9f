#pragma once

#include "platform/FolderItem.h"
#include "platform/Replaceable.h"

#include <QString>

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
    virtual bool openFile(const QString& path) = 0;
    // Shows the file selected in a file-manager window.
    virtual bool selectFile(const QString& path) = 0;
    static Desktop& real();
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
    static bool selectFile(const platform::FolderItem& item);
};

class NSFileManagerMBS {
public:
    static bool isExecutableFile(const platform::FolderItem& item);
};

// A listing of a folder's entries, taken when it is made. A folder listed
// before and unchanged since (the kernel reports every entry made, removed or
// renamed in it) is not read again: the badge asks for the same folder several
// times in one action.
class FileListMBS {
public:
    FileListMBS(const platform::FolderItem& folder, const QString& pattern = {}, int sortMode = 0, int options = 0);
    qint64 Count() const { return listing_ ? static_cast<qint64>(listing_->entries.size()) : 0; }
    // Not hidden: the name does not start with a point.
    bool Visible(qint64 index) const;
    // A folder, or a link to one.
    bool Directory(qint64 index) const;

    // How often a folder's entries have been read from the disk in this
    // process (for measurements and tests).
    static quint64 FolderReads();

    struct Entry {
        std::string name;
        unsigned char type = 0; // the directory entry's type (DT_*)
    };
    struct Listing {
        std::string folder;
        std::vector<Entry> entries;
    };

private:
    std::shared_ptr<const Listing> listing_;
};
