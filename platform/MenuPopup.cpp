/*
 * The menu process of a status menu. run takes the arguments that arguments() builds and reads the
 * whole dbusmenu layout from the serving application in one blocking GetLayout call. readEntry
 * turns the reply into an Entry tree and fill turns that tree into a QMenu, which pops up where
 * placeMenuOnScreen puts it. A chosen action's id goes back as an Event call, and the process
 * quits once that call ends, once the menu hides with nothing chosen, or once the service leaves
 * the bus. The geometry helpers convert a device-pixel point to logical coordinates, guess the
 * bar's edge and place the menu clear of the item.
 */
#include "platform/MenuPopup.h"

#include "platform/DBusMenu.h"
#include "platform/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::menupopup {

namespace {

// argv[1] of the menu process; isMenuProcess compares against it and arguments() puts it first.
constexpr char flag[] = "--status-menu";
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Reads one (ia{sv}av) entry and recurses into its children, each wrapped in a variant; a child
// variant that holds no structure is skipped. The begin/end calls must pair up in the signature's
// order, or the rest of the argument reads wrongly.
Entry readEntry(const QDBusArgument& argument)
{
    Entry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        const QVariant value = child.variant();
        if (value.canConvert<QDBusArgument>())
            entry.children << readEntry(value.value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// dbusmenu doubles a literal '_' (a single one marks an access key); Qt reads
// '&' as the marker.
QString menuText(const QString& label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label.at(i);
        if (c == QLatin1Char('_')) {
            if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_')) {
                text += c;
                ++i;
            }
            continue;
        }
        text += c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c);
    }
    return text;
}

// Both the catcher's object name and the name closeOnClicksElsewhere searches the menu's direct
// children for, so a second call adds no second catcher.
const QString backdropName = QStringLiteral("menu backdrop");

// A clear window of the X server over the whole desktop, just under an open
// menu. The X server of a Wayland compositor only hears of clicks on its own
// windows: a click on the desktop or on a Wayland window goes past the
// menu's pointer grab, and the menu would stay. Over this window every
// click is the X server's, so the grab sees it and closes the menu.
class ClickCatcher final : public QWidget {
public:
    // Parented to the menu, so it is destroyed with it. It bypasses the window manager, so the
    // geometry set on show is kept as given, and it never takes focus from the menu.
    explicit ClickCatcher(QMenu& menu)
        : QWidget(&menu, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                             | Qt::WindowDoesNotAcceptFocus)
        , menu_(menu)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setObjectName(backdropName);
        setWindowTitle(backdropName);
        QObject::connect(&menu, &QMenu::aboutToShow, this, [this] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                setGeometry(screen->virtualGeometry());
            show();
        });
        QObject::connect(&menu, &QMenu::aboutToHide, this, &QWidget::hide);
    }

protected:
    // Any press that lands on the backdrop, not on the menu above it, closes the menu without a
    // choice.
    void mousePressEvent(QMouseEvent*) override { menu_.close(); }

private:
    QMenu& menu_;
};

} // namespace

// Passed to GetLayout as the property names; fill reads these same keys.
QStringList readProperties()
{
    return {QStringLiteral("type"),
            QStringLiteral("visible"),
            QStringLiteral("label"),
            QStringLiteral("enabled"),
            QStringLiteral("children-display"),
            QStringLiteral("icon-data"),
            QString::fromLatin1(DBusMenu::plainIconData),
            QStringLiteral("toggle-type"),
            QStringLiteral("toggle-state")};
}

void closeOnClicksElsewhere(QMenu& menu)
{
    // Only Qt's xcb platform inside a Wayland session (WAYLAND_DISPLAY set) gets a catcher.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !menu.findChild<QWidget*>(backdropName, Qt::FindDirectChildrenOnly))
        new ClickCatcher(menu);
}

