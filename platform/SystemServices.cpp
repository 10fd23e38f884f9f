#include "platform/SystemServices.h"

#include "platform/Runtime.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QTranslator>
#include <QUrl>

#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(fennrowLog, "fennrow")

namespace platform {

namespace {

class DesktopMessageBox final : public MessageBox {
public:
    void show(const QString& message) override
    {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
        // Messages carry tool output and file names: never markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

class DesktopDocumentOpener final : public DocumentOpener {
public:
    bool open(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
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

QString LocalizedString(const QString& key, const QString& defaultText, const QString& language)
{
    const qsizetype point = key.indexOf(QLatin1Char('.'));
    const QByteArray context = key.left(point).toUtf8();
    const QByteArray source = key.mid(point + 1).toUtf8();

    QString translated;
    if (language.isEmpty()) {
        for (const auto& translator : translations().user) {
            translated = translator->translate(context.constData(), source.constData());
            if (!translated.isNull())
                break;
        }
    } else if (const auto translator = translatorFor(language)) {
        translated = translator->translate(context.constData(), source.constData());
    }
    return translated.isNull() ? defaultText : translated;
}

} // namespace platform
