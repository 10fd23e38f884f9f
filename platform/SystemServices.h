#pragma once

#include "platform/FolderItem.h"
#include "platform/Replaceable.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QLoggingCategory>
#include <QString>

namespace platform {

// A modal message box; returns when the user has dismissed it.
class MessageBox : public Replaceable<MessageBox> {
public:
    virtual ~MessageBox() = default;
    virtual void show(const QString& message) = 0;
    static MessageBox& real();
};
// Shows `message` and returns when it is dismissed; a quit requested while it
// was open unwinds the caller.
void ShowMessage(const QString& message);

// What a message box can hold and still stand whole on the smallest screen,
// its button included, in the font it shows its text in: its text wraps at
// `lineWidth` pixels at the most, and about `lines` lines of it fit.
struct MessageRoom {
    QFont font;
    int lineWidth = 0;
    int lines = 0;
};
MessageRoom MessageBoxRoom();
// Whether a message box showing `message` stands whole on the smallest screen.
bool MessageBoxFits(const QString& message);

// Hands an address (web page, mailto: link) to the desktop.
class UrlOpener : public Replaceable<UrlOpener> {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString& url) = 0;
    static UrlOpener& real();
};
inline bool ShowURL(const QString& url) { return UrlOpener::instance().open(url); }

// Opens a file with the application the desktop associates with it.
class DocumentOpener : public Replaceable<DocumentOpener> {
public:
    virtual ~DocumentOpener() = default;
    virtual bool open(const FolderItem& document) = 0;
    static DocumentOpener& real();
};

// Whether the desktop shows its dark appearance.
class Appearance : public Replaceable<Appearance> {
public:
    virtual ~Appearance() = default;
    virtual bool isDarkMode() = 0;
    static Appearance& real();
};
inline bool IsDarkMode() { return Appearance::instance().isDarkMode(); }

struct ScreenInfo {
    int width = 0;
    int height = 0;
    int depth = 0;
};

// The screens in the desktop's order, the main screen first.
class Screens : public Replaceable<Screens> {
public:
    virtual ~Screens() = default;
    virtual QList<ScreenInfo> list() = 0;
    static Screens& real();
};
inline QList<ScreenInfo> ScreenList() { return Screens::instance().list(); }

// The current local date and time.
class Clock : public Replaceable<Clock> {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
    static Clock& real();
};
inline QDateTime Now() { return Clock::instance().now(); }

// The localised string lookup: the translation of `key` ("Module.accessor")
// in `language` (empty: the user's language) from the bundle's translations,
// else `defaultText`.
QString LocalizedString(const QString& key, const QString& defaultText, const QString& language);
// The locale of the text that LocalizedString gives for `key` in `language`:
// the translation's language, or English for the built-in text. Numbers
// filled into that text are written the way its language writes them.
QLocale LocalizedStringLocale(const QString& key, const QString& language);

// The first of the user's languages that the application has: English (its
// built-in texts) or one with a translation in `folder`; empty when none is.
QString InterfaceLanguage(const QString& folder, const QStringList& uiLanguages);
// Loads the bundle's translation for the interface language from `folder`
// (files named fennrow_<language>.qm); returns whether one was loaded. An
// English-speaking user who prefers English before a translated language
// keeps the built-in texts.
bool LoadTranslations(const QString& folder, const QStringList& uiLanguages);
// Forgets every loaded translation (tests).
void UnloadTranslations();

} // namespace platform

// The system's debug log: never shown to the user.
Q_DECLARE_LOGGING_CATEGORY(fennrowLog)
