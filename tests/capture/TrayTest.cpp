// The status item in a real tray: an X server, a private session bus and a
// status-notifier watcher, as a desktop offers them.

#include "capture/MyCocoaStatusItemMBS.h"
#include "core/App.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "update/UpdateLanguage.h"
#include "platform/DBusMenu.h"
#include "platform/MenuPopup.h"
#include "platform/TrayImages.h"
#include "platform/TrayItem.h"

#include "support/Contrast.h"
#include "support/Doubles.h"
#include "support/QtPrinting.h"
#include "support/FakeDesktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

// The application on the test's own bus, as a process of its own because Qt
// connects to the session bus once, when it starts.
class TrayApplication {
public:
    // `arguments`: "dark" gives the application a dark appearance of its own.
    explicit TrayApplication(const PrivateBus& bus, const QStringList& arguments = {},
                             const QString& scaleFactor = QStringLiteral("1"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(FENNROW_TRAY_APPLICATION), arguments);
        // The watcher answers from this process's event loop while we wait.
        answer_ = line(20000);
    }
    ~TrayApplication()
    {
        process_.kill();
        process_.waitForFinished(5000);
        if (::testing::Test::HasFailure())
            std::cerr << "application's standard error:\n" << (errors_ + process_.readAllStandardError()).constData();
    }
    QByteArray answer() const { return answer_; }
    bool runs() const { return process_.state() == QProcess::Running; }

    // The next line on standard output, or empty after `timeout` ms.
    QByteArray line(int timeout = 5000)
    {
        if (!QTest::qWaitFor([this] { return process_.canReadLine(); }, timeout))
            return {};
        return process_.readLine().trimmed();
    }
    // How often standard error has said there is no tray so far.
    int noTrayLines()
    {
        errors_ += process_.readAllStandardError();
        return static_cast<int>(errors_.count("No system tray is available"));
    }

private:
    QProcess process_;
    QByteArray answer_;
    QByteArray errors_;
};

QStringList waitForItems(const StatusNotifierWatcher& watcher, qsizetype count)
{
    QStringList items;
    if (!QTest::qWaitFor([&] { return (items = watcher.RegisteredStatusNotifierItems()).size() == count; }, 5000))
        ADD_FAILURE() << "registered: " << items.join(' ').toStdString();
    return items;
}

// Waits for a new layout revision of the menu and returns it.
uint waitForRevision(const DBusMenuClient& menu, uint after)
{
    uint revision = 0;
    if (!QTest::qWaitFor([&] { return (revision = menu.revision()) > after; }, 5000))
        ADD_FAILURE() << "no new layout after revision " << after;
    return revision;
}

double lightness(const QImage& icon)
{
    // The mean lightness of the clearly visible pixels.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() > 128) {
                sum += pixel.lightnessF();
                ++count;
            }
        }
    }
    return count ? sum / count : -1;
}

// Whether the icon has both clearly light and clearly dark visible pixels.
bool showsOnEitherShade(const QImage& icon)
{
    int light = 0, dark = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() > 128) {
                light += pixel.lightnessF() > 0.8;
                dark += pixel.lightnessF() < 0.2;
            }
        }
    }
    return light > 0 && dark > 0;
}

// A private bus with a tray watcher on it, and the application started into it.
class TrayWithWatcher : public ::testing::Test {
protected:
    // Starts the application and returns its item's bus name once it is registered.
    QString startRegistered(const QStringList& arguments = {}, const QString& scaleFactor = QStringLiteral("1"))
    {
        application = std::make_unique<TrayApplication>(bus, arguments, scaleFactor);
        EXPECT_EQ(application->answer(), "built");
        return waitForItems(watcher, 1).value(0);
    }

    PrivateBus bus;
    QDBusConnection connection = bus.connection();
    std::unique_ptr<SettingsPortal> portal; // made before the start where a case needs it
    StatusNotifierWatcher watcher{connection};
    std::unique_ptr<TrayApplication> application;
};

} // namespace

