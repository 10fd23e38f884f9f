// Launch to tray registration, side by side: our bundle, other tray
// screenshot tools, and as the floor the least Qt tray application (an icon
// and a menu with Quit), each started directly (no shell) on a desktop of the
// bench's own (the X server it runs under and a private session bus with a
// tray), in a rotated order every round. The tray answers every call as it
// comes: the bench waits in its event loop, never in sleeps, so a tool that
// asks the tray about itself before it registers waits no longer than it
// would on a real desktop. For every launch: wall time from the start of the
// process to the arrival of its status item's registration with the tray,
// CPU time the process and its children spent until then, and resident
// memory once it has settled. Each launch ends as a user ends the tool,
// through the Quit entry of its tray menu (SIGTERM where it has none); a
// launch that ends on its own, registers nothing or ends otherwise than
// cleanly fails the bench.
//
// Each tool keeps one home for the whole run. Its first launch there, which
// takes the tool's first-start path (whatever it sets up in a new home), is
// run once untimed; the launches timed are the later ones, as a user has
// them every day.
//
//   xvfb-run -a bench_startup <our executable> <floor> [rounds] [peer program...]
//
// Without peers named, the peers found on PATH among the known ones are used.

#include "ProcessStats.h"
#include "support/FakeDesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double rssMiB = 0;
};

struct Tool {
    QString name;
    QString program;
    std::vector<Sample> samples;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    bool terminated = false; // ended by SIGTERM, for want of a Quit entry
};

// Runs the event loop, so that the tray answers every call as it arrives,
// until a condition holds: it is checked at the start and again whenever one
// of the signals named with on() fires; false when the time ran out first.
class Wait {
public:
    template <class Sender, class Signal>
    Wait& on(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &loop_, [this] {
            if (done_ && done_())
                loop_.quit();
        });
        return *this;
    }

    bool until(std::function<bool()> done, int timeoutMs)
    {
        done_ = std::move(done);
        if (done_())
            return true;
        QTimer::singleShot(timeoutMs, &loop_, &QEventLoop::quit);
        loop_.exec();
        return done_();
    }

private:
    QEventLoop loop_;
    std::function<bool()> done_;
};

