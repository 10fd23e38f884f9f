/*
 * Takes a snapshot of the application's version data, the default locale and the TZ variable when
 * it is constructed, and puts them back after each test. After each test it also closes the
 * platform windows a test left open, runs their pending deletions, and sets the globals of
 * Module1, ModuleErrorAndFeature and App back to fixed values. The listener must be constructed
 * before any test changes these values, because that snapshot is what every later test gets back.
 */
#include "support/CleanSlate.h"

#include "about/ModuleErrorAndFeature.h"
#include "core/App.h"
#include "core/Module1.h"

#include "platform/SystemServices.h"
#include "platform/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <ctime>

namespace {

// These are kept at file scope so OnTestEnd can restore them. Only the constructor writes them.
platform::VersionData initialVersion;
QLocale initialLocale;
QByteArray initialZone;
// A TZ that is set but empty is not the same as an unset TZ, so whether TZ was set is recorded
// apart from its value.
bool zoneWasSet = false;

// These are fixed values, not values read back from a launch, so every test starts from the same
// state. A new Module1 global needs a line here, or it carries over from one test to the next.
void resetGlobalState()
{
    Module1::ScrParameter = QStringLiteral("-d");
    Module1::InteractiveMode = true;
    Module1::CopyToClipboard = false;
    Module1::CaptureCursor = false;
    Module1::UseMainDisplay = false;
    Module1::ScrAsEmail = false;
    Module1::NoSound = false;
    Module1::OpenInPreview = false;
    Module1::CaptureSingleWindow = false;
    Module1::NoShadow = false;
    Module1::NoAttachedWindow = false;
    Module1::CaptureScrArea = false;
    Module1::ScrTimer = 0;
    Module1::FileExtension = QStringLiteral(".png");
    Module1::PrefsFileExtension = QStringLiteral(".png");
    Module1::EnableNotify = false;
    Module1::DockIconVisible = false;
    Module1::UseColorIcons = false;
    Module1::DataLoaded = false;
    Module1::OutputFolder = {};
    Module1::CreatedOutFile = {};
    Module1::e.reset();
    Module1::CurrentCountry.clear();
    Module1::FirstReleaseYear = 2014;

    ModuleErrorAndFeature::BuildString.clear();
    ModuleErrorAndFeature::PlatformString.clear();
    ModuleErrorAndFeature::CPUString.clear();
    ModuleErrorAndFeature::ReportString.clear();

    // The object App::instance() returns outlives each test, so its members are cleared here.
    App& app = App::instance();
    app.items.clear();
    app.m.reset();
    app.d.reset();
}

} // namespace

CleanSlate::CleanSlate()
{
    // These are read when the listener is built. That is why it has to be registered before the
    // first test runs.
    initialVersion = App::instance().versionData();
    initialLocale = QLocale();
    zoneWasSet = qEnvironmentVariableIsSet("TZ");
    initialZone = qgetenv("TZ");
}

void CleanSlate::OnTestEnd(const ::testing::TestInfo&)
{
    // Windows first: closing one may still read the state below.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Windows already closed are skipped, so none is closed twice.
        if (auto* window = qobject_cast<platform::Window*>(widget); window && !window->isClosed())
            window->Close();
    }
    // This runs the deleteLater work the closes just queued, before resetGlobalState changes the
    // globals that work may read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pointer goes back to the screen's corner, so the next window does
    // not open under it.
    QCursor::setPos(0, 0);

    resetGlobalState();
    // resetGlobalState does not touch version data or the executable file, so both are restored
    // here.
    App::instance().setVersionData(initialVersion);
    App::instance().setExecutableFile({});
    if (platform::quitting()) {
        // A quit asked for with no loop running would end every later modal
        // loop at once; a loop of its own takes it back.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    platform::resetRuntimeState();
    platform::UnloadTranslations();
    QLocale::setDefault(initialLocale);
    if (zoneWasSet)
        qputenv("TZ", initialZone);
    else
        qunsetenv("TZ");
    // tzset makes the C library read TZ again. Without it, local-time calls would keep the test's
    // zone.
    tzset();
}
