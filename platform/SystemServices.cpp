#include "platform/SystemServices.h"

#include "platform/Runtime.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(fennrowLog, "fennrow")

namespace platform {

namespace {

// A message box as the user sees it.
std::unique_ptr<QMessageBox> makeMessageBox(const QString& message)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
    // Messages carry tool output and file names: never markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

class DesktopMessageBox final : public MessageBox {
public:
    void show(const QString& message) override { makeMessageBox(message)->exec(); }
};

// The desktop's title bar and border around a box, which the box cannot know
// before it is shown.
constexpr QSize windowFrameAllowance(16, 48);

// The room a box has on the smallest screen, and that screen: one that fits
// there fits wherever it opens. The box lays its text out by its screen's
// width, so the narrowest screen is the one to measure on.
std::pair<QSize, QScreen*> smallestScreen()
{
    QScreen* narrowest = QGuiApplication::primaryScreen();
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QSize available = screen->availableGeometry().size();
        if (available.width() < room.width())
            narrowest = screen;
        room = room.boundedTo(available);
    }
    return {room - windowFrameAllowance, narrowest};
}

struct LaidOutBox {
    QSize box;
    QSize label;
    QFont font;
};

// A box with `message` laid out as it would be shown, without showing it.
LaidOutBox layOutMessageBox(const QString& message, QScreen* screen)
{
    const auto box = makeMessageBox(message);
    box->setAttribute(Qt::WA_DontShowOnScreen);
    if (screen)
        box->setScreen(screen);
    box->show();
    LaidOutBox laidOut{box->size(), {}, box->font()};
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == message) {
            laidOut.label = label->size();
            laidOut.font = label->font();
        }
    }
    box->hide();
    return laidOut;
}

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

class DesktopDocumentOpener final : public DocumentOpener {
public:
    bool open(const FolderItem& document) override { return QDesktopServices::openUrl(document.FileUrl()); }
};

class PaletteAppearance final : public Appearance {
public:
    bool isDarkMode() override
    {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
        return window.lightness() < text.lightness();
    }
};

class DesktopScreens final : public Screens {
public:
    QList<ScreenInfo> list() override
    {
        QList<ScreenInfo> screens;
        QList<QScreen*> all = QGuiApplication::screens();
        // The primary screen is the main display and comes first.
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            all.removeOne(primary);
            all.prepend(primary);
        }
        for (const QScreen* screen : all) {
            const QSize size = screen->size() * screen->devicePixelRatio();
            screens.append({size.width(), size.height(), screen->depth()});
        }
        return screens;
    }
};

class SystemClock final : public Clock {
public:
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

struct Translations {
    std::vector<std::unique_ptr<QTranslator>> user; // the user's languages, most preferred first
    QHash<QString, std::shared_ptr<QTranslator>> byLanguage;
    QString folder;
};

Translations& translations()
{
    static Translations t;
    return t;
}

std::shared_ptr<QTranslator> translatorFor(const QString& language)
{
    Translations& t = translations();
    const QString code = language.toLower();
    if (auto found = t.byLanguage.constFind(code); found != t.byLanguage.cend())
        return *found;
    auto translator = std::make_shared<QTranslator>();
    if (t.folder.isEmpty() || !translator->load(QStringLiteral("fennrow_") + code, t.folder))
        translator.reset();
    t.byLanguage.insert(code, translator);
    return translator;
}

} // namespace

MessageBox& MessageBox::real() { static DesktopMessageBox box; return box; }
UrlOpener& UrlOpener::real() { static DesktopUrlOpener opener; return opener; }
DocumentOpener& DocumentOpener::real() { static DesktopDocumentOpener opener; return opener; }
Appearance& Appearance::real() { static PaletteAppearance appearance; return appearance; }
Screens& Screens::real() { static DesktopScreens screens; return screens; }
Clock& Clock::real() { static SystemClock clock; return clock; }

void ShowMessage(const QString& message)
{
    {
        // The box holds up the application: no other event is handled meanwhile.
        const EventHold hold;
        MessageBox::instance().show(message);
    }
    unwindIfQuitting();
}

MessageRoom MessageBoxRoom()
{
    const auto [room, screen] = smallestScreen();
    const LaidOutBox one = layOutMessageBox(QStringLiteral("X"), screen);
    const LaidOutBox two = layOutMessageBox(QStringLiteral("X\nX"), screen);
    // A word too long for any line widens the box to the most it allows.
    const LaidOutBox widest = layOutMessageBox(QString(1000, QLatin1Char('x')), screen);
    const int perLine = std::max(1, two.box.height() - one.box.height());

    MessageRoom fit;
    fit.font = one.font;
    fit.lineWidth = std::max(1, std::min(widest.label.width(), room.width() - (one.box.width() - one.label.width())));
    fit.lines = std::max(1, 1 + (room.height() - one.box.height()) / perLine);
    return fit;
}

bool MessageBoxFits(const QString& message)
{
    const auto [room, screen] = smallestScreen();
    const QSize box = layOutMessageBox(message, screen).box;
    return box.width() <= room.width() && box.height() <= room.height();
}

namespace {

bool isEnglish(const QString& language)
{
    return QLocale(language).language() == QLocale::English;
}

std::unique_ptr<QTranslator> loadTranslation(const QString& folder, const QString& language)
{
    auto translator = std::make_unique<QTranslator>();
    if (folder.isEmpty() || !translator->load(QLocale(language), QStringLiteral("fennrow"), QStringLiteral("_"), folder))
        translator.reset();
    return translator;
}

} // namespace

QString InterfaceLanguage(const QString& folder, const QStringList& uiLanguages)
{
    for (const QString& language : uiLanguages) {
        if (isEnglish(language) || loadTranslation(folder, language))
            return language;
    }
    return {};
}

bool LoadTranslations(const QString& folder, const QStringList& uiLanguages)
{
    Translations& t = translations();
    t.folder = folder;
    t.user.clear();
    t.byLanguage.clear();
    const QString language = InterfaceLanguage(folder, uiLanguages);
    if (language.isEmpty() || isEnglish(language))
        return false;
    t.user.push_back(loadTranslation(folder, language));
    return true;
}

void UnloadTranslations()
{
    translations() = {};
}

namespace {

// The translation that has `key` in `language` (empty: the user's
// languages), with its text; none when only the built-in text has it.
std::pair<const QTranslator*, QString> lookUp(const QString& key, const QString& language)
{
    const qsizetype point = key.indexOf(QLatin1Char('.'));
    const QByteArray context = key.left(point).toUtf8();
    const QByteArray source = key.mid(point + 1).toUtf8();

    if (language.isEmpty()) {
        for (const auto& translator : translations().user) {
            QString translated = translator->translate(context.constData(), source.constData());
            if (!translated.isNull())
                return {translator.get(), translated};
        }
    } else if (const auto translator = translatorFor(language)) {
        QString translated = translator->translate(context.constData(), source.constData());
        if (!translated.isNull())
            return {translator.get(), translated};
    }
    return {};
}

} // namespace

QString LocalizedString(const QString& key, const QString& defaultText, const QString& language)
{
    const auto [translator, translated] = lookUp(key, language);
    return translator ? translated : defaultText;
}

QLocale LocalizedStringLocale(const QString& key, const QString& language)
{
    const QTranslator* translator = lookUp(key, language).first;
    return translator ? QLocale(translator->language()) : QLocale(QLocale::English);
}

} // namespace platform
