#pragma once

#include <QString>

// Texts of the update window and of its status line. Each looks its key
// ("UpdateLanguage.<accessor>") up for `language` (empty: the user's
// language), with the English text as the answer where there is no translation.
namespace UpdateLanguage {

QString langCheckForUpdate(const QString& language = {});
QString langVinfoNewVersionsInfo(const QString& language = {});
QString langVinfoCurrent(const QString& language = {});
QString langVinfoDownload(const QString& language = {});
QString langVinfoNewVersion(const QString& language = {});
QString langVinfoProductInfoHelpTag(const QString& language = {});
QString langVinfoProductInfo(const QString& language = {});
QString langAppUpdate(const QString& language = {});
QString langCloseButton(const QString& language = {});
QString langVersionsCheck1(const QString& language = {});
QString langError(const QString& language = {});
QString langVersionsCheck0(const QString& language = {});
QString langVersionsCheck2(const QString& language = {});
QString langVersionsCheck3(const QString& language = {});
QString langVersionsCheck4(const QString& language = {});
QString langVersionsCheck5(const QString& language = {});

} // namespace UpdateLanguage
