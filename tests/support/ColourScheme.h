#pragma once

#include <QColor>
#include <QPalette>
#include <QSettings>
#include <QString>
#include <QStringList>

// The colour schemes of the desktop's Qt configuration tool (qt6ct), which
// desktops with a dark or light Qt theme use: each file lists the palette's
// colours by role, in the palette's order of roles, once for the active, the
// inactive and the disabled state of a window.
namespace colourscheme {

inline const QString folder = QStringLiteral("/usr/share/qt6ct/colors");

inline QString path(const QString& name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".conf");
}

// The palette the tool gives the application for the scheme in `file`;
// an empty palette when the file lists no colours.
inline QPalette load(const QString& file)
{
    QSettings scheme(file, QSettings::IniFormat);
    QPalette palette;
    bool any = false;
    const std::pair<const char*, QPalette::ColorGroup> groups[] = {
        {"ColorScheme/active_colors", QPalette::Active},
        {"ColorScheme/inactive_colors", QPalette::Inactive},
        {"ColorScheme/disabled_colors", QPalette::Disabled},
    };
    for (const auto& [key, group] : groups) {
        const QStringList colours = scheme.value(QLatin1String(key)).toStringList();
        for (int role = 0; role < colours.size() && role < QPalette::NColorRoles; ++role) {
            palette.setColor(group, QPalette::ColorRole(role), QColor(colours.at(role).trimmed()));
            any = true;
        }
    }
    return any ? palette : QPalette();
}

} // namespace colourscheme
