#include "platform/Runtime.h"

#include "platform/Bundle.h"
#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

namespace platform {

namespace {
Application* theApplication = nullptr;
bool quitRequested = false;
int quitCode = 0;
} // namespace

Application::Application()
{
    theApplication = this;
}

Application::~Application()
{
    if (theApplication == this)
        theApplication = nullptr;
}

Application* Application::current()
{
    return theApplication;
}

FolderItem Application::ExecutableFile() const
{
    if (executable_)
        return executable_;
    const FolderItem reported(QCoreApplication::applicationFilePath());
    if (reported.Exists())
        return reported;
#ifdef Q_OS_LINUX
    // Qt's text form of a path that is no valid UTF-8 names no file: ask the
    // system for the bytes.
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (length > 0 && length < path.size()) {
        path.truncate(length);
        const FolderItem native = FolderItem::FromNativeBytes(path);
        if (native.Exists())
            return native;
    }
#endif
    return reported;
}

void dispatch(const std::function<void()>& handler)
{
    if (quitRequested)
        return;
    try {
        handler();
    } catch (const QuitRequest&) {
        // The loop has been told to end; the handler is gone.
    } catch (...) {
        if (theApplication)
            theApplication->Event_UnhandledException(std::current_exception());
    }
}

void quit(int code)
{
    if (!quitRequested) {
        quitRequested = true;
        quitCode = code;
        QCoreApplication::exit(code);
    }
    throw QuitRequest{quitCode};
}

bool quitting()
{
    return quitRequested;
}

void unwindIfQuitting()
{
    if (quitRequested)
        throw QuitRequest{quitCode};
}

int run(Application& app)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    LoadTranslations(Bundle::ResourcesFolder().Child(QStringLiteral("translations")).NativePath(),
                     Locale::instance().preferredLanguages());
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                     [&app](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             dispatch([&app] { app.Event_Activated(); });
                     });
    QTimer::singleShot(0, qGuiApp, [&app] { dispatch([&app] { app.Event_Opening(); }); });
    if (quitRequested)
        return quitCode;
    const int code = QCoreApplication::exec();
    return quitRequested ? quitCode : code;
}

} // namespace platform
