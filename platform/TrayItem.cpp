#include "platform/TrayItem.h"

#include "platform/DBusMenu.h"
#include "platform/MenuPopup.h"
#include "platform/Runtime.h"
#include "platform/StatusItem.h"
#include "platform/SystemServices.h"
#include "platform/TrayImages.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef FENNROW_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// (iiay): one size of an icon, ARGB32 in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using IconPixmaps = QList<IconPixmap>;

// (sa(iiay)ss): icon name, icon, title, text.
struct ToolTip {
    QString iconName;
    IconPixmaps icon;
    QString title;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.icon << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.icon >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

IconPixmap toIconPixmap(const QImage& argb32)
{
    IconPixmap pixmap{argb32.width(), argb32.height(), {}};
    pixmap.bytes.resize(argb32.width() * argb32.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
    for (int y = 0; y < argb32.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb32.constScanLine(y));
        for (int x = 0; x < argb32.width(); ++x)
            *out++ = qToBigEndian<quint32>(row[x]);
    }
    return pixmap;
}

// A value read through the settings portal comes wrapped in one variant or,
// from older portals, two.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QColor paletteInk()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

platform::TrayItem* theTray = nullptr;

} // namespace

namespace platform {

// The org.kde.StatusNotifierItem object on the bus.
class StatusNotifierObject : public QDBusVirtualObject {
public:
    explicit StatusNotifierObject(TrayItem& tray) : QDBusVirtualObject(&tray), tray_(tray) {}

    IconPixmaps icon;

    QVariantMap properties() const
    {
        const QString title = tray_.toolTip().isEmpty() ? QGuiApplication::applicationDisplayName() : tray_.toolTip();
        QString id = QGuiApplication::desktopFileName();
        if (id.isEmpty())
            id = QCoreApplication::applicationName();
        return {
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), id},
            {QStringLiteral("Title"), title},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(icon)},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(IconPixmaps())},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(IconPixmaps())},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip{QString(), {}, tray_.toolTip(), QString()})},
            // A click opens the menu; hosts that draw the menu themselves do so.
            {QStringLiteral("ItemIsMenu"), true},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(menuPath))},
            {QStringLiteral("IconThemePath"), QString()},
        };
    }

    void emitSignal(const char* name, const QList<QVariant>& args = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(itemPath, itemInterface, QString::fromLatin1(name));
        signal.setArguments(args);
        QDBusConnection::sessionBus().send(signal);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusConnection bus(connection);
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        auto reply = [&](const QList<QVariant>& values) {
            if (message.isReplyRequired())
                bus.send(message.createReply(values));
            return true;
        };
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QVariantMap all = properties();
            if (member == QLatin1String("GetAll"))
                return reply({all});
            if (member == QLatin1String("Get") && args.size() == 2) {
                const QString name = args.at(1).toString();
                if (!all.contains(name)) {
                    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name));
                    return true;
                }
                return reply({QVariant::fromValue(QDBusVariant(all.value(name)))});
            }
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), member));
            return true;
        }
        if (!message.interface().isEmpty() && message.interface() != itemInterface)
            return false;
        const QPoint at = args.size() >= 2 ? QPoint(args.at(0).toInt(), args.at(1).toInt()) : QPoint();
        // Answer first: the menu then runs its own event loop.
        if (member == QLatin1String("Activate")) {
            reply({});
            QTimer::singleShot(0, &tray_, [this, at] { tray_.activate(at); });
            return true;
        }
        if (member == QLatin1String("ContextMenu")) {
            reply({});
            QTimer::singleShot(0, &tray_, [this, at] { tray_.contextMenu(at); });
            return true;
        }
        if (member == QLatin1String("SecondaryActivate")) {
            reply({});
            QTimer::singleShot(0, &tray_, [this] { tray_.secondaryActivate(); });
            return true;
        }
        if (member == QLatin1String("Scroll") || member == QLatin1String("ProvideXdgActivationToken"))
            return reply({});
        return false;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
            "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
            "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
            "</interface>");
    }

private:
    TrayItem& tray_;
};

TrayItem& TrayItem::instance()
{
    if (!theTray)
        theTray = new TrayItem();
    return *theTray;
}

TrayItem* TrayItem::existing()
{
    return theTray;
}