TEST_F(TrayWithWatcher, ShowsOneItemWithItsMenuAndAChoiceInItSwapsTheMenuInPlace)
{
    ASSERT_TRUE(bus.isRunning());
    // The menu is there before the item is announced.
    QList<qsizetype> menuAtRegistration;
    watcher.onRegistered = [&](const QString& service, const QString&) {
        menuAtRegistration << DBusMenuClient::forItem(connection, service).layout().children.size();
    };

    // Two builds, one item.
    const QString first = startRegistered();
    ASSERT_FALSE(first.isEmpty());
    const DBusMenuClient menu = DBusMenuClient::forItem(connection, first);
    EXPECT_EQ(menuAtRegistration, QList<qsizetype>{34});
    const DBusMenuEntry layout = menu.layout();
    ASSERT_EQ(layout.children.size(), 34);
    const DBusMenuEntry* sound = findEntry(layout, ModuleLanguage::langCaptureSoundOff());
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isChecked());
    const uint before = menu.revision();

    // Choosing an entry over the bus runs its action, which builds a new
    // status item and menu from inside the menu's own event: the tray item
    // stays and shows the new menu.
    ASSERT_TRUE(menu.click(sound->id));
    EXPECT_GT(waitForRevision(menu, before), before);
    EXPECT_TRUE(application->runs());
    EXPECT_EQ(watcher.RegisteredStatusNotifierItems(), QStringList{first});
    EXPECT_EQ(watcher.items.size(), 1) << "registered again";

    const DBusMenuEntry rebuilt = menu.layout();
    ASSERT_EQ(rebuilt.children.size(), 34);
    const DBusMenuEntry* rebuiltSound = findEntry(rebuilt, ModuleLanguage::langCaptureSoundOff());
    ASSERT_NE(rebuiltSound, nullptr);
    EXPECT_TRUE(rebuiltSound->isChecked());
    EXPECT_NE(rebuiltSound->id, sound->id);
    EXPECT_FALSE(menu.click(sound->id)) << "a click on the old layout must not reach the new entry";
    QTest::qWait(100);
    EXPECT_TRUE(findEntry(menu.layout(), ModuleLanguage::langCaptureSoundOff())->isChecked());
}

TEST(Tray, AppearsWhenTheTrayStartsLateAndAgainWhenTheTrayRestarts)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection connection = bus.connection();
    TrayApplication application(bus);
    ASSERT_EQ(application.answer(), "no tray");
    EXPECT_TRUE(QTest::qWaitFor([&] { return application.noTrayLines() == 1; }, 5000));

    // The panel comes up after the application.
    auto watcher = std::make_unique<StatusNotifierWatcher>(connection);
    QStringList items = waitForItems(*watcher, 1);
    ASSERT_EQ(items.size(), 1) << "no item after the tray came up";
    const QString service = items.first();
    EXPECT_EQ(DBusMenuClient::forItem(connection, service).layout().children.size(), 34);

    // The panel ends and starts again: the same item registers with the new one.
    watcher.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return application.noTrayLines() == 2; }, 5000))
        << "the time without a tray is said again";
    watcher = std::make_unique<StatusNotifierWatcher>(connection);
    items = waitForItems(*watcher, 1);
    ASSERT_EQ(items, QStringList{service});
    EXPECT_EQ(DBusMenuClient::forItem(connection, service).layout().children.size(), 34);
    EXPECT_EQ(application.noTrayLines(), 2);
    EXPECT_TRUE(application.runs());
}

