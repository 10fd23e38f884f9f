/*
 * Serves a status menu over D-Bus as a virtual object that speaks the dbusmenu interface. show()
 * flattens the given menu tree into nodes_, a vector of Node, and index_ maps each entry id to its
 * position there; the root always has id 0. Each rebuild bumps revision_ and emits LayoutUpdated.
 * handleMessage() answers the read-only Properties calls and the dbusmenu methods from nodes_
 * through layout() and properties(). Clicks go through choose(), which queues onChosen on the
 * event loop so the reply goes out first.
 */
#include "platform/DBusMenu.h"

#include "platform/StatusItem.h"
#include "platform/TrayImages.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Used both to accept incoming calls and as the interface of the LayoutUpdated signal.
constexpr char menuInterface[] = "com.canonical.dbusmenu";

// (ia{sv}av): an entry, its properties and its children.
struct LayoutItem {
    int id = 0;
    QVariantMap properties;
    // Each child is itself a LayoutItem wrapped in a variant, which is what gives the layout its
    // av part; layout() nests them to the depth asked for.
    QList<QDBusVariant> children;
};

// (ia{sv}): an entry's properties.
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};

// (isvu): one event of a group.
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace

// Lets QVariant hold these structs, which qDBusRegisterMetaType and QVariant::fromValue below
// require.
Q_DECLARE_METATYPE(LayoutItem)
Q_DECLARE_METATYPE(ItemProperties)
Q_DECLARE_METATYPE(MenuEvent)

