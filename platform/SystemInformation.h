#pragma once

#include "platform/Replaceable.h"

#include <QString>
#include <QStringList>

namespace platform {

class Application;

// The user's preferred languages, most preferred first.
class Locale : public Replaceable<Locale> {
public:
    virtual ~Locale() = default;
    virtual QStringList preferredLanguages() = 0;
    static Locale& real();
};

// The running operating system and processor.
class SystemFacts : public Replaceable<SystemFacts> {
public:
    virtual ~SystemFacts() = default;
    // The system's name as a platform line shows it: "macOS®" on a Mac, the
    // distribution's name (or the kernel's) elsewhere.
    virtual QString systemName() = 0;
    // The system's own version numbers; a number it does not have is 0.
    virtual int majorVersion() = 0;
    virtual int minorVersion() = 0;
    virtual int bugFixVersion() = 0;
    // Whether the processor is an ARM one (Apple silicon on a Mac).
    virtual bool isARM() = 0;
    // The processor's brand name, or empty when the system does not tell.
    virtual QString cpuBrandString() = 0;
    static SystemFacts& real();
};

} // namespace platform

class NSLocaleMBS {
public:
    static QStringList preferredLanguages() { return platform::Locale::instance().preferredLanguages(); }
};

class SystemInformationMBS {
public:
    static QString SystemName() { return platform::SystemFacts::instance().systemName(); }
    static int MacMajorVersion() { return platform::SystemFacts::instance().majorVersion(); }
    static int MacMinorVersion() { return platform::SystemFacts::instance().minorVersion(); }
    static int MacBugFixVersion() { return platform::SystemFacts::instance().bugFixVersion(); }
    static bool isARM() { return platform::SystemFacts::instance().isARM(); }
    static QString CPUBrandString() { return platform::SystemFacts::instance().cpuBrandString(); }
    // macOS 10.8 (or, with orNewer, a later one). Elsewhere the desktop has
    // what a current system has.
    static bool isMountainLion(bool orNewer)
    {
#ifdef Q_OS_MACOS
        const int major = MacMajorVersion(), minor = MacMinorVersion();
        return orNewer ? (major > 10 || (major == 10 && minor >= 8)) : (major == 10 && minor == 8);
#else
        return orNewer;
#endif
    }
};

class UtilitiesGlobalsMBS {
public:
    // The running application's name: the name of its executable file, which
    // the bundle gives the application's name.
    static QString ApplicationNameMBS(const platform::Application& app);
};