TEST_F(TrayWithWatcher, ManyRebuildsKeepOneItemAndAMenuReadableAtEveryMoment)
{
    ASSERT_TRUE(bus.isRunning());
    const QStringList items = QStringList{startRegistered()};
    ASSERT_FALSE(items.first().isEmpty());
    const DBusMenuClient menu = DBusMenuClient::forItem(connection, items.first());
    const QString menuPath =
        StatusNotifierItemClient(connection, items.first()).property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();

    // Clicks as fast as the bus takes them, with reads in between that may
    // land at any point of a rebuild.
    int unreadable = 0;
    int clicks = 0;
    for (int round = 0; round < 60; ++round) {
        const DBusMenuEntry layout = menu.layout();
        if (layout.children.size() != 34) {
            ++unreadable;
            continue;
        }
        const DBusMenuEntry* sound = findEntry(layout, ModuleLanguage::langCaptureSoundOff());
        if (!sound || sound->label().isEmpty())
            ++unreadable;
        else if (round % 3 == 0 && menu.click(sound->id))
            ++clicks;
    }
    EXPECT_EQ(unreadable, 0);
    EXPECT_GT(clicks, 10);

    // However many actions: one registration, one bus name, one menu object.
    QTest::qWait(200);
    EXPECT_EQ(watcher.items.size(), 1);
    EXPECT_EQ(watcher.RegisteredStatusNotifierItems(), items);
    EXPECT_EQ(StatusNotifierItemClient(connection, items.first()).property(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              menuPath);
    EXPECT_EQ(menu.layout().children.size(), 34);
    EXPECT_TRUE(application->runs());
}

// A status-notifier host names a point of its item: the menu opens at the
// point's side, beyond the item that a bar's thickness around the point may
// hold (Xvfb's screen is 1920x1080, the bar along its nearest edge).
TEST_F(TrayWithWatcher, ActivateAndContextMenuOpenTheMenuBesideTheItemAtThePoint)
{
    ASSERT_TRUE(bus.isRunning());
    const QStringList items = QStringList{startRegistered()};
    ASSERT_FALSE(items.first().isEmpty());
    const StatusNotifierItemClient item(connection, items.first());
    EXPECT_TRUE(item.property(QStringLiteral("ItemIsMenu")).toBool());

    struct Click {
        const char* method;
        int x, y;
        bool belowPoint; // a bar at the top, else at the bottom
    };
    for (const Click& click : {Click{"Activate", 300, 20, true}, Click{"ContextMenu", 640, 4, true},
                               Click{"Activate", 1200, 1070, false}}) {
        SCOPED_TRACE(std::string(click.method) + " at " + std::to_string(click.x) + ',' + std::to_string(click.y));
        ASSERT_TRUE(item.call(QString::fromLatin1(click.method), click.x, click.y));
        const QList<QByteArray> shown = application->line().split(' ');
        ASSERT_EQ(shown.size(), 5) << shown.join(' ').constData(); // shown x y width height
        const QRect menu(shown.at(1).toInt(), shown.at(2).toInt(), shown.at(3).toInt(), shown.at(4).toInt());
        EXPECT_EQ(menu.x(), click.x);
        if (click.belowPoint)
            EXPECT_EQ(menu.top(), click.y + platform::menupopup::barReach + 1);
        else
            EXPECT_EQ(menu.bottom(), click.y - platform::menupopup::barReach - 1);
        QTest::qWait(200); // closed again
    }
    // A middle click opens nothing.
    ASSERT_TRUE(item.call(QStringLiteral("SecondaryActivate"), 10, 10));
    EXPECT_TRUE(application->line(500).isEmpty());
}

// Hosts say where in device pixels; the menu opens there at any scale of Qt's
// own: at the point's x, clear of the bar at the top (in logical pixels).
TEST(Tray, TheMenuOpensAtTheHostsPointInDevicePixelsAtEveryScale)
{
    struct Case {
        const char* scale;
        QPoint sent;
        QPoint point; // logical
    };
    for (const Case& c : {Case{"1", {400, 0}, {400, 0}}, Case{"2", {400, 0}, {200, 0}},
                          Case{"1.5", {600, 3}, {400, 2}}}) {
        SCOPED_TRACE(c.scale);
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        StatusNotifierWatcher watcher(bus.connection());
        TrayApplication application(bus, {}, QString::fromLatin1(c.scale));
        ASSERT_EQ(application.answer(), "built");
        const QStringList items = waitForItems(watcher, 1);
        ASSERT_EQ(items.size(), 1);
        ASSERT_TRUE(StatusNotifierItemClient(bus.connection(), items.first())
                        .call(QStringLiteral("ContextMenu"), c.sent.x(), c.sent.y()));
        const QList<QByteArray> shown = application.line().split(' ');
        ASSERT_EQ(shown.size(), 5) << shown.join(' ').constData();
        const QRect menu(shown.at(1).toInt(), shown.at(2).toInt(), shown.at(3).toInt(), shown.at(4).toInt());
        // Below the item where it fits, else just beside it along the bar.
        EXPECT_LE(std::abs(menu.x() - c.point.x()), 1) << shown.join(' ').constData();
        EXPECT_FALSE(menu.intersects(
            QRect(QPoint(c.point.x(), 0), QPoint(c.point.x(), c.point.y() + platform::menupopup::barReach))))
            << shown.join(' ').constData();
    }
}

namespace {

using platform::menupopup::Edge;

// The 1280x800 screen of these cases and the status menu's size on it.
const QRect screen(0, 0, 1280, 800);
const QSize menuSize(355, 628);

} // namespace

// Where the menu goes for an item whose rectangle is known: beside it, away
// from the bar's edge, never over it, inside the room menus may use.
TEST(MenuPlacement, OpensAwayFromTheBarClearOfTheItem)
{
    struct Case {
        const char* what;
        QRect item;
        QSize menu;
        QRect area;
        Edge edge;
        QPoint expected;
    };
    const Case cases[] = {
        {"bottom bar, right corner: above, pushed in from the right", {1259, 780, 19, 17}, menuSize, screen,
         Edge::Bottom, {925, 152}},
        {"top bar, right corner: below", {1257, 1, 22, 20}, menuSize, screen, Edge::Top, {925, 21}},
        {"top bar, left: below, at the item's left", {40, 2, 22, 20}, menuSize, screen, Edge::Top, {40, 22}},
        {"bottom bar reserving its room: above the room", {1258, 778, 16, 16}, menuSize, QRect(0, 0, 1280, 772),
         Edge::Bottom, {925, 144}},
        {"top bar reserving its room: below the room", {600, 4, 16, 16}, menuSize, QRect(0, 28, 1280, 772), Edge::Top,
         {600, 28}},
        {"left bar: right of it", {2, 700, 24, 24}, menuSize, screen, Edge::Left, {26, 172}},
        {"right bar: left of it", {1254, 10, 24, 24}, menuSize, screen, Edge::Right, {899, 10}},
        {"screen to the right of another", {2539, 780, 19, 17}, menuSize, QRect(1280, 0, 1280, 800), Edge::Bottom,
         {2205, 152}},
        {"too tall for above the item: beside it along the bar", {300, 700, 20, 20}, QSize(200, 750), screen,
         Edge::Bottom, {320, 0}},
        {"too tall, at the right end: before it along the bar", {1250, 700, 20, 20}, QSize(200, 750), screen,
         Edge::Bottom, {1050, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = platform::menupopup::placeMenu(c.item, c.menu, c.area, c.edge);
        EXPECT_EQ(at, c.expected);
        EXPECT_FALSE(QRect(at, c.menu).intersects(c.item));
        EXPECT_TRUE(c.area.contains(QRect(at, c.menu)));
    }
    // Larger than every side: inside the screen, the one case over the item.
    EXPECT_EQ(platform::menupopup::placeMenu({600, 380, 20, 20}, QSize(1000, 700), screen, Edge::Bottom),
              QPoint(280, 0));
}

// A host that names only a point: the bar stands at the nearest edge (in a
// corner the one across the screen), and its item reaches from that edge
// to a bar's thickness beyond the point; a click anywhere on icons of the
// usual sizes around the point leaves the menu clear of them.
TEST(MenuPlacement, AHostsPointStandsForTheItemAroundIt)
{
    using platform::menupopup::barReach;
    struct Case {
        const char* what;
        QPoint point;
        Edge edge;
        QRect item;
    };
    const Case cases[] = {
        {"bottom right corner", {1268, 789}, Edge::Bottom, QRect(QPoint(1268, 789 - barReach), QPoint(1268, 799))},
        {"top right corner", {1268, 11}, Edge::Top, QRect(QPoint(1268, 0), QPoint(1268, 11 + barReach))},
        {"top left corner", {3, 3}, Edge::Top, QRect(QPoint(3, 0), QPoint(3, 3 + barReach))},
        {"left bar", {12, 400}, Edge::Left, QRect(QPoint(0, 400), QPoint(12 + barReach, 400))},
        {"right bar", {1270, 300}, Edge::Right, QRect(QPoint(1270 - barReach, 300), QPoint(1279, 300))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Edge edge = platform::menupopup::nearestEdge(QRect(c.point, QSize(1, 1)), screen);
        EXPECT_EQ(edge, c.edge);
        const QRect item = platform::menupopup::itemAround(c.point, screen, edge);
        EXPECT_EQ(item, c.item);
        // An icon of 22x20 clicked at any of its corners.
        for (const QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 19), QPoint(21, 19)}) {
            const QRect icon = QRect(c.point - corner, QSize(22, 20)) & screen;
            EXPECT_FALSE(QRect(platform::menupopup::placeMenu(item, menuSize, screen, edge), menuSize).intersects(icon))
                << "icon at " << icon.x() << ',' << icon.y();
        }
    }
}

TEST_F(TrayWithWatcher, TemplatePicturesTakeTheColourOfTheDesktopsAppearance)
{
    ASSERT_TRUE(bus.isRunning());
    portal = std::make_unique<SettingsPortal>(connection, 1); // dark
    const QStringList items = QStringList{startRegistered()};
    ASSERT_FALSE(items.first().isEmpty());
    const StatusNotifierItemClient item(connection, items.first());
    const DBusMenuClient menu = DBusMenuClient::forItem(connection, items.first());

    // The picture a host draws, or the plain one the menu process draws.
    auto menuPicture = [&](const QString& label, const char* property = "icon-data") {
        const DBusMenuEntry* entry = nullptr;
        const DBusMenuEntry layout = menu.layout({QStringLiteral("label"), QString::fromLatin1(property)});
        entry = findEntry(layout, label);
        return entry ? QImage::fromData(entry->properties.value(QString::fromLatin1(property)).toByteArray())
                     : QImage();
    };

    // Dark panel: light pictures, in every size a host may ask for.
    QList<QImage> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(icon = item.icon()).isEmpty() && lightness(icon.first()) > 0.9; }, 5000))
        << "status icon not light on a dark desktop";
    QList<int> sizes;
    for (const QImage& image : icon)
        sizes << image.width();
    for (int size : {16, 22, 24, 32, 48})
        EXPECT_TRUE(sizes.contains(size)) << size;
    EXPECT_GT(lightness(icon.last()), 0.9);
    EXPECT_GT(lightness(menuPicture(ModuleLanguage::langQuit(), platform::DBusMenu::plainIconData)), 0.9);
    EXPECT_TRUE(showsOnEitherShade(menuPicture(ModuleLanguage::langQuit())));
    // A coloured picture is left as it is.
    const QImage mail = menuPicture(ModuleLanguage::langSendScrCaptureAsEmail());
    ASSERT_FALSE(mail.isNull());
    EXPECT_EQ(mail, QImage(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/mail16.png")).convertToFormat(mail.format()));

    // The user switches to a light appearance: dark pictures, told as a new
    // icon and a new menu.
    const uint revision = menu.revision();
    portal->setColorScheme(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lightness(item.icon().first()) < 0.2; }, 5000))
        << "status icon not dark on a light desktop";
    EXPECT_GT(menu.revision(), revision);
    EXPECT_LT(lightness(menuPicture(ModuleLanguage::langQuit(), platform::DBusMenu::plainIconData)), 0.2);
    EXPECT_TRUE(showsOnEitherShade(menuPicture(ModuleLanguage::langQuit())));
    EXPECT_FALSE(showsOnEitherShade(item.icon().first()));

    // No preference and no X tray to ask: nothing says the panel's shade, so
    // the icon carries a rim that shows on either.
    portal->setColorScheme(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsOnEitherShade(item.icon().first()); }, 5000));
    EXPECT_TRUE(showsOnEitherShade(item.icon().last()));
    EXPECT_EQ(watcher.items.size(), 1);
}

