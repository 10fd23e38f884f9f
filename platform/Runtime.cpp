/*
 * Keeps the process-wide runtime state behind the event loop: the current application, a quit
 * request with its code, a count of nested event holds and one activation waiting for them to end.
 * Handlers run through dispatch, which skips them once quitting, swallows the QuitRequest that
 * quit throws and hands other exceptions to the application. User events are dropped while held;
 * an activation waits and is posted by a zero-delay timer after the last hold ends. run claims the
 * single instance, presents the application and starts the loop.
 */
#include "platform/Runtime.h"

#include "platform/Bundle.h"
#include "platform/Pictures.h"
#include "platform/SingleInstance.h"
#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace platform {

namespace {
Application* theApplication = nullptr;
bool quitRequested = false;
int quitCode = 0;
int holds = 0;
// The application whose activation waits for the hold to end, if any.
Application* pendingActivation = nullptr;

void deliverPendingActivation()
{
    Application* const app = pendingActivation;
    // Also returns when the activation was already delivered or its application was destroyed,
    // since both clear pendingActivation.
    if (!app || holds > 0)
        return; // a new hold began meanwhile: it delivers when it ends
    pendingActivation = nullptr;
    dispatch([app] { app->Event_Activated(); });
}
} // namespace

Application::Application()
{
    // The application constructed last becomes current; the destructor clears it only while it
    // still is, so destroying an older object cannot clear a newer one.
    theApplication = this;
}

Application::~Application()
{
    if (theApplication == this)
        theApplication = nullptr;
    if (pendingActivation == this)
        pendingActivation = nullptr;
}

Application* Application::current()
{
    return theApplication;
}

FolderItem Application::ExecutableFile() const
{
    return executable_ ? executable_ : Bundle::RunningExecutable();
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
        // With no application object the exception is dropped; the handler's return value is not
        // used here.
        if (theApplication)
            theApplication->Event_UnhandledException(std::current_exception());
    }
}

void dispatchUserEvent(const std::function<void()>& handler)
{
    if (holds > 0)
        return;
    dispatch(handler);
}

EventHold::EventHold()
{
    ++holds;
}

EventHold::~EventHold()
{
    // A waiting activation runs as an event of its own: the hold ends inside
    // the handler that took it, which has to finish first.
    if (--holds == 0 && pendingActivation)
        QTimer::singleShot(0, QCoreApplication::instance(), deliverPendingActivation);
}

void raiseActivation(Application& app)
{
    if (holds > 0) {
        // Only one waiting activation is kept, so several activations during a hold collapse into
        // a single delivery.
        pendingActivation = &app;
        return;
    }
    dispatch([&app] { app.Event_Activated(); });
}

bool eventsHeld()
{
    return holds > 0;
}

void quit(int code)
{
    if (!quitRequested) {
        quitRequested = true;
        quitCode = code;
        QCoreApplication::exit(code);
    }
    // Throws even on a repeated call, with the first request's code, so a later quit cannot change
    // the exit code.
    throw QuitRequest{quitCode};
}

bool quitting()
{
    return quitRequested;
}

void resetRuntimeState()
{
    quitRequested = false;
    quitCode = 0;
    holds = 0;
    pendingActivation = nullptr;
}

void unwindIfQuitting()
{
    if (quitRequested)
        throw QuitRequest{quitCode};
}

void presentToDesktop(const Application& app)
{
    QCoreApplication::setApplicationName(app.ExecutableFile().Name());
    QIcon icon;
    for (const char* name : {"Screencapture16", "Screencapture32", "Screencapture128_About", "fennrow-screen-capture"})
        icon.addPixmap(QPixmap::fromImage(
            ReadPngFile(Bundle::ResourcesFolder().Child(QString::fromLatin1(name) + QStringLiteral(".png")))));
    QGuiApplication::setWindowIcon(icon);
}

int run(Application& app)
{
    // A second launch hands over to the copy that runs and ends here, before
    // it has shown anything.
    auto* instance = new SingleInstance(QDBusConnection::sessionBus(), SingleInstance::serviceName(),
                                        [&app] { raiseActivation(app); }, qGuiApp);
    // Owner and NoBus both go on into the loop; HandedOver ends at once with 0, and Foreign prints
    // the other owner and ends with 1.
    switch (instance->claim()) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Foreign:
        std::fprintf(stderr, "%s\n", instance->foreignOwner().toLocal8Bit().constData());
        return 1;
    case SingleInstance::Claim::Owner:
    case SingleInstance::Claim::NoBus:
        break;
    }

    presentToDesktop(app);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    LoadTranslations(Bundle::ReachablePath(Bundle::ResourcesFolder().Child(QStringLiteral("translations"))),
                     Locale::instance().preferredLanguages());
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                     [&app](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             raiseActivation(app);
                     });
    // Posted with zero delay so the opening event runs only once exec has started the loop.
    QTimer::singleShot(0, qGuiApp, [&app] { dispatch([&app] { app.Event_Opening(); }); });
    if (quitRequested)
        return quitCode;
    const int code = QCoreApplication::exec();
    // A quit request's code takes precedence over what exec itself returns.
    return quitRequested ? quitCode : code;
}

} // namespace platform
