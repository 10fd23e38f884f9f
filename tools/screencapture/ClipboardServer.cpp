#include "ClipboardServer.h"

#include "PngEncoder.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace capturetool {

namespace {

bool writeFully(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The window that owns the clipboard now, or none.
xcb_window_t clipboardOwner(xcb_connection_t* connection, xcb_atom_t clipboard)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

xcb_atom_t clipboardAtom(xcb_connection_t* connection)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool handToClipboard(const QImage& image, QString* error)
{
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        *error = QStringLiteral("cannot encode the capture for the clipboard");
        return false;
    }
    int input[2];
    int ready[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot start the clipboard keeper");
        return false;
    }
    // Prepared before fork(): the child may only make async-signal-safe calls.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    self[length > 0 ? length : 0] = '\0';
    char* const argv[] = {self, const_cast<char*>(kServeClipboardArgument), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        setsid(); // the keeper outlives us and our caller's terminal
        const int null = open("/dev/null", O_RDWR);
        dup2(input[0], 0);
        dup2(ready[1], 1);
        dup2(null, 2);
        execv(self, argv);
        _exit(127);
    }
    close(input[0]);
    close(ready[1]);
    if (child < 0) {
        close(input[1]);
        close(ready[0]);
        *error = QStringLiteral("cannot start the clipboard keeper");
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    const bool sent = writeFully(input[1], png.constData(), png.size());
    close(input[1]);

    char answer = 0;
    pollfd wait{ready[0], POLLIN, 0};
    const bool owned = sent && poll(&wait, 1, 15000) == 1 && read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
    if (!owned) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        *error = QStringLiteral("cannot take the clipboard");
        return false;
    }
    return true;
}

int serveClipboard(int argc, char** argv)
{
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    const QImage image = QImage::fromData(input.readAll(), "PNG");
    input.close();
    if (image.isNull())
        return 1;

    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return 1;
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    // The toolkit ignores a loss of the clipboard whose server time is not
    // later than its own claim, and then keeps serving for nobody; so the
    // keeper also asks the server who owns the clipboard and ends as soon as
    // it is anyone else.
    QTimer ownerCheck;
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        const xcb_atom_t atom = clipboardAtom(connection);
        const xcb_window_t ours = clipboardOwner(connection, atom);
        QObject::connect(&ownerCheck, &QTimer::timeout, &app, [connection, atom, ours] {
            if (xcb_connection_has_error(connection) || clipboardOwner(connection, atom) != ours)
                QCoreApplication::quit();
        });
        ownerCheck.start(250);
    }
    if (::write(1, "1", 1) != 1)
        return 1;
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    return app.exec();
}

} // namespace capturetool
