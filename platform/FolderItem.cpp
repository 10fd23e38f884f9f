/*
 * Names files and folders by the raw bytes of their paths, so names that are not valid UTF-8 keep
 * their exact bytes, and converts to text only at the edges through QFile::encodeName and
 * decodeName. The constructors and static finders clean the path and store its bytes in native_.
 * Child and Parent edit those bytes directly, and the queries pass them to stat, lstat, access and
 * mkdir. The shell functions turn bytes into one shell word, writing bytes that are not text as
 * printf substitutions, and shellUnescapeBytes reads that form back for FromShellPath.
 */
#include "platform/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// QDir::cleanPath on bytes: Latin-1 maps every byte to one character and back.
QByteArray cleanBytes(const QByteArray& path)
{
    // The bytes of multibyte UTF-8 characters are all 0x80 or above, so cleanPath never mistakes
    // them for '/' or '.'.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

bool isText(const QByteArray& bytes)
{
    // Invalid UTF-8 decodes to replacement characters, so re-encoding changes it: a lone 0xFF byte
    // comes back as the three bytes EF BF BD and the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QByteArray homeBytes()
{
    QByteArray home = qgetenv("HOME");
    // An unset or empty HOME falls back to the password database; if that fails too, the result is
    // empty.
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = pw->pw_dir;
    }
    return cleanBytes(home);
}

// The Pictures folder by the desktop's user-dirs.dirs, read as bytes, for a
// home whose path is no text (Qt's reading needs text paths).
QByteArray picturesOfByteHome(const QByteArray& home)
{
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // Unset or empty means .config in the home.
    if (config.isEmpty())
        config = home + "/.config";
    // Kept when the file cannot be opened or has no usable XDG_PICTURES_DIR line.
    QByteArray pictures = home + "/Pictures";
    QFile dirs;
    // Opened with POSIX open because this path is bytes that QFile cannot name as text.
    const int fd = ::open((config + "/user-dirs.dirs").constData(), O_RDONLY | O_CLOEXEC);
    // QFile owns the descriptor only if its open succeeds, so a failed QFile open must close the
    // descriptor here.
    if (fd < 0 || !dirs.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return pictures;
    }
    const QByteArray key = "XDG_PICTURES_DIR=";
    // The loop does not stop at a match, so the last valid XDG_PICTURES_DIR line wins.
    for (QByteArray line : dirs.readAll().split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(key))
            continue;
        QByteArray value = line.mid(key.size());
        // Quotes are stripped only when both are present: the line XDG_PICTURES_DIR="$HOME/Pics"
        // gives $HOME/Pics, and with home /home/x this becomes /home/x/Pics, because mid(5) keeps
        // the slash.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith("$HOME/"))
            pictures = home + value.mid(5);
        else if (value.startsWith('/'))
            pictures = value;
    }
    // Cleaned so that doubled or trailing slashes from the file do not reach callers.
    return cleanBytes(pictures);
}

// mkdir -p on bytes; errors show later, when the folder is used.
void makePath(const QByteArray& path)
{
    // The search starts at index 1 so the leading '/' of an absolute path yields no empty prefix;
    // for /a/b the loop makes /a, then /a/b, and mkdir's failures, such as EEXIST, are ignored.
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        ::mkdir(prefix.constData(), 0755);
        if (slash < 0)
            break;
    }
}

} // namespace

// Empty text gives the null item; any other text is cleaned before it is encoded to the file
// system's bytes.
FolderItem::FolderItem(const QString& plainPath)
    : native_(plainPath.isEmpty() ? QByteArray() : QFile::encodeName(QDir::cleanPath(plainPath)))
{
}

FolderItem FolderItem::FromNativeBytes(const QByteArray& nativePath)
{
    FolderItem item;
    // An empty path stays null instead of cleaning to something.
    if (!nativePath.isEmpty())
        item.native_ = cleanBytes(nativePath);
    return item;
}

FolderItem FolderItem::PicturesFolder()
{
    const QByteArray home = homeBytes();
    QByteArray pictures;
    // Qt's lookup works only with a home path that is text; otherwise user-dirs.dirs is read by
    // bytes.
    if (isText(home)) {
        QString text = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Qt can return an empty location, so home/Pictures is used then.
        if (text.isEmpty())
            text = QDir::home().filePath(QStringLiteral("Pictures"));
        pictures = QFile::encodeName(QDir::cleanPath(text));
    } else {
        pictures = picturesOfByteHome(home);
    }
    // A fresh account may not have its Pictures folder yet; the desktop would
    // make it on first use, and so do we.
    makePath(pictures);
    return FromNativeBytes(pictures);
}

