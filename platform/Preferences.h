#pragma once

#include "platform/FolderItem.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace platform {

// The application's bundle identifier, which names its preferences domain.
inline constexpr char BundleIdentifier[] = "example.tamrix.FennrowScreenCapture";

enum class PreferencesAccess { Read, Write };

// The settings of a preferences file, and whether the file is damaged: not
// all of it could be read, whether Qt says so as it opens the file, only once
// a value of the damaged part is read, or not at all (a last line cut short,
// bytes that are no text). Qt keeps a file it has read and gives later
// settings objects of the unchanged file what it could read, with no error:
// a damaged file is remembered, so that every object of it says so. A file
// that begins with a byte-order mark is read as any other.
class PreferencesFile : public QSettings {
public:
    explicit PreferencesFile(const QString& path) : QSettings(path, QSettings::IniFormat) {}
    bool damaged() const { return damaged_; }

private:
    friend std::unique_ptr<PreferencesFile> openPreferences(const QString&, PreferencesAccess);
    bool damaged_ = false;
};

// The settings of preferences domain `domain`: a file of its own under the
// user's configuration folder. Changes are written when the object goes.
// Opened for writing, the folder is made if it is missing; opened for
// reading, nothing is made, and a missing folder reads as an empty file.
// Null when something other than a regular file (or a link to one) is at the
// file's path: a FIFO there would hold up every read and write.
std::unique_ptr<PreferencesFile> openPreferences(const QString& domain, PreferencesAccess access);
// That file, by the bytes of its path.
FolderItem preferencesItem(const QString& domain);
// Its path as text.
QString preferencesFile(const QString& domain);

} // namespace platform

// A value for the preferences domain.
class CFObjectMBS {
public:
    virtual ~CFObjectMBS() = default;
    const QVariant& variant() const { return value_; }

protected:
    explicit CFObjectMBS(QVariant value) : value_(std::move(value)) {}

private:
    QVariant value_;
};

class CFStringMBS final : public CFObjectMBS {
public:
    explicit CFStringMBS(const QString& text) : CFObjectMBS(text) {}
    QString str() const { return variant().toString(); }
};

class CFBooleanMBS final : public CFObjectMBS {
public:
    explicit CFBooleanMBS(bool flag) : CFObjectMBS(flag) {}
    bool value() const { return variant().toBool(); }
};

namespace CFGlobalsMBS {
inline CFStringMBS NewCFStringMBS(const QString& text)
{
    return CFStringMBS(text);
}
inline CFBooleanMBS NewCFBooleanMBS(bool flag)
{
    return CFBooleanMBS(flag);
}
} // namespace CFGlobalsMBS

// Stands for the running application's own domain (its bundle identifier).
inline const CFStringMBS kCFPreferencesCurrentApplication{QStringLiteral("kCFPreferencesCurrentApplication")};

// The preferences system: each value is stored with its type (a Boolean as a
// Boolean, a text as a text) and is on disk when the call returns.
class CFPreferencesMBS {
public:
    void SetAppValue(const CFStringMBS& key, const CFObjectMBS& value, const CFStringMBS& application);
    // The value stored under `key`, as the file holds it (a Boolean may come
    // back as the text "true" or "false"); an invalid value when the key is
    // missing or the file cannot be read or is damaged. Reading never writes.
    // A file that is no regular file is said on standard error.
    QVariant CopyAppValue(const CFStringMBS& key, const CFStringMBS& application) const;
};
