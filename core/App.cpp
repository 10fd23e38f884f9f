#include "core/App.h"

#include <QTimeZone>

App& App::instance()
{
    // Created once, on first use, after the runtime has been initialised; the
    // global capture state's defaults are in place before that (they are
    // constant initialisers).
    static App* const app = new App();
    return *app;
}

App::App()
{
    Constructor();
    setVersionData({
        .majorVersion = 26,
        .minorVersion = 0,
        .bugVersion = 0,
        .nonReleaseVersion = 0,
        .stageCode = 3,
        .companyText = QStringLiteral("Velnor, @Tamrix"),
        .secondText = QString(),
        .descriptionText = QStringLiteral("Create a screenshot"),
    });
}

App::~App() = default;

bool App::Event_UnhandledException(const std::exception_ptr&)
{
    return true;
}

bool App::Event_AppleEventReceived(const QString&, const QString&)
{
    return false;
}

void App::CloseThisWindow(platform::Window*)
{
}

void App::Constructor()
{
}

QDateTime App::BuildDateTime()
{
    return QDateTime::fromSecsSinceEpoch(1780893520, QTimeZone::systemTimeZone());
}