namespace {

// Every picture of the status menu, named by its light and dark variant.
struct MenuPicture {
    QString (*title)(const QString&);
    const char* light;
    const char* dark;
};
const MenuPicture menuPictures[] = {
    {ModuleLanguage::langTakeScreenCapture, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langCopyToClipboard, "Paste16", "Paste16"},
    {ModuleLanguage::langCaptureCursor, "cursor16", "cursor_white16"},
    {ModuleLanguage::langInteractive, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langOnlyTheMainDisplay, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langSendScrCaptureAsEmail, "mail16", "mail16"},
    {ModuleLanguage::langCaptureSoundOff, "sound16", "sound_white16"},
    {ModuleLanguage::langOpenInPreview, "Preview16", "Preview16"},
    {ModuleLanguage::langCaptureSingleWindow, "NoShadow16", "NoShadow16"},
    {ModuleLanguage::langWithoutShadow, "NoShadow16", "NoShadow16"},
    {ModuleLanguage::langCaptureWindowWithoutAttachedWindow, "NoShadow16", "NoShadow16"},
    {ModuleLanguage::langCaptureScreenWithSelectedWindowArea, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langTimerDelay, "uhr16", "uhr_white16"},
    {ModuleLanguage::langOutputFormat, "dikette16", "dikette16"},
    {ModuleLanguage::langOpenScrFolder, "Folder16", "Folder_white16"},
    {ModuleLanguage::langMnuHelpBook, "help16", "help_white16"},
    {ModuleLanguage::langNewInThisRelease, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langOpenHomepage, "TamrixQuadrat_n16", "TamrixQuadrat_nw16"},
    {ModuleLanguage::langPrivacyPolicy, "TamrixQuadrat_n16", "TamrixQuadrat_nw16"},
    {ModuleLanguage::langNews, "TamrixQuadrat_n16", "TamrixQuadrat_nw16"},
    {ModuleLanguage::langMoreApps, "TamrixQuadrat_n16", "TamrixQuadrat_nw16"},
    {ModuleLanguage::langMnuProductPage, "Screencapture16", "Screencapture_w16"},
    {UpdateLanguage::langAppUpdate, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langMnuRequestFeature, "EMail_sw16", "EMail_sw16"},
    {ModuleLanguage::langMnuReportProblem, "EMail_sw16", "EMail_sw16"},
    {ModuleLanguage::langSettings, "settings16", "settings_white16"},
    {ModuleLanguage::langAbout, "Screencapture16", "Screencapture_w16"},
    {ModuleLanguage::langQuit, "quit16", "quit_white16"},
};

// The same picture, but for the rounding of half-clear pixels.
bool looksTheSame(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3
                || std::abs(qBlue(p) - qBlue(q)) > 3 || std::abs(qAlpha(p) - qAlpha(q)) > 3)
                return false;
        }
    }
    return true;
}