void TrayItem::close()
{
    delete theTray;
    // Menus and actions given up during the last event, or just now, were
    // only marked for deletion; no event loop runs any more to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TrayItem::TrayItem() : QObject(QCoreApplication::instance())
{
    static const bool registered = [] {
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmaps>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    (void)registered;

    busName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    object_ = new StatusNotifierObject(*this);
    menu_ = new DBusMenu(this);
    menu_->onChosen = [this](const std::shared_ptr<NSMenuItemMBS>& item) {
        // A click meant for a menu that has been replaced since the host read
        // it (two quick clicks) reaches nothing.
        if (!owner_ || owner_->menu() != menu_->menu())
            return;
        platform::dispatchUserEvent([item] { item->Event_Action(); });
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The objects are on the bus before the item is announced.
        busReady_ = bus.registerVirtualObject(itemPath, object_) && menu_->exportOn(bus, menuPath);
        watcher_ = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayItem::onWatcherOwnerChanged);
        watcherPresent_ = busReady_ && bus.interface()->isServiceRegistered(watcherService);

        if (!bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QDBusMessage))))
            std::fputs("cannot follow the desktop's appearance setting\n", stderr);
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                           QStringLiteral("Read"));
        read << appearanceGroup << colorSchemeKey;
        // The first menu is built right after this: a portal that runs
        // already answers it in time, so its pictures are made for the
        // desktop's shade. One that must be started first is asked without
        // waiting; its answer counts from the next build.
        QDBusMessage quick = read;
        quick.setAutoStartService(false);
        const QDBusMessage answer = bus.call(quick, QDBus::Block, 250);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            colorScheme_ = unwrap(answer.arguments().first()).toInt();
        if (answer.type() != QDBusMessage::ReplyMessage) {
            auto* call = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
            connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return;
                colorScheme_ = unwrap(reply.arguments().first()).toInt();
                schedule();
            });
        }
    }

#ifdef FENNROW_HAVE_XCB
    // Only Qt's X platform has an X connection of its own to ask.
    auto* x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        int screen = 0;
        if (const char* display = std::getenv("DISPLAY")) {
            if (const char* dot = std::strrchr(display, '.'); dot && std::strchr(display, ':') < dot)
                screen = std::atoi(dot + 1);
        }
        auto intern = [connection](const QByteArray& name) -> std::uint32_t {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
            const std::uint32_t atom = reply ? reply->atom : 0;
            std::free(reply);
            return atom;
        };
        xconnection_ = reinterpret_cast<std::uintptr_t>(connection);
        selectionAtom_ = intern("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        colorsAtom_ = intern("_NET_SYSTEM_TRAY_COLORS");
        poll_ = new QTimer(this);
        poll_->setInterval(500);
        connect(poll_, &QTimer::timeout, this, &TrayItem::pollXEmbed);
        pollXEmbed();
    }
#endif
    updateHost();
}

TrayItem::~TrayItem()
{
    theTray = nullptr;
    // An open menu goes with the application (it may be sending the choice
    // that ended it).
    if (popup_ && popup_->state() != QProcess::NotRunning) {
        popup_->kill();
        popup_->waitForFinished(1000);
    }
}

bool TrayItem::show(NSStatusItemMBS* item)
{
    owner_ = item;
    if (host_ == Host::None)
        tellNoTray();
    schedule();
    return host_ != Host::None;
}

void TrayItem::release(NSStatusItemMBS* item)
{
    if (owner_ != item)
        return;
    owner_ = nullptr;
    schedule();
}

void TrayItem::changed(const NSStatusItemMBS* item)
{
    if (item == owner_)
        schedule();
}

void TrayItem::entriesChanged()
{
    entriesDirty_ = true;
    schedule();
}

void TrayItem::schedule()
{
    // Changes come in bursts (a rebuild sets a dozen fields): the desktop
    // hears once, after the handler that made them.
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &TrayItem::sync, Qt::QueuedConnection);
}

QString TrayItem::toolTip() const
{
    return owner_ ? owner_->ToolTip() : QString();
}

QColor TrayItem::panelInk() const
{
    // The X tray's colours describe the panel, also when the panel takes the
    // item through the status-notifier protocol (a panel often offers both).
    if (trayInk_.isValid())
        return trayInk_;
    if (host_ == Host::XEmbed && backgroundInk_.isValid())
        return backgroundInk_;
    if (colorScheme_ == 1 || colorScheme_ == 2)
        return trayimages::inkFor(colorScheme_ == 1);
    return paletteInk();
}

void TrayItem::sampleBackground()
{
    // An X tray that does not say its colours: look at the panel around the
    // docked icon (its corners, which the picture leaves clear).
    if (host_ != Host::XEmbed || trayInk_.isValid() || backgroundInk_.isValid() || !xembed_ || !xembed_->isVisible())
        return;
    const QRect area = xembed_->geometry();
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || area.width() < 4 || area.height() < 4)
        return; // not docked yet
    const QRect local = area.translated(-screen->geometry().topLeft());
    const QImage shot = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (shot.width() < 2 || shot.height() < 2)
        return;
    double lightness = 0;
    int count = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                QPoint(shot.width() - 1, shot.height() - 1)}) {
        lightness += shot.pixelColor(corner).lightnessF();
        ++count;
    }
    backgroundInk_ = trayimages::inkFor(lightness / count < 0.5);
    schedule();
}

