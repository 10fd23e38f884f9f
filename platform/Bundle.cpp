#include "platform/Bundle.h"

#include "platform/Runtime.h"

#include <QCoreApplication>

namespace platform::Bundle {

FolderItem ContentsFolder()
{
    const Application* app = Application::current();
    const FolderItem executable = app ? app->ExecutableFile() : FolderItem(QCoreApplication::applicationFilePath());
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

} // namespace platform::Bundle
