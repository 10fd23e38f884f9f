// The main() of every test binary: a QApplication on the offscreen platform
// (an X server where the test binary asks for one), a private runtime folder,
// and a clean slate after every test.

#include "core/App.h"
#include "platform/HttpEngine.h"

#include "support/CleanSlate.h"

#include <QApplication>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <algorithm>
#include <string_view>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef FENNROW_TEST_PLATFORM
    // Tests that need an X server get the one the test command started;
    // listing them needs none.
    const bool listing = std::any_of(argv, argv + argc, [](const char* arg) {
        return std::string_view(arg).starts_with("--gtest_list_tests");
    });
    if (!listing)
        qputenv("QT_QPA_PLATFORM", FENNROW_TEST_PLATFORM);
#endif
    // The tests' servers are on this machine: a proxy that the machine running
    // the tests is set up with must not come between; tests of the proxy set
    // their own.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    // FENNROW_TEST_SCREEN=<width>x<height>: one offscreen screen of that size.
    const QByteArray screen = qgetenv("FENNROW_TEST_SCREEN");
    if (!screen.isEmpty() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QList<QByteArray> size = screen.split('x');
        QFile config(runtimeDir.filePath(QStringLiteral("screens.json")));
        if (size.size() == 2 && config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" + size.at(0).trimmed()
                         + R"(, "height": )" + size.at(1).trimmed() + R"(, "logicalDpi": 96, "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
        }
    }

    ::testing::InitGoogleMock(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    App::instance();
    // HTTP sockets use the engine linked into the test, not the bundle's module.
    platform::useLinkedHttpEngine(&fennrow_make_http_engine,
                                  QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/PlugIns/" FENNROW_PROXY_LOOKUP_NAME));
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanSlate);
    return RUN_ALL_TESTS();
}