bool TrayItem::panelInkKnown() const
{
    return trayInk_.isValid() || (host_ == Host::XEmbed && backgroundInk_.isValid()) || colorScheme_ == 1
        || colorScheme_ == 2;
}

bool TrayItem::menuIsDark() const
{
    // A status-notifier host draws the menu in its own theme; a menu of ours
    // is drawn in the application's appearance.
    if (host_ == Host::StatusNotifier) {
        if (trayInk_.isValid())
            return trayInk_.lightnessF() >= 0.5;
        if (colorScheme_ == 1 || colorScheme_ == 2)
            return colorScheme_ == 1;
    }
    return IsDarkMode();
}

QColor TrayItem::hostMenuInk(bool dark) const
{
    // The panel's own foreground where it has the shade the menu is shown in.
    if (trayInk_.isValid() && (trayInk_.lightnessF() >= 0.5) == dark)
        return trayInk_;
    return trayimages::inkFor(dark);
}

void TrayItem::sync()
{
    pending_ = false;
    if (!owner_) {
        withdraw();
        return;
    }
    const std::shared_ptr<NSMenuMBS> menu = owner_->menu();
    // The menu's one-ink pictures take the shade the host shows the menu in
    // now; its named pictures were chosen by the same answer when it was
    // built, and follow a later change with the next build.
    const QColor menuInk = hostMenuInk(menuIsDark());
    if (entriesDirty_ || menu != menu_->menu() || menuInk != menu_->ink()) {
        entriesDirty_ = false;
        menu_->show(menu, menuInk);
    }

    const std::shared_ptr<NSImageMBS> image = owner_->image();
    const QImage picture = image && image->picture() ? *image->picture() : QImage();
    const QColor ink = panelInk();
    // Where nothing says the panel's shade, the icon carries an outline of the
    // other shade, so it shows on a panel of any colour.
    const bool rim = !panelInkKnown();
    const bool hasPicture = image != nullptr;
    if (picture.cacheKey() != pictureKey_ || ink.rgba() != pictureInk_ || rim != pictureRim_
        || (hasPicture && object_->icon.isEmpty())) {
        pictureKey_ = picture.cacheKey();
        pictureInk_ = ink.rgba();
        pictureRim_ = rim;
        picture_ = picture;
        QImage source = picture;
        if (source.isNull() && hasPicture) {
            // A picture that cannot be loaded still leaves the menu reachable.
            source = QImage(16, 16, QImage::Format_ARGB32);
            source.fill(Qt::transparent);
        }
        object_->icon.clear();
        const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
        for (const QImage& sized : trayimages::trayPictures(source, ink, rim, ratio))
            object_->icon << toIconPixmap(sized);
        if (announced_)
            object_->emitSignal("NewIcon");
        if (xembed_) {
            QIcon icon;
            for (const QImage& sized : trayimages::trayPictures(source, ink, rim, 1.0))
                icon.addPixmap(QPixmap::fromImage(sized));
            xembed_->setIcon(icon);
        }
    }
    if (toolTip() != toolTip_) {
        toolTip_ = toolTip();
        if (announced_) {
            object_->emitSignal("NewToolTip");
            object_->emitSignal("NewTitle");
        }
        if (xembed_)
            xembed_->setToolTip(toolTip_);
    }

    if (!hasPicture)
        return; // shown once it has a picture
    if (host_ == Host::StatusNotifier && !announced_)
        announce();
    if (host_ == Host::XEmbed && xembed_ && !xembed_->isVisible())
        xembed_->show();
}

void TrayItem::withdraw()
{
    menu_->show(nullptr, menu_->ink());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (nameOwned_) {
        // The host drops an item whose name leaves the bus.
        bus.unregisterService(busName_);
        nameOwned_ = false;
    }
    announced_ = false;
    if (xembed_)
        xembed_->hide();
}

void TrayItem::announce()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!nameOwned_)
        nameOwned_ = bus.registerService(busName_);
    announced_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << busName_;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        if (!pending->isError())
            return;
        std::fprintf(stderr, "The tray did not take the status item: %s\n",
                     qPrintable(pending->error().message()));
        // Try the X tray, or wait for the next host.
        watcherPresent_ = false;
        announced_ = false;
        updateHost();
    });
}

void TrayItem::onWatcherOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    // A new watcher knows nothing of the items of the one before.
    announced_ = false;
    watcherPresent_ = busReady_ && !newOwner.isEmpty();
    updateHost();
    schedule();
}

void TrayItem::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 3 || args.at(0).toString() != appearanceGroup || args.at(1).toString() != colorSchemeKey)
        return;
    colorScheme_ = unwrap(args.at(2)).toInt();
    schedule();
}

