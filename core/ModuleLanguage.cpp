/*
 * Defines every accessor listed in ModuleLanguage.h; each looks up its own key, with its English
 * text as the fallback.
 */
#include "core/ModuleLanguage.h"

#include "platform/SystemServices.h"

namespace ModuleLanguage {

// For langQuit, the key is "ModuleLanguage.langQuit" and the fallback is "Quit application".
#define FENNROW_DEFINE_TEXT(name, english)                                                                            \
    QString name(const QString& language)                                                                             \
    {                                                                                                                 \
        return platform::LocalizedString(QStringLiteral("ModuleLanguage." #name), QStringLiteral(english), language); \
    }
FENNROW_MODULE_LANGUAGE(FENNROW_DEFINE_TEXT)
#undef FENNROW_DEFINE_TEXT

} // namespace ModuleLanguage
