#include "platform/Preferences.h"

#include <QStandardPaths>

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

void CFPreferencesMBS::SetAppValue(const CFStringMBS& key, const CFObjectMBS& value, const CFStringMBS& application)
{
    const QString domain = application.str() == kCFPreferencesCurrentApplication.str()
        ? QString::fromLatin1(platform::BundleIdentifier)
        : application.str();
    if (domain.isEmpty() || key.str().isEmpty())
        return;
    platform::openPreferences(domain)->setValue(key.str(), value.variant());
}
