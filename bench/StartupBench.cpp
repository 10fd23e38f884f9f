// Launch to tray registration, side by side: our bundle and other tray
// screenshot tools, each started directly (no shell) on a desktop of the
// bench's own (the X server it runs under and a private session bus with a
// tray), in a rotated order every round. For every launch: wall time from
// the start of the process to its status item's registration with the tray,
// CPU time the process and its children spent until then, and resident
// memory once it has settled. A launch that ends on its own, registers
// nothing or dies other than by the bench's own SIGTERM fails the bench.
//
//   xvfb-run -a bench_startup <our executable> [rounds] [peer program...]
//
// Without peers named, the peers found on PATH among the known ones are used.

#include "ProcessStats.h"
#include "support/FakeDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
};

template <class F>
double median(const std::vector<Sample>& samples, F field)
{
    std::vector<double> values;
    for (const Sample& s : samples)
        values.push_back(field(s));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One launch; false (with a line on standard error) when it failed.
bool launch(Tool& tool, const PrivateBus& bus, StatusNotifierWatcher& watcher)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);

    const qsizetype before = watcher.items.size();
    QElapsedTimer clock;
    clock.start();
    process.start(tool.program, {});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: did not start: %s\n", qPrintable(tool.name), qPrintable(process.errorString()));
        return false;
    }
    const bool registered = QTest::qWaitFor(
        [&] { return watcher.items.size() > before || process.state() == QProcess::NotRunning; }, 30000);
    Sample sample;
    sample.wallMs = clock.nsecsElapsed() / 1e6;
    sample.cpuMs = bench::cpuMs(process.processId(), true);
    if (!registered || watcher.items.size() == before) {
        std::fprintf(stderr, "%s: no status item registered (exit status %d)\n%s", qPrintable(tool.name),
                     process.exitCode(), process.readAll().constData());
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    QTest::qWait(1500); // at rest
    const long residentKiB = bench::residentKiB(process.processId());
    sample.rssMiB = residentKiB < 0 ? -1 : double(residentKiB) / 1024.0;

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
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
    if (!QTest::qWaitFor([&] { return watcher.RegisteredStatusNotifierItems().isEmpty(); }, 5000)) {
        std::fprintf(stderr, "%s: its status item stayed in the tray after it ended\n", qPrintable(tool.name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication bench(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <our executable> [rounds] [peer program...]\n", argv[0]);
        return 2;
    }
    std::vector<Tool> tools{{QStringLiteral("Fennrow Screen Capture"), QString::fromLocal8Bit(argv[1]), {}}};
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QStringList peers;
    for (int i = 3; i < argc; ++i)
        peers << QString::fromLocal8Bit(argv[i]);
    if (argc <= 3) {
        for (const char* known : {"flameshot", "ksnip"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(known));
            if (!found.isEmpty())
                peers << found;
        }
    }
    for (const QString& peer : peers)
        tools.push_back({QFileInfo(peer).fileName(), peer, {}});
    if (tools.size() == 1)
        std::fprintf(stderr, "no peer tray screenshot tool installed: timing ours alone\n");

    PrivateBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    const QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);
    NotificationServer notifications(connection);

    // One warm-up launch each, so that no tool pays for a cold disk cache.
    for (Tool& tool : tools) {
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

    std::printf("launch to tray registration, %d rounds, order rotated each round (medians)\n", rounds);
    std::printf("%-26s %10s %10s %10s %10s %12s\n", "tool", "wall ms", "min ms", "max ms", "CPU ms", "RSS MiB");
    double fastestPeer = 0;
    for (const Tool& tool : tools) {
        const double wall = median(tool.samples, [](const Sample& s) { return s.wallMs; });
        double low = 1e18, high = 0;
        for (const Sample& s : tool.samples) {
            low = std::min(low, s.wallMs);
            high = std::max(high, s.wallMs);
        }
        std::printf("%-26s %10.1f %10.1f %10.1f %10.1f %12.1f\n", qPrintable(tool.name), wall, low, high,
                    median(tool.samples, [](const Sample& s) { return s.cpuMs; }),
                    median(tool.samples, [](const Sample& s) { return s.rssMiB; }));
        if (&tool != &tools.front() && (fastestPeer == 0 || wall < fastestPeer))
            fastestPeer = wall;
    }
    if (fastestPeer > 0) {
        const double ours = median(tools.front().samples, [](const Sample& s) { return s.wallMs; });
        std::printf("ours / fastest peer: %.2fx\n", ours / fastestPeer);
    }
    return 0;
}
