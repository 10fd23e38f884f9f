/*
 * Supplies the real implementations behind Locale and SystemFacts: the system's preferred UI
 * languages, the operating system's name and up to three version numbers, the processor
 * architecture, and the CPU brand name. RunningSystem computes an OsVersion through
 * currentOsVersion on the first version query and keeps it for later calls. On macOS the data
 * comes from Qt and sysctl. Elsewhere it comes from QSysInfo, the os-release files,
 * /etc/debian_version and /proc/cpuinfo.
 */
#include "platform/SystemInformation.h"

#include "platform/Runtime.h"

#include <QFile>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <optional>

#ifdef Q_OS_MACOS
#include <sys/sysctl.h>
#endif

namespace platform {

namespace {

class SystemLocale final : public Locale {
public:
    QStringList preferredLanguages() override { return QLocale::system().uiLanguages(); }
};

struct OsVersion {
    QString name;
    std::array<int, 3> numbers{0, 0, 0};
};

// The leading numbers of a version text ("12.11", "22.04", "6.1.0-18-amd64"),
// or none when it does not start with a digit.
QList<int> leadingNumbers(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    QList<int> numbers;
    // The loop stops at the first group that did not match, so the list holds zero to three
    // numbers; "22.04" gives {22, 4}, since toInt drops the leading zero.
    for (int i = 1; i <= 3 && match.hasMatch() && match.hasCaptured(i); ++i)
        numbers << match.captured(i).toInt();
    return numbers;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// One field of os-release(5), unquoted.
QString osReleaseField(const QString& key)
{
    // The /usr/lib copy is read only when /etc/os-release is missing, unreadable or empty.
    QString text = readText(QStringLiteral("/etc/os-release"));
    if (text.isEmpty())
        text = readText(QStringLiteral("/usr/lib/os-release"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Matching on "key=" keeps NAME from matching PRETTY_NAME or a longer key; the first
        // matching line wins.
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // Only one pair of matching outer quotes is stripped: "Debian GNU/Linux" in double quotes
        // loses them, while a value opened with " and closed with ' keeps both.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

OsVersion currentOsVersion()
{
    OsVersion os;
#ifdef Q_OS_MACOS
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    os.name = QStringLiteral("macOS\u00AE");
    // Qt reports a version part it does not know as a negative number, so the minor and micro
    // parts are clamped to 0.
    os.numbers = {current.majorVersion(), std::max(current.minorVersion(), 0), std::max(current.microVersion(), 0)};
#else
    const QString versionId = QSysInfo::productVersion();
    QList<int> numbers = leadingNumbers(versionId);
    if (!numbers.isEmpty()) {
        os.name = osReleaseField(QStringLiteral("NAME"));
        if (os.name.isEmpty())
            os.name = QSysInfo::productType();
        // Debian names only its major release in os-release; the point
        // release is in debian_version.
        const QString point = readText(QStringLiteral("/etc/debian_version")).trimmed();
        // For example, a versionId of "12" and a debian_version of "12.11" give {12, 11}. A text
        // such as "trixie/sid" fails the prefix test and leaves the numbers unchanged.
        if (point.startsWith(versionId + QLatin1Char('.')))
            numbers = leadingNumbers(point);
    } else {
        // A rolling distribution has no version of its own: name the kernel.
        os.name = QSysInfo::kernelType();
        if (!os.name.isEmpty())
            os.name[0] = os.name[0].toUpper();
        numbers = leadingNumbers(QSysInfo::kernelVersion());
    }
    // At most three numbers are copied, and any part that was not found stays 0.
    for (int i = 0; i < numbers.size(); ++i)
        os.numbers[i] = numbers[i];
#endif
    return os;
}

QString brandString()
{
#ifdef Q_OS_MACOS
    char buffer[256] = {};
    size_t size = sizeof buffer;
    if (sysctlbyname("machdep.cpu.brand_string", buffer, &size, nullptr, 0) != 0)
        return {};
    return QString::fromUtf8(buffer);
#else
    for (const QString& line : readText(QStringLiteral("/proc/cpuinfo")).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // colon > 0 skips lines with no colon or an empty key. When no "model name" line exists,
        // the result is empty.
        if (colon > 0 && line.left(colon).trimmed() == QLatin1String("model name"))
            return line.mid(colon + 1).trimmed();
    }
    return {};
#endif
}

class RunningSystem final : public SystemFacts {
public:
    QString systemName() override { return os().name; }
    int majorVersion() override { return os().numbers[0]; }
    int minorVersion() override { return os().numbers[1]; }
    int bugFixVersion() override { return os().numbers[2]; }
    bool isARM() override
    {
        const QString arch = QSysInfo::currentCpuArchitecture();
        return arch.startsWith(QLatin1String("arm")) || arch.startsWith(QLatin1String("aarch64"));
    }
    QString cpuBrandString() override { return brandString(); }

private:
    // The platform line asks for all four parts in a row, at every start;
    // the system does not change while the application runs.
    const OsVersion& os()
    {
        // Only the first call reads the system; every later call returns the stored value.
        if (!os_)
            os_ = currentOsVersion();
        return *os_;
    }
    std::optional<OsVersion> os_;
};

} // namespace

Locale& Locale::real()
{
    // The object is constructed on the first call and shared by every later caller.
    static SystemLocale locale;
    return locale;
}

SystemFacts& SystemFacts::real()
{
    static RunningSystem system;
    return system;
}

} // namespace platform

QString UtilitiesGlobalsMBS::ApplicationNameMBS(const platform::Application& app)
{
    return app.ExecutableFile().Name();
}