void TrayItem::updateHost()
{
    const Host host = watcherPresent_ ? Host::StatusNotifier : xembedOwner_ ? Host::XEmbed : Host::None;
    // The X tray is watched also while a status-notifier host shows the
    // item: for its colours, and to be there when that host goes.
    if (poll_ && !poll_->isActive())
        poll_->start();
    if (host == host_)
        return;
    if (host_ == Host::XEmbed && xembed_)
        xembed_->hide();
    host_ = host;
    if (host_ == Host::None) {
        if (owner_)
            tellNoTray();
        return;
    }
    toldNoTray_ = false;
    if (host_ == Host::XEmbed && !xembed_) {
        // Made only once an X tray is there and no status-notifier host is:
        // Qt settles on one tray protocol per process when the first icon is made.
        xembed_ = new QSystemTrayIcon(this);
        connect(xembed_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                activate(QPoint()); // at the pointer
                break;
            case QSystemTrayIcon::Context:
                contextMenu(QPoint());
                break;
            case QSystemTrayIcon::DoubleClick:
                if (NSStatusItemMBS* item = owner_)
                    platform::dispatchUserEvent([item] { item->Event_DoubleAction(); });
                break;
            default:
                break;
            }
        });
        pictureKey_ = 0; // the new icon takes the picture on the next sync
        toolTip_.clear();
    }
    schedule();
}

void TrayItem::tellNoTray()
{
    if (toldNoTray_)
        return;
    toldNoTray_ = true;
    std::fputs("No system tray is available on this desktop: the status menu cannot be shown.\n", stderr);
}

void TrayItem::pollXEmbed()
{
#ifdef FENNROW_HAVE_XCB
    auto* connection = reinterpret_cast<xcb_connection_t*>(xconnection_);
    if (!connection || !selectionAtom_)
        return;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selectionAtom_), nullptr);
    const std::uint32_t owner = reply ? reply->owner : 0;
    std::free(reply);

    QColor ink;
    if (owner && colorsAtom_) {
        xcb_get_property_reply_t* colors = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, owner, colorsAtom_, XCB_ATOM_CARDINAL, 0, 12), nullptr);
        if (colors && colors->format == 32 && colors->value_len >= 3) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(colors));
            ink = QColor::fromRgb(values[0] >> 8, values[1] >> 8, values[2] >> 8);
        }
        std::free(colors);
    }
    if (ink != trayInk_) {
        trayInk_ = ink;
        schedule();
    }
    if (owner == xembedOwner_) {
        sampleBackground();
        return;
    }
    backgroundInk_ = QColor();
    const bool moved = xembedOwner_ && owner && host_ == Host::XEmbed;
    xembedOwner_ = owner;
    if (moved && xembed_) {
        // A restarted tray: dock again.
        xembed_->hide();
        schedule();
    }
    updateHost();
#endif
}

void TrayItem::activate(QPoint at)
{
    if (NSStatusItemMBS* item = owner_)
        platform::dispatchUserEvent([item] { item->Event_Action(); });
    popUpMenu(at);
}

void TrayItem::contextMenu(QPoint at)
{
    popUpMenu(at);
}

void TrayItem::secondaryActivate()
{
}

void TrayItem::popUpMenu(QPoint at)
{
    if (!owner_ || !owner_->menu())
        return;
    // On Wayland the menu opens through the X server the compositor offers,
    // the one route to a point of the desktop (see MenuPopup.h).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && busReady_
        && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (popup_ && popup_->state() != QProcess::NotRunning) {
            // A click on the item again closes the menu.
            popup_->terminate();
            return;
        }
        if (!popup_) {
            popup_ = new QProcess(this);
            popup_->setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            popup_->setProcessEnvironment(environment);
            connect(popup_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    std::fprintf(stderr, "The status menu could not be opened: %s\n",
                                 qPrintable(popup_->errorString()));
            });
        }
        popup_->start(QCoreApplication::applicationFilePath(),
                      menupopup::arguments(QDBusConnection::sessionBus().baseService(), menuPath, at,
                                           menuIsDark()));
        return;
    }
    QMenu* menu = owner_->menu()->qtMenu();
    if (!menu)
        return;
    if (menu->isVisible()) {
        // The host saw a click on the item past the open menu (a Wayland bar
        // under a menu of the X server's): a click on the item closes it.
        menu->hide();
        return;
    }
    // A status-notifier host says a point of the item, in device pixels; an
    // X tray's icon is a window of ours, whose rectangle is known.
    QRect item(at.isNull() ? QCursor::pos() : menupopup::fromDevicePixels(at), QSize(1, 1));
    bool fromPoint = true;
    if (at.isNull() && host_ == Host::XEmbed && xembed_ && xembed_->geometry().isValid()) {
        item = xembed_->geometry();
        fromPoint = false;
    }
    menupopup::closeOnClicksElsewhere(*menu);
    menu->popup(menupopup::placeMenuOnScreen(item, menu->sizeHint(), fromPoint));
}

} // namespace platform
