#include "update/UpdateLanguage.h"

#include "platform/SystemServices.h"

namespace UpdateLanguage {

QString langCheckForUpdate(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langCheckForUpdate"), QStringLiteral("Check for update"), language);
}

QString langVinfoNewVersionsInfo(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoNewVersionsInfo"), QStringLiteral("Information about the new release:"), language);
}

QString langVinfoCurrent(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoCurrent"), QStringLiteral("Your version:"), language);
}

QString langVinfoDownload(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoDownload"), QStringLiteral("Download new release"), language);
}

QString langVinfoNewVersion(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoNewVersion"), QStringLiteral("Current release:"), language);
}

QString langVinfoProductInfoHelpTag(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoProductInfoHelpTag"), QStringLiteral("Show release notes"), language);
}

QString langVinfoProductInfo(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVinfoProductInfo"), QStringLiteral("Information about the app"), language);
}

QString langAppUpdate(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langAppUpdate"), QStringLiteral("Check for update"), language);
}

QString langCloseButton(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langCloseButton"), QStringLiteral("Close"), language);
}

QString langVersionsCheck1(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck1"), QStringLiteral(" Not enough paretemers for function CheckVersion()"), language);
}

QString langError(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langError"), QStringLiteral("Error:"), language);
}

QString langVersionsCheck0(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck0"), QStringLiteral("You have the current release"), language);
}

QString langVersionsCheck2(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck2"), QStringLiteral(" CheckVersion(): incorrect ULR or server not available"), language);
}

QString langVersionsCheck3(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck3"), QStringLiteral(" CheckUpdate(): incorrect XML format in zr.plist or file not available"), language);
}

QString langVersionsCheck4(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck4"), QStringLiteral(" CheckUpdate(): syntax error in zr.plit. File cannot read or versions information not available"), language);
}

QString langVersionsCheck5(const QString& language)
{
    return platform::LocalizedString(QStringLiteral("UpdateLanguage.langVersionsCheck5"), QStringLiteral("Your app needs to be updated"), language);
}

} // namespace UpdateLanguage
