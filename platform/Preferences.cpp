#include "platform/Preferences.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace platform {

QString preferencesFile(const QString& domain)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + domain
        + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> openPreferences(const QString& domain)
{
    return std::make_unique<QSettings>(preferencesFile(domain), QSettings::IniFormat);
}

} // namespace platform

namespace {

QString domainOf(const CFStringMBS& application)
{
    return application.str() == kCFPreferencesCurrentApplication.str() ? QString::fromLatin1(platform::BundleIdentifier)
                                                                        : application.str();
}

} // namespace

void CFPreferencesMBS::SetAppValue(const CFStringMBS& key, const CFObjectMBS& value, const CFStringMBS& application)
{
    const QString domain = domainOf(application);
    if (domain.isEmpty() || key.str().isEmpty())
        return;
    const std::unique_ptr<QSettings> settings = platform::openPreferences(domain);
    settings->setValue(key.str(), value.variant());
    settings->sync();
    // Nothing else tells the user that preferences are not kept: say so on
    // standard error, once until a write succeeds again.
    static bool failureReported = false;
    if (settings->status() == QSettings::NoError) {
        failureReported = false;
    } else if (!failureReported) {
        failureReported = true;
        std::fprintf(stderr, "Fennrow Screen Capture: cannot write the preferences file %s\n",
                     QFile::encodeName(settings->fileName()).constData());
    }
}

QVariant CFPreferencesMBS::CopyAppValue(const CFStringMBS& key, const CFStringMBS& application) const
{
    const QString domain = domainOf(application);
    if (domain.isEmpty() || key.str().isEmpty())
        return {};
    const std::unique_ptr<QSettings> settings = platform::openPreferences(domain);
    // A damaged or unreadable file gives nothing at all, rather than the part
    // that happened to parse.
    if (settings->status() != QSettings::NoError)
        return {};
    return settings->value(key.str());
}
