// The least a Qt tray application does to start: an icon in the tray and a
// menu with Quit, nothing else. The start-up benchmark times it beside ours
// as the floor; it asks the tray what any stock Qt tray icon asks.

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QPixmap picture(22, 22);
    picture.fill(QColor(40, 120, 160));
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setContextMenu(&menu);
    tray.show();
    return app.exec();
}
