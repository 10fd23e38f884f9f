#pragma once

#include "platform/Replaceable.h"

#include <QStringList>

namespace platform {

// The user's preferred languages, most preferred first.
class Locale : public Replaceable<Locale> {
public:
    virtual ~Locale() = default;
    virtual QStringList preferredLanguages() = 0;
    static Locale& real();
};

} // namespace platform

class NSLocaleMBS {
public:
    static QStringList preferredLanguages() { return platform::Locale::instance().preferredLanguages(); }
};
