// Starts the bundle again and again on a desktop of its own (an X server and
// a private session bus with a tray) and reports how long each start takes
// until its status item is registered with the tray, and how much memory the
// application holds once it has settled.
//
//   xvfb-run -a bench_startup <executable> [runs]

#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Resident memory of a process in KiB, from /proc.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication bench(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <executable> [runs]\n", argv[0]);
        return 2;
    }
    const QString executable = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    PrivateBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    const QDBusConnection connection = bus.connection();
    StatusNotifierWatcher watcher(connection);
    NotificationServer notifications(connection);

    std::vector<double> startMs;
    std::vector<long> rssKiB;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);

        const qsizetype before = watcher.items.size();
        QElapsedTimer clock;
        clock.start();
        app.start(executable, {});
        if (!QTest::qWaitFor([&] { return watcher.items.size() > before; }, 30000)) {
            std::fprintf(stderr, "run %d: no status item registered\n", run + 1);
            return 1;
        }
        startMs.push_back(clock.nsecsElapsed() / 1e6);
        QTest::qWait(2000); // at rest
        rssKiB.push_back(residentKiB(app.processId()));
        app.kill();
        app.waitForFinished(5000);
    }

    std::printf("start-up to tray registration: median %.0f ms (min %.0f, max %.0f) over %d runs\n",
                median(startMs), *std::min_element(startMs.begin(), startMs.end()),
                *std::max_element(startMs.begin(), startMs.end()), runs);
    std::printf("resident memory at rest: median %.1f MiB\n", median(rssKiB) / 1024.0);
    return 0;
}
