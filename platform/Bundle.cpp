#include "platform/Bundle.h"

#include "platform/Runtime.h"

#include <QCoreApplication>
#include <QHash>

#include <fcntl.h>
#include <unistd.h>

namespace platform::Bundle {

FolderItem RunningExecutable()
{
#ifdef Q_OS_LINUX
    // The system's own bytes of the path: Qt's text form of a name that is no
    // valid UTF-8 names no file.
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (length > 0 && length < path.size()) {
        path.truncate(length);
        const FolderItem native = FolderItem::FromNativeBytes(path);
        if (native.Exists())
            return native;
    }
#endif
    return FolderItem(QCoreApplication::applicationFilePath());
}

FolderItem ContentsFolder()
{
    const Application* app = Application::current();
    const FolderItem executable = app ? app->ExecutableFile() : RunningExecutable();
    return executable.Parent().Parent();
}

FolderItem ResourcesFolder()
{
    return ContentsFolder().Child(QStringLiteral("Resources"));
}

FolderItem HelpersFolder()
{
    return ContentsFolder().Child(QStringLiteral("Helpers"));
}

QString ReachablePath(const FolderItem& folder)
{
    const QByteArray& native = folder.NativeBytes();
    if (native.isEmpty() || QString::fromUtf8(native).toUtf8() == native)
        return folder.NativePath();
#ifdef Q_OS_LINUX
    // One descriptor per folder asked for, a few in all: the bundle's own.
    static QHash<QByteArray, QString> reached;
    if (const auto found = reached.constFind(native); found != reached.cend())
        return *found;
    const int fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        return *reached.insert(native, QStringLiteral("/proc/self/fd/") + QString::number(fd));
#endif
    return folder.NativePath();
}

} // namespace platform::Bundle
