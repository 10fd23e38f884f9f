#include "ClipboardKeeper.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace capturetool {

namespace {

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