void fill(QMenu& menu, const Entry& parent, bool dark)
{
    // Styled at every level, since fill recurses into submenus.
    StyleStatusMenu(menu, dark);
    for (const Entry& entry : parent.children) {
        const QVariantMap& p = entry.properties;
        // An entry without "visible" is shown; in the same way, one without "enabled" is enabled.
        if (!p.value(QStringLiteral("visible"), true).toBool())
            continue;
        if (p.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            menu.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        const QString text = menuText(p.value(QStringLiteral("label")).toString());
        // A submenu is filled before its action gets the id, enabled state and icon below.
        if (p.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu")) {
            QMenu* submenu = menu.addMenu(text);
            fill(*submenu, entry, dark);
            action = submenu->menuAction();
        } else {
            action = menu.addAction(text);
        }
        // The id run sends back in the Event call when this action is triggered.
        action->setData(entry.id);
        action->setEnabled(p.value(QStringLiteral("enabled"), true).toBool());
        QPixmap icon;
        const QVariant plain = p.value(QString::fromLatin1(DBusMenu::plainIconData));
        // The plain picture wins when the entry has it; otherwise "icon-data". Both are read as
        // PNG, and data that does not load leaves the action without an icon.
        if (icon.loadFromData((plain.isValid() ? plain : p.value(QStringLiteral("icon-data"))).toByteArray(), "PNG"))
            action->setIcon(QIcon(icon));
        if (!p.value(QStringLiteral("toggle-type")).toString().isEmpty()) {
            action->setCheckable(true);
            // Only a toggle-state of 1 ticks the action; 0, -1 or a missing value leave it
            // unticked.
            action->setChecked(p.value(QStringLiteral("toggle-state")).toInt() == 1);
        }
    }
}

// Example: a screen at logical (1920,0), 1280x720, ratio 2 spans device x 1920..4479. The point
// (2920,100) maps to (1920,0) + (1000,100)/2 = (2420,50). A point under no screen uses the primary
// one; with no screen at all it comes back unchanged.
QPoint fromDevicePixels(QPoint devicePoint)
{
    QScreen* under = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        // A screen's top left corner is the same point in both coordinates.
        const QRect logical = screen->geometry();
        if (QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio()).contains(devicePoint)) {
            under = screen;
            break;
        }
    }
    if (!under)
        under = QGuiApplication::primaryScreen();
    if (!under)
        return devicePoint;
    const QPoint origin = under->geometry().topLeft();
    return origin + (QPointF(devicePoint - origin) / under->devicePixelRatio()).toPoint();
}

// Example on 1920x1080: a centre at (1900,10) gives across=10 ≤ 24, so Top. A centre at (1900,500)
// gives across=500 > min(1900,19), so Right. Ties go to Top and Left.
Edge nearestEdge(QRect item, QRect screen)
{
    const QPoint c = item.center();
    const int top = c.y() - screen.top(), bottom = screen.bottom() - c.y();
    const int left = c.x() - screen.left(), right = screen.right() - c.x();
    // In a corner both edges are near: bars across the screen are the usual.
    const int across = std::min(top, bottom);
    if (across <= barReach || across <= std::min(left, right))
        return top <= bottom ? Edge::Top : Edge::Bottom;
    return left <= right ? Edge::Left : Edge::Right;
}

// A strip one pixel wide (or tall) from the screen edge to barReach past the point. Top at
// (500,10) gives x=500, y from 0 to 34.
QRect itemAround(QPoint point, QRect screen, Edge edge)
{
    switch (edge) {
    case Edge::Top:
        return QRect(QPoint(point.x(), screen.top()), QPoint(point.x(), point.y() + barReach));
    case Edge::Bottom:
        return QRect(QPoint(point.x(), point.y() - barReach), QPoint(point.x(), screen.bottom()));
    case Edge::Left:
        return QRect(QPoint(screen.left(), point.y()), QPoint(point.x() + barReach, point.y()));
    case Edge::Right:
        break;
    }
    return QRect(QPoint(point.x() - barReach, point.y()), QPoint(screen.right(), point.y()));
}

// The fit lambdas clamp the far edge to the area; a menu larger than the area starts at its near
// edge, because max wins. Example: Top, item x=500 y 0..34, a 200x300 menu and area y from 30 give
// away=(500,35), which fits.
QPoint placeMenu(QRect item, QSize size, QRect area, Edge edge)
{
    const int w = size.width(), h = size.height();
    // A coordinate that keeps the menu inside `area` along one axis.
    const auto fitX = [&](int x) { return std::max(area.left(), std::min(x, area.right() + 1 - w)); };
    const auto fitY = [&](int y) { return std::max(area.top(), std::min(y, area.bottom() + 1 - h)); };
    const auto fits = [&](QPoint at) { return area.contains(QRect(at, size)) && !QRect(at, size).intersects(item); };

    QPoint away;
    switch (edge) {
    case Edge::Top:
        away = {fitX(item.left()), std::max(item.bottom() + 1, area.top())};
        break;
    case Edge::Bottom:
        away = {fitX(item.left()), std::min(item.top(), area.bottom() + 1) - h};
        break;
    case Edge::Left:
        away = {std::max(item.right() + 1, area.left()), fitY(item.top())};
        break;
    case Edge::Right:
        away = {std::min(item.left(), area.right() + 1) - w, fitY(item.top())};
        break;
    }
    if (fits(away))
        return away;
    // Along the bar: after the item, else before it.
    const bool horizontal = edge == Edge::Top || edge == Edge::Bottom;
    // For a horizontal bar, the menu goes just right of the item, else just left of it, keeping
    // away's clamped y. A vertical bar does the same below or above the item.
    const QPoint after =
        horizontal ? QPoint(item.right() + 1, fitY(away.y())) : QPoint(fitX(away.x()), item.bottom() + 1);
    if (fits(after))
        return after;
    const QPoint before = horizontal ? QPoint(item.left() - w, fitY(away.y())) : QPoint(fitX(away.x()), item.top() - h);
    if (fits(before))
        return before;
    // Nothing fits: the menu is clamped into the area even if it then covers the item.
    return {fitX(away.x()), fitY(away.y())};
}

