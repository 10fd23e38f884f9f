/*
 * Points HOME at a new temporary folder that has Pictures and .config in it, and points
 * XDG_CONFIG_HOME at that .config, for as long as the object lives. The destructor puts back the
 * previous values, and writeFile places files under the folder.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME"))
{
    QDir(dir_.path()).mkpath(QStringLiteral("Pictures"));
    QDir(dir_.path()).mkpath(QStringLiteral(".config"));
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
    // Turning test mode off makes QStandardPaths answer from the HOME and XDG_CONFIG_HOME set
    // here.
    QStandardPaths::setTestModeEnabled(false);
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    // An empty saved value is taken as unset, so a variable that was set but empty ends up unset.
    if (oldConfig_.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig_);
}

QString TempHome::writeFile(const QString& relativePath, const QByteArray& contents) const
{
    const QString path = dir_.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}
