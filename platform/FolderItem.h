#pragma once

#include <QString>

namespace platform {

// A reference to a file or folder, or none. It names a place; the place need
// not exist.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const QString& plainPath);

    // The current user's Pictures folder.
    static FolderItem PicturesFolder();
    // The item named by one shell word, the form ShellPath() gives.
    static FolderItem FromShellPath(const QString& shellPath);

    bool isNull() const { return path_.isEmpty(); }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const FolderItem&) const = default;

    FolderItem Child(const QString& name) const;
    FolderItem Parent() const;
    QString Name() const;

    bool Exists() const;
    bool IsFolder() const;
    bool IsExecutable() const;
    // Creates the item as a folder; returns 0 on success, else the system's
    // error number.
    int CreateFolder() const;

    QString NativePath() const { return path_; }
    // One word for a shell command line that names this item: characters the
    // shell would interpret are escaped, nothing else is quoted.
    QString ShellPath() const;

private:
    QString path_;
};

// Shell quoting of any text, and reading one shell word back.
QString shellEscape(const QString& text);
QString shellUnescape(const QString& word);

} // namespace platform
