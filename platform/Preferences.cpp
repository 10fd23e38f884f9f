#include "platform/Preferences.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// mkdir -p on bytes. New folders are the user's alone, as the base
// directory rules ask of the configuration folder.
void makeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        ::mkdir((slash < 0 ? path : path.left(slash)).constData(), 0700);
        if (slash < 0)
            break;
    }
}

class Descriptor {
protected:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd_;
};

// Settings in a folder whose path is no text, which Qt cannot name: reached
// through a descriptor of the folder. The descriptor is the first base, so
// it is closed only after the settings have written their changes.
class SettingsInFolder final : private Descriptor, public PreferencesFile {
public:
    SettingsInFolder(int folder, const QString& name)
        : Descriptor(folder), PreferencesFile(QStringLiteral("/proc/self/fd/%1/%2").arg(fd_).arg(name))
    {
    }
};

// A file as it is at one time: the same file unchanged has the same stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The file judged last, as it was then, and whether it was damaged. Qt says
// so only to the first settings object that reads the file after a change;
// the same file unchanged is judged the same without being read again.
struct Judgement {
    FileStamp file;
    bool damaged = false;
};
Judgement judged;

FileStamp stampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Qt's rules for the lines of a settings file: each is blank, a comment, a
// [section] or a key=value.
bool linesParse(QByteArrayView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArrayView line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (!line.contains(line.startsWith('[') ? ']' : '='))
            return false;
    }
    return true;
}

// Whether the bytes of a settings file are damaged, given Qt's word on them.
bool damagedBytes(QByteArrayView bytes, bool qtFoundDamage)
{
    // Qt reads past a leading byte-order mark, as some editors write it, and
    // keys and values come out right; but Qt 6.4 also takes the mark for a
    // line of its own and reports damage when a section or a comment comes
    // first. The lines of such a file are judged here, by Qt's rules.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView text = marked ? bytes.sliced(3) : bytes;
    if (text.isEmpty())
        return false;
    // Qt reads on past what it does not call damage: a last line cut short
    // (it ends every line it writes) and bytes that are no text of its
    // writing (UTF-8, with control characters escaped).
    if (!text.endsWith('\n'))
        return true;
    for (const char c : text)
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
    if (!text.isValidUtf8())
        return true;
    return marked ? !linesParse(text) : qtFoundDamage;
}

} // namespace

FolderItem preferencesItem(const QString& domain)
{
    return FolderItem::FromNativeBytes(FolderItem::ConfigFolder().NativeBytes() + '/'
                                       + QFile::encodeName(domain + QStringLiteral(".conf")));
}

QString preferencesFile(const QString& domain)
{
    return preferencesItem(domain).NativePath();
}

std::unique_ptr<PreferencesFile> openPreferences(const QString& domain, PreferencesAccess access)
{
    const FolderItem file = preferencesItem(domain);
    struct stat st {};
    if (::stat(file.NativeBytes().constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return nullptr;
    const QByteArray folder = file.Parent().NativeBytes();
    if (access == PreferencesAccess::Write)
        makeFolders(folder);
    // The file is reached by its path where the path is text, else through a
    // descriptor of its folder.
    QString path;
    int folderDescriptor = -1;
    if (file.Parent().PathIsText())
        path = file.NativePath();
#ifdef Q_OS_LINUX
    else if ((folderDescriptor = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0)
        path = QStringLiteral("/proc/self/fd/%1/%2").arg(folderDescriptor).arg(file.Name());
#endif
    else // The folder is missing, or cannot be reached: a path that no process
         // has, so reading finds nothing and a write fails and is said.
        path = QStringLiteral("/proc/self/fd/-1/") + file.Name();

    // Qt reads a section of the file only when a value of it is first asked
    // for, and only then reports damage there, to that settings object alone.
    // A first object reads all of it; the settings handed out share what it
    // read, so their status tells only of what is done with them.
    QSettings first(path, QSettings::IniFormat);
    first.allKeys();
    std::unique_ptr<PreferencesFile> settings;
    if (folderDescriptor >= 0)
        settings = std::make_unique<SettingsInFolder>(folderDescriptor, file.Name());
    else
        settings = std::make_unique<PreferencesFile>(path);

    if (::stat(file.NativeBytes().constData(), &st) == 0) {
        if (!(judged.file == stampOf(st))) {
            QFile bytes(path);
            judged = {stampOf(st), damagedBytes(bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray(),
                                                first.status() == QSettings::FormatError)};
        }
        settings->damaged_ = judged.damaged;
    }
    return settings;
}

} // namespace platform

namespace {

QString domainOf(const CFStringMBS& application)
{
    return application.str() == kCFPreferencesCurrentApplication.str() ? QString::fromLatin1(platform::BundleIdentifier)
                                                                        : application.str();
}

} // namespace

void CFPreferencesMBS::SetAppValue(const CFStringMBS& key, const CFObjectMBS& value, const CFStringMBS& application)
{
    const QString domain = domainOf(application);
    if (domain.isEmpty() || key.str().isEmpty())
        return;
    const std::unique_ptr<platform::PreferencesFile> settings =
        platform::openPreferences(domain, platform::PreferencesAccess::Write);
    if (settings) {
        settings->setValue(key.str(), value.variant());
        settings->sync();
    }
    // Nothing else tells the user that preferences are not kept: say so on
    // standard error, once until a write succeeds again.
    static bool failureReported = false;
    if (settings && settings->status() == QSettings::NoError) {
        failureReported = false;
    } else if (!failureReported) {
        failureReported = true;
        std::fprintf(stderr, "Fennrow Screen Capture: cannot write the preferences file %s%s\n",
                     platform::preferencesItem(domain).NativeBytes().constData(),
                     settings ? "" : ", which is not a regular file");
    }
}

QVariant CFPreferencesMBS::CopyAppValue(const CFStringMBS& key, const CFStringMBS& application) const
{
    const QString domain = domainOf(application);
    if (domain.isEmpty() || key.str().isEmpty())
        return {};
    const std::unique_ptr<platform::PreferencesFile> settings =
        platform::openPreferences(domain, platform::PreferencesAccess::Read);
    // Said once until a read succeeds again: every value of the launch is
    // asked for in turn.
    static bool failureReported = false;
    if (!settings) {
        if (!failureReported)
            std::fprintf(stderr,
                         "Fennrow Screen Capture: cannot read the preferences file %s, which is not a regular file; "
                         "the defaults apply\n",
                         platform::preferencesItem(domain).NativeBytes().constData());
        failureReported = true;
        return {};
    }
    failureReported = false;
    // A damaged or unreadable file gives nothing at all, rather than the part
    // that happened to parse.
    if (settings->status() != QSettings::NoError || settings->damaged())
        return {};
    return settings->value(key.str());
}
