#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

// One running copy per user session. The first copy owns a well-known name on
// the session bus; a later launch finds the name taken, asks the owner to
// activate (as opening an application that already runs does) and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Claim {
        Owner,      // this process is the one that runs
        HandedOver, // another process runs; it has been asked to activate
        NoBus,      // no session bus: nothing to coordinate with
        Foreign,    // another program holds the name: this launch stops (see foreignOwner())
    };

    // `activate` runs on the owner, from its event loop, for every later launch.
    SingleInstance(const QDBusConnection& bus, const QString& service, std::function<void()> activate,
                   QObject* parent = nullptr);

    Claim claim();

    // After Claim::Foreign: who holds the name, as a line for the user.
    const QString& foreignOwner() const { return foreignOwner_; }

    // The name of this application's executable, by which a copy of it is
    // told from other programs that hold the name (tests play either).
    void setProgramName(const QString& name) { programName_ = name; }

    // The application's name on the bus, and the path of its object there.
    static QString serviceName();
    static QString objectPath(const QString& service);

public slots:
    void Activate(const QVariantMap& platformData);

private:
    QDBusConnection bus_;
    QString service_;
    std::function<void()> activate_;
    bool exported_ = false;
    QString programName_;
    QString foreignOwner_;
};

} // namespace platform
