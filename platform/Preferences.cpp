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

// The damaged file read last, as it was then: the same file unchanged is
// still damaged.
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
FileStamp damagedFile;

FileStamp stampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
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
    std::unique_ptr<PreferencesFile> settings;
    if (file.Parent().PathIsText())
        settings = std::make_unique<PreferencesFile>(file.NativePath());
#ifdef Q_OS_LINUX
    else if (const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0)
        settings = std::make_unique<SettingsInFolder>(fd, file.Name());
#endif
    else // The folder is missing, or cannot be reached: a path that no process
         // has, so reading finds nothing and a write fails and is said.
        settings = std::make_unique<PreferencesFile>(QStringLiteral("/proc/self/fd/-1/") + file.Name());

    if (::stat(file.NativeBytes().constData(), &st) == 0) {
        if (settings->status() == QSettings::FormatError)
            damagedFile = stampOf(st);
        settings->damaged_ = damagedFile == stampOf(st);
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
