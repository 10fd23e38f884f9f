// The per-file capture notification and the notification delegate.
#include "capture/MyNSUserNotificationCenterDelegateMBS.h"

#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"

#include "platform/SystemServices.h"

std::shared_ptr<NSUserNotificationMBS> App::Create(const QString& text)
{
    auto notification = std::make_shared<NSUserNotificationMBS>();
    notification->Title = text;
    notification->informativeText = Module1::CreatedOutFile.Name();
    notification->hasActionButton = true;
    notification->subTitle = ModuleLanguage::langScrFileClick();
    return notification;
}

void MyNSUserNotificationCenterDelegateMBS::Event_didActivateNotification(
    NSUserNotificationCenterMBS&, const std::shared_ptr<NSUserNotificationMBS>& notification)
{
    // Only a click on the contents reveals anything; whichever notification
    // it was, the file revealed is the last one captured.
    if (notification->activationType != 1)
        return;
    if (Module1::CopyToClipboard)
        return;
    if (Module1::CreatedOutFile.isNull() || !Module1::CreatedOutFile.Exists())
        return;
    Module1::ShowFileInFinder(Module1::CreatedOutFile);
    qCDebug(fennrowLog).noquote() << QStringLiteral("Open file: ") + Module1::CreatedOutFile.NativePath();
}

bool MyNSUserNotificationCenterDelegateMBS::Event_shouldPresentNotification(NSUserNotificationCenterMBS&,
                                                                            const std::shared_ptr<NSUserNotificationMBS>&)
{
    return true;
}