FolderItem FolderItem::ConfigFolder()
{
    // A relative XDG_CONFIG_HOME would name a different folder from every
    // working directory: the base directory rules say to ignore it.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // A relative or unset XDG_CONFIG_HOME falls back to home/.config; nothing is created.
    return FromNativeBytes(config.startsWith('/') ? config : homeBytes() + "/.config");
}

FolderItem FolderItem::LinkTarget(const QByteArray& link)
{
    QByteArray target(4096, '\0');
    // readlink neither terminates the buffer nor reports truncation; it only returns the byte
    // count.
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    // A count filling the whole 4096-byte buffer may be cut short, so it fails like an error (-1)
    // or an empty target.
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return FromNativeBytes(target);
}

FolderItem FolderItem::FromShellPath(const QString& shellPath)
{
    // The unescaped bytes are cleaned like any native path.
    return FromNativeBytes(shellUnescapeBytes(shellPath));
}

FolderItem FolderItem::Child(const QString& name) const
{
    // Empty, '.', '..' or a name with a slash would not name one entry inside this folder, so they
    // give null, as does a null parent.
    if (isNull() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    FolderItem child;
    // On the root, the name follows the single slash, giving /name rather than //name.
    child.native_ = (native_ == "/" ? QByteArray() : native_) + '/' + QFile::encodeName(name);
    return child;
}

FolderItem FolderItem::Parent() const
{
    // The root and the null item have no parent.
    if (isNull() || native_ == "/")
        return {};
    const qsizetype slash = native_.lastIndexOf('/');
    // A relative single name such as "a" has no slash and so no parent.
    if (slash < 0)
        return {};
    FolderItem parent;
    // /home/x gives /home, and /a gives /.
    parent.native_ = slash == 0 ? QByteArray("/") : native_.left(slash);
    return parent;
}

QString FolderItem::Name() const
{
    // With no slash, lastIndexOf gives -1, so the whole path is the name; the root's name is
    // empty.
    return isNull() ? QString() : QFile::decodeName(native_.mid(native_.lastIndexOf('/') + 1));
}

bool FolderItem::Exists() const
{
    struct stat st {};
    // stat follows symbolic links, so a link to nothing reports false here, unlike EntryExists.
    return !isNull() && ::stat(native_.constData(), &st) == 0;
}

bool FolderItem::EntryExists() const
{
    struct stat st {};
    return !isNull() && ::lstat(native_.constData(), &st) == 0;
}

bool FolderItem::IsFolder() const
{
    struct stat st {};
    // Follows links, so a link to a folder counts as a folder.
    return !isNull() && ::stat(native_.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderItem::IsExecutable() const
{
    if (isNull())
        return false;
    struct stat st {};
    // Folders are excluded because their execute bit means they can be searched; access checks
    // with the real user and group ids.
    return ::stat(native_.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(native_.constData(), X_OK) == 0;
}

int FolderItem::CreateFolder() const
{
    if (isNull())
        return ENOENT;
    // errno is read right after mkdir, before another call can change it; a folder already there
    // gives EEXIST.
    return ::mkdir(native_.constData(), 0755) == 0 ? 0 : errno;
}

QString FolderItem::ShellPath() const
{
    // Uses the byte overload, so bytes that are not text become printf substitutions.
    return shellEscape(native_);
}

namespace {
bool isShellSafe(QChar c)
{
    if (c.unicode() >= 0x80)
        return true; // letters of other scripts mean nothing to the shell
    return c.isLetterOrNumber() || QStringView(u"/._-+,:@%").contains(c);
}

// Newline, a, b in sequence; a newline between a and b becomes a'newline'b, a quoted newline that
// the shell still reads as part of the same word.
void escapeText(QString& word, QStringView text)
{
    for (const QChar c : text) {
        if (isShellSafe(c))
            word += c;
        else if (c == QLatin1Char('\n'))
            word += QLatin1String("'\n'"); // a backslash before a line end would join the lines
        else
            word += QLatin1Char('\\') + c;
    }
}

// A byte that is no text: the shell's printf writes it, inside one word.
const QLatin1String byteOpen("\"$(printf '\\");
// Wrapped around the byte's octal value: byte 0xFF becomes "$(printf '\377')"; a newline byte is
// text, so the command substitution never loses a trailing newline here.
const QLatin1String byteClose("')\"");

int utf8Length(unsigned char lead)
{
    // Returns the sequence length a lead byte announces, and 0 for continuation bytes and bytes of
    // 0xF8 or above, which are escaped one at a time.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}
} // namespace

QString shellEscape(const QString& text)
{
    // Two quotes keep an empty argument visible to the shell.
    if (text.isEmpty())
        return QStringLiteral("''");
    QString word;
    word.reserve(text.size() + 8);
    escapeText(word, text);
    return word;
}

QString shellEscape(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("''");
    QString word;
    word.reserve(bytes.size() + 8);
    qsizetype textStart = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = utf8Length(static_cast<unsigned char>(bytes.at(i)));
        // The bounds check catches a sequence cut off at the end; isText also rejects
        // well-formed-looking sequences that Qt will not decode.
        if (length > 0 && i + length <= bytes.size() && isText(bytes.sliced(i, length))) {
            i += length;
            continue;
        }
        // The text run since textStart is escaped before the raw byte: bytes a, 0xFF, b give
        // a"$(printf '\377')"b.
        escapeText(word, QString::fromUtf8(bytes.sliced(textStart, i - textStart)));
        word += byteOpen + QString::number(static_cast<unsigned char>(bytes.at(i)), 8) + byteClose;
        // The run restarts after the raw byte.
        textStart = ++i;
    }
    // Flushes the text after the last raw byte, or the whole input when none occurred.
    escapeText(word, QString::fromUtf8(bytes.sliced(textStart)));
    return word;
}

// Reads one word through three quoting modes, gathering text as characters and flushing it as
// UTF-8 before each raw byte, so those bytes enter the result unchanged.
QByteArray shellUnescapeBytes(const QString& word)
{
    QByteArray bytes;
    bytes.reserve(word.size());
    QString text; // what has been read since the last raw byte
    const auto flush = [&] {
        bytes += text.toUtf8();
        text.clear();
    };
    enum { Plain, Single, Double } mode = Plain;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        switch (mode) {
        case Plain:
            // A backslash takes the next character literally, and backslash-newline is a line
            // continuation that vanishes; a lone trailing backslash is kept as text.
            if (c == QLatin1Char('\\') && i + 1 < word.size()) {
                if (word.at(++i) != QLatin1Char('\n'))
                    text += word.at(i);
            } else if (c == QLatin1Char('\'')) {
                mode = Single;
            } else if (QStringView(word).sliced(i).startsWith(byteOpen)) {
                // A raw byte, as shellEscape writes it.
                const qsizetype digits = i + byteOpen.size();
                const qsizetype close = word.indexOf(byteClose, digits);
                bool ok = false;
                // Up to three octal digits are accepted, and the result must fit a byte: '\777' is
                // 511 and is refused.
                const uint value = close > digits && close - digits <= 3
                    ? QStringView(word).sliced(digits, close - digits).toUInt(&ok, 8)
                    : 0;
                if (ok && value <= 0xFF) {
                    flush();
                    bytes += static_cast<char>(value);
                    // Leaves i on the last closing character, and the loop's ++i steps past it.
                    i = close + byteClose.size() - 1;
                } else {
                    // The opening double quote is then an ordinary one, and what follows is read
                    // as double-quoted text.
                    mode = Double;
                }
            } else if (c == QLatin1Char('"')) {
                mode = Double;
            } else {
                text += c;
            }
            break;
        case Single:
            // Inside single quotes nothing is special until the next quote.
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
    // An unclosed quote just ends with the input.
    flush();
    return bytes;
}

QString shellUnescape(const QString& word)
{
    // Readers that need exact bytes call shellUnescapeBytes instead.
    return QFile::decodeName(shellUnescapeBytes(word));
}

bool FolderItem::PathIsText() const
{
    // An empty path counts as text.
    return isText(native_);
}

QUrl FolderItem::FileUrl() const
{
    if (isNull())
        return {};
    // The bytes percent-encoded: Qt's text form of the path has replacement
    // characters where a name is no valid UTF-8, and names no file.
    return QUrl::fromEncoded("file://" + native_.toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace platform