// The edge is judged against the whole screen, where bars stand, while the menu is kept inside the
// available geometry.
QPoint placeMenuOnScreen(QRect item, QSize size, bool fromPoint)
{
    QScreen* screen = QGuiApplication::screenAt(item.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return item.topLeft();
    const QRect whole = screen->geometry();
    const Edge edge = nearestEdge(item, whole);
    return placeMenu(fromPoint ? itemAround(item.topLeft(), whole, edge) : item, size, screen->availableGeometry(),
                     edge);
}

// The order matches what run reads from arguments 2 to 6; with the program name that makes the 7
// that isMenuProcess checks.
QStringList arguments(const QString& service, const QString& path, QPoint devicePoint, bool dark)
{
    return {QString::fromLatin1(flag), service, path, QString::number(devicePoint.x()),
            QString::number(devicePoint.y()), dark ? QStringLiteral("dark") : QStringLiteral("light")};
}

bool isMenuProcess(int argc, char* argv[])
{
    return argc == 7 && std::strcmp(argv[1], flag) == 0;
}

int run(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Hiding the menu must not end the process before the Event call has its answer.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    const QString service = args.value(2);
    const QString path = args.value(3);
    const QPoint devicePoint(args.value(4).toInt(), args.value(5).toInt());
    const bool dark = args.value(6) == QLatin1String("dark");

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, menuInterface, QStringLiteral("GetLayout"));
    // Parent id 0 is the root and depth -1 reads every level. The layout is the reply's second
    // argument.
    read << 0 << -1 << readProperties();
    // Waits up to 5000 ms. On any failure nothing is shown and the process exits with 1.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2
        || !reply.arguments().at(1).canConvert<QDBusArgument>()) {
        std::fprintf(stderr, "The status menu could not be read: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    // The menu goes with the application that it belongs to.
    QDBusServiceWatcher owner(service, bus, QDBusServiceWatcher::WatchForUnregistration);
    // If the application leaves the bus, no choice can reach it, so the process quits.
    QObject::connect(&owner, &QDBusServiceWatcher::serviceUnregistered, &application, &QCoreApplication::quit);
    QMenu menu;
    menu.setToolTipsVisible(true);
    fill(menu, readEntry(reply.arguments().at(1).value<QDBusArgument>()), dark);

    // A chosen entry goes back as a host's click; the process ends once the
    // application has it, or once the menu closed with nothing chosen.
    bool chosen = false;
    // A triggered action sends Event(id, "clicked", empty string, timestamp 0). The process quits
    // when that call finishes, whether it succeeds, fails or times out after 5000 ms.
    QObject::connect(&menu, &QMenu::triggered, &application, [&](QAction* action) {
        chosen = true;
        QDBusMessage click = QDBusMessage::createMethodCall(service, path, menuInterface, QStringLiteral("Event"));
        click << action->data().toInt() << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString()))
              << 0u;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(click, 5000), &application);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &application, &QCoreApplication::quit);
    });
    QObject::connect(&menu, &QMenu::aboutToHide, &application, [&] {
        // The choice, if any, is made right after the menu hides.
        QTimer::singleShot(0, &application, [&] {
            if (!chosen)
                QCoreApplication::quit();
        });
    });
    closeOnClicksElsewhere(menu);
    // A null device point opens the menu at the pointer. Otherwise the point becomes a 1x1 item
    // that placeMenuOnScreen widens with itemAround, sized by the already-filled menu's sizeHint.
    menu.popup(devicePoint.isNull()
                   ? QCursor::pos()
                   : placeMenuOnScreen(QRect(fromDevicePixels(devicePoint), QSize(1, 1)), menu.sizeHint(), true));
    // Returns once one of the quit paths above has run.
    return QApplication::exec();
}

} // namespace platform::menupopup
