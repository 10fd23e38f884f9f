#include "platform/Bundle.h"

#include "platform/Runtime.h"

#include <QCoreApplication>
#include <QHash>

#include <fcntl.h>

namespace platform::Bundle {

FolderItem RunningExecutable()
{
#ifdef Q_OS_LINUX
    // The system's own bytes of the path: Qt's text form of a name that is no
    // valid UTF-8 names no file.
    if (const FolderItem native = FolderItem::LinkTarget("/proc/self/exe"); native.Exists())
        return native;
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
    if (native.isEmpty() || folder.PathIsText())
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