// Serves the bus for a while, whatever comes.
void rest(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The files and folders a home holds, to show what a tool keeps there.
int entriesIn(const QString& folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++count;
    return count;
}

template <class F>
double median(const std::vector<Sample>& samples, F field)
{
    std::vector<double> values;
    for (const Sample& s : samples)
        values.push_back(field(s));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const DBusMenuEntry* quitEntry(const DBusMenuEntry& root)
{
    for (const DBusMenuEntry& child : root.children) {
        if (child.label().startsWith(QLatin1String("Quit"), Qt::CaseInsensitive))
            return &child;
        if (const DBusMenuEntry* found = quitEntry(child))
            return found;
    }
    return nullptr;
}

// Chooses the Quit entry of the tray menu of the item registered last, as
// a user ends the tool, so that what it keeps when it quits is in its home
// for the next launch; false when the menu has no such entry.
bool chooseQuit(const QDBusConnection& connection, const StatusNotifierWatcher& watcher)
{
    // A registration names a bus name, or the object path of the caller's item.
    const QString item = watcher.items.last();
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash == 0 ? watcher.owners.last() : slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = QDBusConnection(connection).call(get, QDBus::Block, 5000);
    const QString menuPath = reply.arguments().isEmpty()
                                 ? QString()
                                 : qvariant_cast<QDBusObjectPath>(
                                       qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant())
                                       .path();
    if (menuPath.isEmpty())
        return false;
    const DBusMenuClient menu(connection, service, menuPath);
    const DBusMenuEntry layout = menu.layout();
    const DBusMenuEntry* quit = quitEntry(layout);
    return quit && menu.click(quit->id);
}

// One launch; false (with a line on standard error) when it failed.
bool launch(Tool& tool, const PrivateBus& bus, StatusNotifierWatcher& watcher)
{
    const QString home = tool.home->path();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);

    const qsizetype before = watcher.items.size();
    QElapsedTimer clock;
    qint64 registeredNs = -1;
    // The time is taken as the registration arrives, before the tray answers it.
    const QMetaObject::Connection stamp = QObject::connect(
        &watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered, &watcher, [&] {
            if (registeredNs < 0)
                registeredNs = clock.nsecsElapsed();
        });
    clock.start();
    process.start(tool.program, {});
    Wait()
        .on(&watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered)
        .on(&process, &QProcess::finished)
        .on(&process, &QProcess::errorOccurred)
        .until([&] { return registeredNs >= 0 || process.state() == QProcess::NotRunning; }, 30000);
    QObject::disconnect(stamp);
    Sample sample;
    sample.wallMs = double(registeredNs) / 1e6;
    sample.cpuMs = bench::cpuMs(process.processId(), true);
    if (registeredNs < 0 || watcher.items.size() == before) {
        if (process.error() == QProcess::FailedToStart)
            std::fprintf(stderr, "%s: did not start: %s\n", qPrintable(tool.name), qPrintable(process.errorString()));
        else
            std::fprintf(stderr, "%s: no status item registered in 30 s (%s, exit status %d)\n%s",
                         qPrintable(tool.name), process.state() == QProcess::NotRunning ? "ended" : "still running",
                         process.exitCode(), process.readAll().constData());
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    const QString connectionName = watcher.owners.last(); // the tool's connection to the bus
    rest(1500); // at rest
    const long residentKiB = bench::residentKiB(process.processId());
    sample.rssMiB = residentKiB < 0 ? -1 : double(residentKiB) / 1024.0;

    if (!chooseQuit(bus.connection(), watcher)) {
        if (!tool.terminated)
            std::fprintf(stderr, "%s: no Quit entry in its tray menu: ended by SIGTERM\n", qPrintable(tool.name));
        tool.terminated = true;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    }
    // The tray stays on the bus meanwhile, for what a tool tells it as it ends.
    if (!Wait().on(&process, &QProcess::finished).until([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        std::fprintf(stderr, "%s: still running 10 s after it was told to quit\n", qPrintable(tool.name));
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    const bool ended = process.exitStatus() == QProcess::NormalExit ? process.exitCode() == 0
                                                                    : process.exitCode() == SIGTERM;
    if (!ended) {
        std::fprintf(stderr, "%s: ended with %s %d\n%s", qPrintable(tool.name),
                     process.exitStatus() == QProcess::NormalExit ? "status" : "signal", process.exitCode(),
                     process.readAll().constData());
        return false;
    }
    tool.samples.push_back(sample);
    // Wait until the tray has seen the item go, so the next launch starts clean.
    if (!Wait()
             .on(&watcher, &StatusNotifierWatcher::StatusNotifierItemUnregistered)
             .until([&] { return watcher.RegisteredStatusNotifierItems().isEmpty(); }, 5000)) {
        std::fprintf(stderr, "%s: its status item stayed in the tray after it ended\n", qPrintable(tool.name));
        return false;
    }
    // And until the bus has let go of every name the tool held: a tool that
    // takes its item off the tray as it quits keeps its other names until the
    // bus has seen its connection close, and a tool that allows one instance
    // started before then would find itself running and leave at once. The
    // connection's unique name goes last.
    const QDBusConnection connection = bus.connection();
    QDBusServiceWatcher leaving(connectionName, connection, QDBusServiceWatcher::WatchForUnregistration);
    bool gone = false;
    QObject::connect(&leaving, &QDBusServiceWatcher::serviceUnregistered, &leaving, [&] { gone = true; });
    gone = gone || !connection.interface()->isServiceRegistered(connectionName).value();
    if (!Wait().on(&leaving, &QDBusServiceWatcher::serviceUnregistered).until([&] { return gone; }, 5000)) {
        std::fprintf(stderr, "%s: still on the bus after it ended\n", qPrintable(tool.name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication bench(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <our executable> <floor> [rounds] [peer program...]\n", argv[0]);
        return 2;
    }
    std::vector<Tool> tools;
    tools.push_back({QStringLiteral("Fennrow Screen Capture"), QString::fromLocal8Bit(argv[1]), {}});
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    QStringList peers;
    for (int i = 4; i < argc; ++i)
        peers << QString::fromLocal8Bit(argv[i]);
    if (argc <= 4) {
        for (const char* known : {"flameshot", "ksnip"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(known));
            if (!found.isEmpty())
                peers << found;
        }
    }
    for (const QString& peer : peers)
        tools.push_back({QFileInfo(peer).fileName(), peer, {}});
    if (tools.size() == 1)
        std::fprintf(stderr, "no peer tray screenshot tool installed: timing ours beside the floor alone\n");
    tools.push_back({QStringLiteral("floor (bare Qt tray app)"), QString::fromLocal8Bit(argv[2]), {}});

    PrivateBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    const QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);
    NotificationServer notifications(connection);

    // The first start of each in its home, untimed; it also warms the disk cache.
    for (Tool& tool : tools) {
        if (!tool.home->isValid()) {
            std::fprintf(stderr, "cannot make a home for %s\n", qPrintable(tool.name));
            return 1;
        }
        if (!launch(tool, bus, watcher))
            return 1;
        tool.samples.clear();
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < tools.size(); ++i) {
            if (!launch(tools[(i + static_cast<size_t>(round)) % tools.size()], bus, watcher))
                return 1;
        }
    }

    std::printf("launch to tray registration, %d rounds, order rotated each round (medians); the tray answers every "
                "call as it arrives\n",
                rounds);
    QStringList terminated;
    for (const Tool& tool : tools) {
        if (tool.terminated)
            terminated << tool.name;
    }
    std::printf("timed: later launches, each tool in the home it keeps; its first start there ran once before, "
                "untimed; every launch ended through the Quit entry of its tray menu%s\n",
                terminated.isEmpty()
                    ? ""
                    : qPrintable(QStringLiteral(", but for %1 (no such entry: ended by SIGTERM)")
                                     .arg(terminated.join(QLatin1String(", ")))));
    std::printf("%-26s %10s %10s %10s %10s %10s %12s %13s\n", "tool", "wall ms", "min ms", "max ms", "wall/ours",
                "CPU ms", "RSS MiB", "home entries");
    const double ours = median(tools.front().samples, [](const Sample& s) { return s.wallMs; });
    for (const Tool& tool : tools) {
        const double wall = median(tool.samples, [](const Sample& s) { return s.wallMs; });
        double low = 1e18, high = 0;
        for (const Sample& s : tool.samples) {
            low = std::min(low, s.wallMs);
            high = std::max(high, s.wallMs);
        }
        std::printf("%-26s %10.1f %10.1f %10.1f %9.2fx %10.1f %12.1f %13d\n", qPrintable(tool.name), wall, low, high,
                    ours > 0 ? wall / ours : 0.0, median(tool.samples, [](const Sample& s) { return s.cpuMs; }),
                    median(tool.samples, [](const Sample& s) { return s.rssMiB; }), entriesIn(tool.home->path()));
    }
    for (const Tool& tool : tools) {
        if (&tool == &tools.front())
            continue;
        const double wall = median(tool.samples, [](const Sample& s) { return s.wallMs; });
        if (wall > 0)
            std::printf("ours / %s: %.2fx (%+.1f ms)\n", qPrintable(tool.name), ours / wall, ours - wall);
    }
    std::printf("(wall/ours > 1: slower than ours; the floor is the least a Qt tray application with an icon and a "
                "menu takes to register; CPU time until the registration, in steps of the kernel's clock tick, %.0f "
                "ms; home entries: the files and folders the tool keeps in its home)\n",
                1000.0 / double(::sysconf(_SC_CLK_TCK)));
    return 0;
}
