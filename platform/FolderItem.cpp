#include "platform/FolderItem.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FolderItem::FolderItem(const QString& plainPath)
    : path_(plainPath.isEmpty() ? QString() : QDir::cleanPath(plainPath))
{
}

FolderItem FolderItem::PicturesFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    // A fresh account may not have its Pictures folder yet; the desktop would
    // make it on first use, and so do we.
    QDir().mkpath(pictures);
    return FolderItem(pictures);
}

FolderItem FolderItem::FromShellPath(const QString& shellPath)
{
    return FolderItem(shellUnescape(shellPath));
}

FolderItem FolderItem::Child(const QString& name) const
{
    if (isNull() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    return FolderItem(path_ == QLatin1String("/") ? QLatin1Char('/') + name : path_ + QLatin1Char('/') + name);
}

FolderItem FolderItem::Parent() const
{
    if (isNull() || path_ == QLatin1String("/"))
        return {};
    const qsizetype slash = path_.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return FolderItem(slash == 0 ? QStringLiteral("/") : path_.left(slash));
}

QString FolderItem::Name() const
{
    return isNull() ? QString() : path_.mid(path_.lastIndexOf(QLatin1Char('/')) + 1);
}

bool FolderItem::Exists() const
{
    return !isNull() && QFileInfo::exists(path_);
}

bool FolderItem::IsFolder() const
{
    return !isNull() && QFileInfo(path_).isDir();
}

bool FolderItem::IsExecutable() const
{
    if (isNull())
        return false;
    const QByteArray native = QFile::encodeName(path_);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

int FolderItem::CreateFolder() const
{
    if (isNull())
        return ENOENT;
    return ::mkdir(QFile::encodeName(path_).constData(), 0755) == 0 ? 0 : errno;
}

QString FolderItem::ShellPath() const
{
    return shellEscape(path_);
}

namespace {
bool isShellSafe(QChar c)
{
    if (c.unicode() >= 0x80)
        return true; // letters of other scripts mean nothing to the shell
    return c.isLetterOrNumber() || QStringView(u"/._-+,:@%").contains(c);
}
} // namespace

QString shellEscape(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("''");
    QString word;
    word.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isShellSafe(c))
            word += c;
        else if (c == QLatin1Char('\n'))
            word += QLatin1String("'\n'"); // a backslash before a line end would join the lines
        else
            word += QLatin1Char('\\') + c;
    }
    return word;
}

QString shellUnescape(const QString& word)
{
    QString text;
    text.reserve(word.size());
    enum { Plain, Single, Double } mode = Plain;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        switch (mode) {
        case Plain:
            if (c == QLatin1Char('\\') && i + 1 < word.size()) {
                if (word.at(++i) != QLatin1Char('\n'))
                    text += word.at(i);
            } else if (c == QLatin1Char('\'')) {
                mode = Single;
            } else if (c == QLatin1Char('"')) {
                mode = Double;
            } else {
                text += c;
            }
            break;
        case Single:
            if (c == QLatin1Char('\''))
                mode = Plain;
            else
                text += c;
            break;
        case Double:
            if (c == QLatin1Char('"')) {
                mode = Plain;
            } else if (c == QLatin1Char('\\') && i + 1 < word.size()
                       && QStringView(u"$`\"\\\n").contains(word.at(i + 1))) {
                if (word.at(++i) != QLatin1Char('\n'))
                    text += word.at(i);
            } else {
                text += c;
            }
            break;
        }
    }
    return text;
}

} // namespace platform
