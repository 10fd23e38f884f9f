#include "platform/Preferences.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace platform {

QString preferencesFile(const QString& domain)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + domain
        + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> openPreferences(const QString& domain)
{
    const QString file = preferencesFile(domain);
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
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
    if (settings) {
        settings->setValue(key.str(), value.variant());
        settings->sync();
    }
    // Nothing else tells the user that preferences are not kept: say so on
    // standard error, once until a write succeeds again.
    static bool failureReported = false;
    if (settings && settings->status() == QSettings::NoError) {
        failureReported = false;
    } else if (!failureReported) {
        failureReported = true;
        std::fprintf(stderr, "Fennrow Screen Capture: cannot write the preferences file %s%s\n",
                     QFile::encodeName(platform::preferencesFile(domain)).constData(),
                     settings ? "" : ", which is not a regular file");
    }
}

QVariant CFPreferencesMBS::CopyAppValue(const CFStringMBS& key, const CFStringMBS& application) const
{
    const QString domain = domainOf(application);
    if (domain.isEmpty() || key.str().isEmpty())
        return {};
    const std::unique_ptr<QSettings> settings = platform::openPreferences(domain);
    // Said once until a read succeeds again: every value of the launch is
    // asked for in turn.
    static bool failureReported = false;
    if (!settings) {
        if (!failureReported)
            std::fprintf(stderr,
                         "Fennrow Screen Capture: cannot read the preferences file %s, which is not a regular file; "
                         "the defaults apply\n",
                         QFile::encodeName(platform::preferencesFile(domain)).constData());
        failureReported = true;
        return {};
    }
    failureReported = false;
    // A damaged or unreadable file gives nothing at all, rather than the part
    // that happened to parse.
    if (settings->status() != QSettings::NoError)
        return {};
    return settings->value(key.str());
}
