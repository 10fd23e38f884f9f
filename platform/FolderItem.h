#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

namespace platform {

// A reference to a file or folder, or none. It names a place; the place need
// not exist.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const QString& plainPath);
    // The item at `nativePath`, the path's bytes as the file system has them:
    // names that are no valid UTF-8 stay as they are.
    static FolderItem FromNativeBytes(const QByteArray& nativePath);
    // The item the symbolic link at `link` points to, by the bytes the
    // system gives (as /proc/<pid>/exe names a process's program); null when
    // `link` is no link.
    static FolderItem LinkTarget(const QByteArray& link);

    // The current user's Pictures folder.
    static FolderItem PicturesFolder();
    // The current user's configuration folder: XDG_CONFIG_HOME when that is
    // an absolute path, else .config in the home. Found by bytes, so a home
    // whose name is no text is named as it is; not made here.
    static FolderItem ConfigFolder();
    // The item named by one shell word, the form ShellPath() gives.
    static FolderItem FromShellPath(const QString& shellPath);

    bool isNull() const { return native_.isEmpty(); }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const FolderItem&) const = default;

    FolderItem Child(const QString& name) const;
    FolderItem Parent() const;
    QString Name() const;

    bool Exists() const;
    // Whether the folder has an entry of this name, whatever it is or points
    // to: a link to nothing is there too, and nobody may create the name.
    bool EntryExists() const;
    bool IsFolder() const;
    bool IsExecutable() const;
    // Creates the item as a folder; returns 0 on success, else the system's
    // error number.
    int CreateFolder() const;

    // The path as text, for showing and for Qt's file classes. A name that is
    // no valid UTF-8 shows replacement characters here: the file system
    // itself is reached through NativeBytes().
    QString NativePath() const { return QFile::decodeName(native_); }
    const QByteArray& NativeBytes() const { return native_; }
    // Whether the path's bytes are text, so that NativePath() names the item.
    bool PathIsText() const;
    // One word for a shell command line that names this item: characters the
    // shell would interpret are escaped, nothing else is quoted. Bytes that
    // are no text are written so that the shell makes them itself.
    QString ShellPath() const;
    // The file: URL of this item, made from its bytes: every other program
    // is handed this, so a name that is no valid UTF-8 still names the file.
    QUrl FileUrl() const;

private:
    QByteArray native_;
};

// Shell quoting of any text or any bytes, and reading one shell word back.
QString shellEscape(const QString& text);
QString shellEscape(const QByteArray& bytes);
QString shellUnescape(const QString& word);
QByteArray shellUnescapeBytes(const QString& word);

} // namespace platform
