#include "platform/SystemInformation.h"

#include <QLocale>

namespace platform {

namespace {
class SystemLocale final : public Locale {
public:
    QStringList preferredLanguages() override { return QLocale::system().uiLanguages(); }
};
} // namespace

Locale& Locale::real()
{
    static SystemLocale locale;
    return locale;
}

} // namespace platform
