#pragma once

#include "platform/FolderItem.h"

#include <QString>

#include <exception>
#include <functional>

namespace platform {

// Thrown by quit() to unwind the handler that asked to quit, so that nothing
// of it runs afterwards. Only the dispatch boundary catches it.
struct QuitRequest {
    int code = 0;
};

// The version data the runtime keeps on the application object.
struct VersionData {
    int majorVersion = 0;
    int minorVersion = 0;
    int bugVersion = 0;
    int nonReleaseVersion = 0;
    int stageCode = 0;
    QString companyText;
    QString secondText;
    QString descriptionText;
};

// The runtime's application object. The system's application class derives
// from it and answers its events; the runtime raises them on the main thread
// through the dispatch boundary.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object of the process, or null before it exists.
    static Application* current();

    virtual void Event_Opening() {}
    virtual void Event_Activated() {}
    virtual bool Event_UnhandledException(const std::exception_ptr&) { return false; }
    virtual bool Event_AppleEventReceived(const QString& /*eventClass*/, const QString& /*eventID*/) { return false; }

    const VersionData& versionData() const { return version_; }
    void setVersionData(const VersionData& data) { version_ = data; }

    // The executable file of the running application. Tests may point it into
    // a bundle laid out in a temporary folder.
    FolderItem ExecutableFile() const;
    void setExecutableFile(const FolderItem& file) { executable_ = file; }

private:
    VersionData version_;
    FolderItem executable_;
};

// The dispatch boundary: every event handler of the system runs through it.
// An exception that leaves the handler goes to the application's
// unhandled-exception event; a quit request ends the event loop. Once the
// application quits, no further handler runs.
void dispatch(const std::function<void()>& handler);

// The user's own clicks (status-menu actions, notification clicks) go through
// here. While an event hold is in place (a message box is open, or the
// capture tool runs) they are dropped, as a desktop drops clicks on an
// application that is busy; other events run as dispatch() does.
void dispatchUserEvent(const std::function<void()>& handler);

// The application becomes active: the desktop gave it the focus, or it was
// launched again. Its activation event is one of the user's events, but one
// that must not be lost: during an event hold it waits and runs once, as an
// event of its own, after the last hold has ended, however many activations
// came meanwhile.
void raiseActivation(Application& app);

// Holds back the user's events for as long as it lives; holds nest.
class EventHold {
public:
    EventHold();
    ~EventHold();
    EventHold(const EventHold&) = delete;
    EventHold& operator=(const EventHold&) = delete;
};

// Whether an event hold is in place.
bool eventsHeld();

// Asks the runtime to quit with `code` and unwinds the calling handler.
[[noreturn]] void quit(int code);

// Whether a quit has been requested.
bool quitting();
// Forgets a quit request and any event hold, so the next test starts afresh (tests).
void resetRuntimeState();

// Shows the desktop who the application is: one window class named after the
// bundle's executable (the desktop entry's StartupWMClass), whichever path
// started it, and the bundle's icon on every window. run() does this first.
void presentToDesktop(const Application& app);

// Runs the event loop: raises the opening event once at its start and the
// activation event whenever the application becomes active, or when it is
// launched again in the same session (that launch ends at once with code 0).
// Returns the exit code given with the quit request.
int run(Application& app);

// A modal loop (a message box) that returns after a quit was requested inside
// it must not let its caller go on.
void unwindIfQuitting();

} // namespace platform
