/*
 * Expands FENNROW_UPDATE_LANGUAGE once per entry into an accessor that looks up its localized
 * string, falling back to the English text.
 */
#include "update/UpdateLanguage.h"

#include "platform/SystemServices.h"

namespace UpdateLanguage {

// #name makes the key suffix, so langAppUpdate looks up "UpdateLanguage.langAppUpdate".
#define FENNROW_DEFINE_TEXT(name, english)                                                                            \
    QString name(const QString& language)                                                                             \
    {                                                                                                                 \
        return platform::LocalizedString(QStringLiteral("UpdateLanguage." #name), QStringLiteral(english), language); \
    }
FENNROW_UPDATE_LANGUAGE(FENNROW_DEFINE_TEXT)
#undef FENNROW_DEFINE_TEXT

} // namespace UpdateLanguage