namespace {

// D-Bus structures are positional: the field order in each writer and reader must match the
// signature noted above its struct, and each pair must stay symmetric.
QDBusArgument& operator<<(QDBusArgument& argument, const LayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties << item.children;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties >> item.children;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ItemProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // A function-local static is initialised once, so constructing several DBusMenu objects
    // registers the types only on the first.
    static const bool registered = [] {
        // Needed because LayoutItem children marshal as an array of variants.
        qDBusRegisterMetaType<QList<QDBusVariant>>();
        qDBusRegisterMetaType<LayoutItem>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<QList<ItemProperties>>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<QList<MenuEvent>>();
        return true;
    }();
    (void)registered;
}

// dbusmenu marks an access key with '_'; our titles are plain text.
QString label(const QString& title)
{
    // Doubling keeps every underscore literal, for example "Save_As" becomes "Save__As", which
    // hosts show as "Save_As" with no access key.
    QString text = title;
    return text.replace(QLatin1Char('_'), QStringLiteral("__"));
}

template <typename T>
T argumentAs(const QVariant& value)
{
    // Compound arguments such as ai or a(isvu) arrive as an unmarshalled QDBusArgument inside the
    // variant; qdbus_cast demarshals them through the registered operators, while plain values
    // convert directly.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

// Error name returned when an id is not in the current layout, for example one from an earlier
// revision.
const QString unknownId = QStringLiteral("com.canonical.dbusmenu.Error.UnknownId");

// Hosts draw menu pictures at the screen's density: a picture of that many
// times its size stays sharp there.
int screenScale()
{
    // A ratio of 1.5 rounds to 2 and 1.25 to 1; the max keeps a ratio below 0.5 at 1, and no
    // screen also gives 1.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max(1, int(std::lround(screen->devicePixelRatio()))) : 1;
}

} // namespace

namespace platform {

// Starts with only the root so GetLayout on id 0 can answer before the first show(); registering
// the types here guarantees it precedes any message.
DBusMenu::DBusMenu(QObject* parent) : QDBusVirtualObject(parent)
{
    registerTypes();
    nodes_.push_back(Node{0, {}, {}});
    index_.insert(0, 0);
}

// path_ is set only by a successful exportOn, so an object that was never exported unregisters
// nothing.
DBusMenu::~DBusMenu()
{
    if (!path_.isEmpty())
        bus_.unregisterObject(path_);
}

// On failure bus_ is kept but path_ stays empty, so announce() and the destructor do nothing.
bool DBusMenu::exportOn(const QDBusConnection& bus, const QString& path)
{
    bus_ = bus;
    if (!bus_.registerVirtualObject(path, this))
        return false;
    path_ = path;
    return true;
}

// nextId_ is not reset, so the new layout continues numbering after the old one: if the first
// show() gave ids 1 to 3, the next starts at 4, and an id from the earlier layout finds no node. A
// null menu leaves only the root, an empty menu. The revision is bumped before announce() so the
// signal carries the new number.
void DBusMenu::show(std::shared_ptr<NSMenuMBS> menu, const QColor& ink)
{
    menu_ = std::move(menu);
    ink_ = ink;
    // The root is pushed first again so it stays at position 0 with id 0.
    nodes_.clear();
    index_.clear();
    nodes_.push_back(Node{0, {}, {}});
    index_.insert(0, 0);
    if (menu_)
        addNodes(nodes_.front(), *menu_);
    ++revision_;
    announce();
}

// Walks depth first: each entry is pushed, then its submenu is added before its next sibling, so
// nodes_ ends up in preorder and each parent's children list holds the ids in menu order.
void DBusMenu::addNodes(Node& parent, const NSMenuMBS& menu)
{
    // `parent` may move as nodes are added: keep its index, not the reference.
    const std::size_t parentIndex = index_.value(parent.id);
    for (const std::shared_ptr<NSMenuItemMBS>& item : menu.items()) {
        // Ids rise by one per entry across all layouts.
        const int id = nextId_++;
        if (nextId_ <= 0)
            nextId_ = 1; // after two thousand million entries, ids start over
        index_.insert(id, nodes_.size());
        nodes_.push_back(Node{id, item, {}});
        nodes_[parentIndex].children.push_back(id);
        // A separator is never descended, so any submenu it holds gets no nodes.
        if (item->submenu() && !item->isSeparatorItem())
            addNodes(nodes_.back(), *item->submenu());
    }
}

// The pointer is into nodes_ and holds only until the next show() rebuilds it.
const DBusMenu::Node* DBusMenu::node(int id) const
{
    const auto it = index_.constFind(id);
    return it == index_.cend() ? nullptr : &nodes_[*it];
}

// Nothing is sent before a successful export; the parent argument 0 tells hosts the tree changed
// from the root down.
void DBusMenu::announce()
{
    if (path_.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, QString::fromLatin1(menuInterface), QStringLiteral("LayoutUpdated"));
    // revision_ is unsigned and 0 is int, so the body marshals as (ui), the LayoutUpdated
    // signature.
    signal << revision_ << 0;
    bus_.send(signal);
}

// Builds the entry's whole map, then keeps only the keys in `names`; an empty `names` keeps them
// all.
QVariantMap DBusMenu::properties(const Node& node, const QStringList& names) const
{
    QVariantMap map;
    const std::shared_ptr<NSMenuItemMBS>& item = node.item;
    // The root carries only children-display, marking it as holding a submenu.
    if (node.id == 0) {
        map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (!item) {
        map.insert(QStringLiteral("visible"), false);
    } else if (item->isSeparatorItem()) {
        map.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        map.insert(QStringLiteral("label"), label(item->title()));
        // "enabled" is sent only when false; a true value is left out of the map.
        if (!item->Enabled())
            map.insert(QStringLiteral("enabled"), false);
        // Only a marked entry is a check item, so hosts draw no empty box beside the others.
        if (item->state() != 0) {
            // Any non-zero state is shown as checked: toggle-state is always 1 here.
            map.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
            map.insert(QStringLiteral("toggle-state"), 1);
        }
        // The picture is drawn at screenScale(), so on a screen with ratio 2 the PNG is made at
        // twice the size.
        if (const auto image = item->image(); image && image->picture() && !image->picture()->isNull()) {
            // A host draws the menu in its own theme and does not say its
            // shade: its pictures carry a rim that shows on either. The menu
            // process draws the menu in a shade it knows, and asks for the
            // plain picture by name (hosts log each property they do not know).
            const QByteArray shown = trayimages::hostMenuPng(*image->picture(), ink_, screenScale());
            map.insert(QStringLiteral("icon-data"), shown);
            // The plain picture is made only for a reader that names the vendor key and only when
            // it differs from "icon-data"; a request for all properties, with empty names, never
            // gets it.
            if (names.contains(QLatin1String(plainIconData))) {
                if (const QByteArray plain = trayimages::png(*image->picture(), ink_); plain != shown)
                    map.insert(QString::fromLatin1(plainIconData), plain);
            }
        }
        if (item->submenu())
            map.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // Erase returns the following iterator, so the loop advances in both branches; names ["label"]
    // on a disabled entry returns only its label.
    if (!names.isEmpty()) {
        for (auto it = map.begin(); it != map.end();)
            it = names.contains(it.key()) ? std::next(it) : map.erase(it);
    }
    return map;
}

// depth -1 descends without limit, 0 returns the node with an empty children list, and n descends
// n levels: depth 1 gives the node and its direct children, each with no children of its own.
// Child ids with no node are skipped, and each child is wrapped in a QDBusVariant to form the av.
QVariant DBusMenu::layout(const Node& node, int depth, const QStringList& names) const
{
    LayoutItem item;
    item.id = node.id;
    item.properties = properties(node, names);
    if (depth != 0) {
        for (int child : node.children) {
            if (const Node* found = this->node(child))
                item.children << QDBusVariant(layout(*found, depth < 0 ? -1 : depth - 1, names));
        }
    }
    return QVariant::fromValue(item);
}

// Returns false only for an unknown id or the root, which callers turn into UnknownId errors;
// every other event is accepted.
bool DBusMenu::choose(int id, const QString& event)
{
    const Node* found = node(id);
    if (!found || id == 0)
        return false;
    // Events other than "clicked" are accepted and ignored.
    if (event != QLatin1String("clicked"))
        return true;
    const std::shared_ptr<NSMenuItemMBS> item = found->item;
    // Clicks on separators, disabled entries and entries holding a submenu are accepted but do
    // nothing.
    if (!item || item->isSeparatorItem() || !item->Enabled() || item->submenu())
        return true;
    // After the reply: the action may open a window and wait in it.
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<NSMenuItemMBS>(item)] {
        // The weak pointer skips the call when the entry's last owner is gone before the timer
        // fires; the timer has this as context, so a destroyed menu never runs it.
        if (const std::shared_ptr<NSMenuItemMBS> chosen = weak.lock(); chosen && onChosen)
            onChosen(chosen);
    });
    return true;
}

// Returns true once it has replied or sent an error and false to leave the call unhandled; each
// method needs its exact argument count, and any other count falls through to false.
bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    QDBusConnection bus(connection);
    // A caller that asked for no reply gets none, yet the call still counts as handled.
    auto reply = [&](const QList<QVariant>& values) {
        if (!message.isReplyRequired())
            return true;
        bus.send(message.createReply(values));
        return true;
    };
    // Errors are sent even when the caller asked for no reply.
    auto fail = [&](const QString& name, const QString& text) {
        bus.send(message.createErrorReply(name, text));
        return true;
    };

    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        // Fixed values; Version is unsigned so it marshals as u, as the introspection data
        // declares.
        const QVariantMap all{{QStringLiteral("Version"), 3u},
                              {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                              {QStringLiteral("Status"), QStringLiteral("normal")},
                              {QStringLiteral("IconThemePath"), QStringList()}};
        if (member == QLatin1String("GetAll"))
            return reply({all});
        if (member == QLatin1String("Get") && args.size() == 2) {
            const QString name = args.at(1).toString();
            if (!all.contains(name))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
            // Wrapped in QDBusVariant so Get returns a v.
            return reply({QVariant::fromValue(QDBusVariant(all.value(name)))});
        }
        // Any other Properties member, Set included, is refused as read-only.
        return fail(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), member);
    }
    // A call without an interface is accepted, as D-Bus allows.
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(menuInterface))
        return false;

    if (member == QLatin1String("GetLayout") && args.size() == 3) {
        // Arguments are parentId, recursionDepth and propertyNames; the reply is the revision and
        // the (ia{sv}av) tree.
        const Node* root = node(args.at(0).toInt());
        if (!root)
            return fail(unknownId, QStringLiteral("no entry %1").arg(args.at(0).toInt()));
        return reply({revision_, layout(*root, args.at(1).toInt(), args.at(2).toStringList())});
    }
    if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
        QList<ItemProperties> found;
        const QStringList names = args.at(1).toStringList();
        // Unknown ids are left out of the result rather than failing the call.
        for (int id : argumentAs<QList<int>>(args.at(0))) {
            if (const Node* n = node(id))
                found << ItemProperties{id, properties(*n, names)};
        }
        return reply({QVariant::fromValue(found)});
    }
    if (member == QLatin1String("GetProperty") && args.size() == 2) {
        const Node* n = node(args.at(0).toInt());
        if (!n)
            return fail(unknownId, QStringLiteral("no entry %1").arg(args.at(0).toInt()));
        // Empty names build every property, so the vendor plain-icon key is never among them here.
        const QVariantMap map = properties(*n, {});
        return reply({QVariant::fromValue(QDBusVariant(map.value(args.at(1).toString())))});
    }
    if (member == QLatin1String("Event") && args.size() == 4) {
        // The event's data and timestamp are not used.
        if (!choose(args.at(0).toInt(), args.at(1).toString()))
            return fail(unknownId, QStringLiteral("no entry %1").arg(args.at(0).toInt()));
        return reply({});
    }
    if (member == QLatin1String("EventGroup") && args.size() == 1) {
        QList<int> errors;
        // Collects the ids choose() rejects: events for 5 and 0, with 5 current, answer [0].
        for (const MenuEvent& event : argumentAs<QList<MenuEvent>>(args.at(0))) {
            if (!choose(event.id, event.eventId))
                errors << event.id;
        }
        return reply({QVariant::fromValue(errors)});
    }
    if (member == QLatin1String("AboutToShow") && args.size() == 1) {
        if (!node(args.at(0).toInt()))
            return fail(unknownId, QStringLiteral("no entry %1").arg(args.at(0).toInt()));
        return reply({false}); // the exported layout is always the current one
    }
    if (member == QLatin1String("AboutToShowGroup") && args.size() == 1) {
        QList<int> errors;
        for (int id : argumentAs<QList<int>>(args.at(0))) {
            if (!node(id))
                errors << id;
        }
        // The first list, entries needing an update, is always empty; unknown ids go in the
        // second.
        return reply({QVariant::fromValue(QList<int>()), QVariant::fromValue(errors)});
    }
    // Unknown members and wrong argument counts land here.
    return false;
}

// The same XML for any path; its signatures must agree with handleMessage and the struct operators
// above.
QString DBusMenu::introspect(const QString&) const
{
    return QStringLiteral(
        "<interface name=\"com.canonical.dbusmenu\">"
        "<property name=\"Version\" type=\"u\" access=\"read\"/>"
        "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
        "<property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
        "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
        "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
        "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
        "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
        "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
        "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
        "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
        "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
        "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
        "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
        "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
        "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
        "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
        "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
        "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
        "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
        "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
        "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
        "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
        "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" name=\"parent\"/></signal>"
        "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/><arg type=\"u\" name=\"timestamp\"/></signal>"
        "</interface>");
}

} // namespace platform