struct HostMenuCase {
    bool dark;
    int scale; // the screen's
};

void PrintTo(const HostMenuCase& c, std::ostream* os)
{
    *os << (c.dark ? "dark" : "light") << " at " << c.scale << "x";
}

class HostDrawnMenu : public TrayWithWatcher, public ::testing::WithParamInterface<HostMenuCase> {};

// The host draws the menu in the desktop's appearance, which the
// application's own appearance does not share: every picture of the menu is
// the variant for the host's appearance, the application icon's as much as
// the one-ink pictures'. No host says its menu's shade, so the one-ink
// pictures carry a rim that shows them on a light and a dark menu alike,
// while the menu process, which draws the menu in a shade it knows, gets
// them plain. On a denser screen each pixel is a block of whole pixels.
TEST_P(HostDrawnMenu, ShowsEveryPictureInTheVariantForTheHostsAppearance)
{
    const QColor menus[] = {QColor(0xff, 0xff, 0xff), QColor(0xfa, 0xfa, 0xfa), QColor(0x2b, 0x2b, 0x2b),
                            QColor(0x35, 0x35, 0x35)};
    const bool dark = GetParam().dark;
    const int scale = GetParam().scale;
    ASSERT_TRUE(bus.isRunning());
    portal = std::make_unique<SettingsPortal>(connection, dark ? 1 : 2);
    const QStringList items = QStringList{startRegistered(dark ? QStringList() : QStringList{QStringLiteral("dark")},
                                                          QString::number(scale))};
    ASSERT_FALSE(items.first().isEmpty());
    const QString plainIconData = QString::fromLatin1(platform::DBusMenu::plainIconData);
    const DBusMenuClient client = DBusMenuClient::forItem(connection, items.first());
    const DBusMenuEntry layout = client.layout();
    // The menu process names what it reads, the plain picture among it.
    const DBusMenuEntry named = client.layout(platform::menupopup::readProperties());
    for (const MenuPicture& row : menuPictures) {
        const QString title = row.title(QString());
        SCOPED_TRACE(title.toStdString());
        const DBusMenuEntry* entry = findEntry(layout, title);
        ASSERT_NE(entry, nullptr);
        const QImage sent = QImage::fromData(entry->properties.value(QStringLiteral("icon-data")).toByteArray())
                                .convertToFormat(QImage::Format_ARGB32);
        const QImage variant(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/")
                             + QString::fromLatin1(dark ? row.dark : row.light) + QStringLiteral(".png"));
        ASSERT_FALSE(sent.isNull());
        ASSERT_FALSE(variant.isNull());
        ASSERT_EQ(sent.size(), variant.size() * scale);
        // One pixel of each block, and the blocks whole.
        const QImage shown = sent.scaled(variant.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_EQ(shown.scaled(sent.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation), sent);
        // A host is sent no property it does not know.
        EXPECT_FALSE(entry->properties.contains(plainIconData));
        const DBusMenuEntry* read = findEntry(named, title);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->properties.value(QStringLiteral("icon-data")),
                  entry->properties.value(QStringLiteral("icon-data")));
        const QVariant plain = read->properties.value(plainIconData);
        const QVariant drawn = plain.isValid() ? plain : read->properties.value(QStringLiteral("icon-data"));
        EXPECT_TRUE(looksTheSame(QImage::fromData(drawn.toByteArray()), variant))
            << "the menu process does not draw " << (dark ? row.dark : row.light);
        if (!platform::trayimages::singleInk(variant)) {
            EXPECT_TRUE(looksTheSame(shown, variant)) << "not " << (dark ? row.dark : row.light);
            continue;
        }
        // The drawing in the variant's ink, on its rim.
        for (int y = 0; y < variant.height(); ++y) {
            for (int x = 0; x < variant.width(); ++x) {
                if (qAlpha(variant.pixel(x, y)) == 255) {
                    EXPECT_EQ(QColor(shown.pixel(x, y)).rgb(), QColor(variant.pixel(x, y)).rgb()) << x << "," << y;
                }
            }
        }
        for (const QColor& background : menus)
            EXPECT_EQ(contrast::unseenEdge(shown, background, 1), QPoint(-1, -1))
                << "on " << background.name().toStdString();
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Appearance, HostDrawnMenu,
                         ::testing::Values(HostMenuCase{false, 1}, HostMenuCase{true, 1}, HostMenuCase{false, 2}),
                         [](const ::testing::TestParamInfo<HostMenuCase>& info) {
                             return std::string(info.param.dark ? "Dark" : "Light")
                                 + (info.param.scale > 1 ? "AtDensity" + std::to_string(info.param.scale) : "");
                         });

// The X tray: a window owning the tray selection, with the panel's colours.
TEST(Tray, FollowsTheXTrayAndItsForegroundColour)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    auto intern = [&](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    };
    const xcb_atom_t selection = intern("_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t colours = intern("_NET_SYSTEM_TRAY_COLORS");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t tray = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    auto paint = [&](std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        // Foreground, error, warning, success: 16 bits a channel.
        const std::uint32_t values[12] = {r, g, b, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tray, colours, XCB_ATOM_CARDINAL, 32, 12, values);
        xcb_flush(connection);
    };

    doubles::Appearance appearance(false);
    doubles::PictureLoader pictures;
    doubles::Desktop desktop;
    platform::TrayItem& item = platform::TrayItem::instance();
    ASSERT_EQ(item.host(), platform::TrayItem::Host::None) << "a tray is already running";
    App::instance().CreateMenu();
    App::instance().AddMenu();
    EXPECT_FALSE(Module1::e->inStatusBar());

    // The tray comes up with light text on a dark panel.
    paint(0xeeee, 0xeeee, 0xeeee);
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.host() == platform::TrayItem::Host::XEmbed; }, 5000));
    EXPECT_TRUE(Module1::e->inStatusBar());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.panelInk() == QColor(0xee, 0xee, 0xee); }, 5000))
        << item.panelInk().name().toStdString();

    // The panel turns light.
    paint(0x1111, 0x2222, 0x3333);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.panelInk() == QColor(0x11, 0x22, 0x33); }, 5000))
        << item.panelInk().name().toStdString();

    // The tray ends.
    ::testing::internal::CaptureStderr();
    xcb_destroy_window(connection, tray);
    xcb_flush(connection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.host() == platform::TrayItem::Host::None; }, 5000));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("No system tray is available"), std::string::npos);
    EXPECT_FALSE(Module1::e->inStatusBar());

    // A new tray comes up: the item goes back in, in the new tray's colour.
    const xcb_window_t next = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, next, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::uint32_t dark[12] = {0x2222, 0x2222, 0x2222, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, next, colours, XCB_ATOM_CARDINAL, 32, 12, dark);
    xcb_set_selection_owner(connection, next, selection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.host() == platform::TrayItem::Host::XEmbed; }, 5000));
    EXPECT_TRUE(Module1::e->inStatusBar());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.panelInk() == QColor(0x22, 0x22, 0x22); }, 5000));
    xcb_destroy_window(connection, next);
    xcb_flush(connection);
}
