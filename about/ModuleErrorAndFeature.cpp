#include "about/ModuleErrorAndFeature.h"

#include "core/App.h"
#include "core/ModuleLanguage.h"
#include "platform/Shell.h"
#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

#include <QLocale>
#include <QStringList>

namespace ModuleErrorAndFeature {

namespace {


const QString kStars = QStringLiteral("******************************************************");

QString versionText(int major, int minor, int bug)
{
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.') + QString::number(bug);
}

// A header field value of a mailto: link (RFC 6068): UTF-8, everything but
// the unreserved characters and the delimiters a field value may hold
// percent-encoded, so "&", "=", "#" or "%" in a text cannot start another
// field or cut the value short.
QString encodeField(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!$'()*+,;:@"));
}

// A mail body's line ends travel as CR LF pairs.
QString encodeBody(QString body)
{
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return encodeField(body);
}

QString applicationName()
{
    return UtilitiesGlobalsMBS::ApplicationNameMBS(App::instance());
}

void openMail(const QString& subject, const QString& body)
{
    platform::ShowURL(QStringLiteral("mailto:") + ModuleLanguage::langTamrixEmail(QString()) + QStringLiteral("?subject=")
                      + encodeField(subject) + QStringLiteral("&body=") + encodeBody(body));
}

// Greeting, application, build and platform lines: the start of both mails.
QString bodyOpening()
{
    return QStringLiteral("Hello @Tamrix,\n\nI use your application:\n\n") + applicationName() + QLatin1Char('\n') + BuildString
        + QLatin1Char('\n') + PlatformString + QStringLiteral("\n\n");
}

} // namespace

QString ToolchainRelease()
{
    // Short enough for the About window's version line with a long date.
    return QStringLiteral("Qt " QT_VERSION_STR);
}

void MakeBuildString(int mode)
{
    const platform::VersionData& data = App::instance().versionData();
    const QString version = versionText(data.majorVersion, data.minorVersion, data.bugVersion);
    if (mode == 0) {
        QString suffix;
        switch (data.stageCode) {
        case 1:
            suffix = QStringLiteral(" ALPHA 64 Bit");
            break;
        case 2:
            suffix = QStringLiteral(" BETA 64 Bit");
            break;
        default:
            suffix = QStringLiteral("  64 Bit");
            break;
        }
        BuildString = QStringLiteral("Version: ") + version + suffix;
        return;
    }
    const QString buildDate = QLocale().toString(App::BuildDateTime(), QLocale::ShortFormat);
    BuildString = QStringLiteral("Version: ") + version + QStringLiteral(" Builddate: ") + buildDate + QStringLiteral("  ")
        + ToolchainRelease();
}

void MakePlatformString()
{
    PlatformString = QStringLiteral("Platform: ") + SystemInformationMBS::SystemName() + QLatin1Char(' ')
        + versionText(SystemInformationMBS::MacMajorVersion(), SystemInformationMBS::MacMinorVersion(),
                      SystemInformationMBS::MacBugFixVersion());

    if (SystemInformationMBS::isARM()) {
        CPUString = QStringLiteral("CPU: ") + SystemInformationMBS::CPUBrandString();
        return;
    }
    // The shell runner hands back error output too: keep the query's own
    // complaints (a missing tool) out of the text that is split at colons.
    // The filter reads bytes as they are (see GetHWDetails).
    const platform::ShellResult result = platform::runShell(
        QStringLiteral("system_profiler SPHardwareDataType 2>/dev/null| LC_ALL=C grep -a -E 'Processor Name:|Chip:'"));
    const QStringList fields = result.output.split(QLatin1Char(':'));
    CPUString = fields.size() >= 2 ? QStringLiteral("CPU: ") + fields.at(1).trimmed() : QString();
}

void GetHWDetails()
{
    const QList<platform::ScreenInfo> screens = platform::ScreenList();
    QString report = QStringLiteral("My Hardware details:\n\nScreen count: ") + QString::number(screens.size()) + QLatin1Char('\n');
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const platform::ScreenInfo& screen = screens.at(i);
        report += QStringLiteral("Screen ") + QString::number(i + 1) + QStringLiteral(" resolution: ") + QString::number(screen.width)
            + QLatin1Char('x') + QString::number(screen.height) + QStringLiteral(" \u2022 ") + QString::number(screen.depth)
            + QStringLiteral(" Bit\n");
    }
    report += kStars + QLatin1Char('\n');
    // Firmware strings need not be UTF-8. Left to the locale, grep takes a
    // line with other bytes for binary and prints a notice in place of the
    // lines; byte by byte, it passes every line and still drops these two.
    const platform::ShellResult result = platform::runShell(
        QStringLiteral("system_profiler SPHardwareDataType | LC_ALL=C grep -a -v 'Serial Number' | LC_ALL=C grep -a -v "
                       "'Hardware UUID:'"));
    report += result.output + QLatin1Char('\n') + kStars + QLatin1Char('\n');
    ReportString = report;
}

void SendFeatureRequest()
{
    const QString subject = QStringLiteral("Feature Request: ") + applicationName() + QLatin1Char(' ') + BuildString;
    const QString body =
        bodyOpening() + QStringLiteral("I would like to have this new feature in ") + applicationName() + QStringLiteral("\n\n");
    openMail(subject, body);
}

void SendSupportRequest()
{
    GetHWDetails();
    const QString subject = QStringLiteral("Error Report: ") + applicationName() + QLatin1Char(' ') + BuildString;
    const QString body = bodyOpening() + QStringLiteral("I have this problem with ") + applicationName()
        + QStringLiteral("\n\n<Describe your problem here>\n\n\n") + ReportString;
    openMail(subject, body);
}

} // namespace ModuleErrorAndFeature
