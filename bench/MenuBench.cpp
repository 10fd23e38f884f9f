// Runs the bundle on a desktop of its own (an X server and a private session
// bus with a tray) and, over and over, opens its menu and chooses an entry as
// a tray host does. It reports how long the host waits to open the menu (the
// AboutToShow call, then the GetLayout reply the host draws the menu from),
// how long a chosen entry takes until the new menu is announced, the
// resident memory after the first actions and after all of them, and the CPU
// time the application spent.
//
//   xvfb-run -a bench_menu <executable> [actions]

#include "ProcessStats.h"
#include "support/FakeDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Counts LayoutUpdated signals of the application's menu.
class LayoutWatch : public QObject {
    Q_OBJECT
public:
    int updates = 0;
signals:
    void updated();
public slots:
    void onLayoutUpdated(uint, int)
    {
        ++updates;
        emit updated();
    }
};

// Waits for the next layout without polling, so the time is the application's.
bool waitForUpdate(LayoutWatch& watch, int before)
{
    if (watch.updates > before)
        return true;
    QEventLoop loop;
    QObject::connect(&watch, &LayoutWatch::updated, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return watch.updates > before;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication bench(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <executable> [actions]\n", argv[0]);
        return 2;
    }
    const QString executable = QString::fromLocal8Bit(argv[1]);
    const int actions = argc > 2 ? std::max(40, std::atoi(argv[2])) : 1000;
    const int early = 20;

    PrivateBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Pictures"));

    QProcess app;
    app.setProcessEnvironment(applicationEnvironment(home.path(), bus.address()));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(executable, {});
    if (!app.waitForStarted(5000) || !QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 20000)) {
        std::fprintf(stderr, "the application did not register with the tray\n");
        return 1;
    }
    const QString owner = watcher.owners.last();
    const DBusMenuClient menu(connection, owner, QStringLiteral("/MenuBar"));
    LayoutWatch watch;
    connection.connect(owner, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                       QStringLiteral("LayoutUpdated"), &watch, SLOT(onLayoutUpdated(uint, int)));
    QTest::qWait(500); // settled

    // Opening the menu as a host does: AboutToShow for the root, then the
    // whole layout, each waited for in turn; the time until the layout's reply.
    auto call = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(owner, QStringLiteral("/MenuBar"),
                                                              QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        return connection.call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    auto open = [&] {
        return call(QStringLiteral("AboutToShow"), {0})
               && call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    };

    std::vector<double> openTimes, chooseTimes;
    long earlyKiB = -1;
    const double cpuBefore = bench::cpuMs(app.processId(), false);
    for (int action = 1; action <= actions; ++action) {
        QTest::qWait(10); // no one opens the menu again within a few ms of choosing
        QElapsedTimer opening;
        opening.start();
        if (!open()) {
            std::fprintf(stderr, "the menu did not open at action %d\n", action);
            return 1;
        }
        openTimes.push_back(static_cast<double>(opening.nsecsElapsed()) / 1e6);

        const DBusMenuEntry* entry = nullptr;
        const DBusMenuEntry layout = menu.layout(); // read again, untimed, for the entry's id
        entry = findEntry(layout, QStringLiteral("Capture sound off"));
        if (!entry) {
            std::fprintf(stderr, "no menu entry to choose at action %d\n", action);
            return 1;
        }
        const int before = watch.updates;
        QElapsedTimer timer;
        timer.start();
        if (!menu.click(entry->id)) {
            std::fprintf(stderr, "the click at action %d failed\n", action);
            return 1;
        }
        if (!waitForUpdate(watch, before)) {
            std::fprintf(stderr, "no new menu after action %d\n", action);
            return 1;
        }
        chooseTimes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (action == early) {
            QTest::qWait(200);
            earlyKiB = bench::residentKiB(app.processId());
        }
    }
    const double cpuSpent = bench::cpuMs(app.processId(), false) - cpuBefore;
    QTest::qWait(200);
    const long lateKiB = bench::residentKiB(app.processId());

    // Quit through the menu: the application must end cleanly.
    const DBusMenuEntry layout = menu.layout();
    const DBusMenuEntry* quit = findEntry(layout, QStringLiteral("Quit application"));
    if (!quit || !menu.click(quit->id) || !app.waitForFinished(10000) || app.exitStatus() != QProcess::NormalExit
        || app.exitCode() != 0) {
        std::fprintf(stderr, "the application did not quit cleanly\n");
        return 1;
    }

    std::printf("menu opened (AboutToShow, then GetLayout until its reply), %d times: median %.2f ms, 90%% %.2f ms, "
                "max %.2f ms (goal < 5 ms)\n",
                actions, percentile(openTimes, 0.5), percentile(openTimes, 0.9), percentile(openTimes, 1.0));
    std::printf("entry chosen until the rebuilt menu is announced (LayoutUpdated), %d times: median %.2f ms, 90%% "
                "%.2f ms, max %.2f ms\n",
                actions, percentile(chooseTimes, 0.5), percentile(chooseTimes, 0.9), percentile(chooseTimes, 1.0));
    std::printf("application CPU time: %.0f ms in all, %.2f ms an opening and choice\n", cpuSpent,
                cpuSpent / actions);
    std::printf("resident memory: %ld KiB after %d actions, %ld KiB after %d: growth %ld KiB (goal < 1024 KiB)\n",
                earlyKiB, early, lateKiB, actions, lateKiB - earlyKiB);
    std::printf("registrations with the tray: %lld (one expected)\n", static_cast<long long>(watcher.items.size()));
    return watcher.items.size() == 1 ? 0 : 1;
}

#include "MenuBench.moc"
