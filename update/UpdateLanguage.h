#pragma once

#include <QString>

// The update check's texts a translation can replace. Each accessor looks up
// the key "UpdateLanguage.<name>" in the given language (empty: the user's)
// and falls back to its English text.
namespace UpdateLanguage {

#define FENNROW_UPDATE_LANGUAGE(X) X(langAppUpdate, "Check for update")

#define FENNROW_DECLARE_TEXT(name, english) QString name(const QString& language = {});
FENNROW_UPDATE_LANGUAGE(FENNROW_DECLARE_TEXT)
#undef FENNROW_DECLARE_TEXT

} // namespace UpdateLanguage
