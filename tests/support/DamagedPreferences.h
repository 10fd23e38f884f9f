#pragma once

#include <QByteArray>

#include <vector>

// A preferences file damaged in one of the ways Qt 6.4 meets: some it reports
// as it opens the file, some only once a value of the damaged part is read,
// and some not at all. The lines that do parse hold settings other than the
// defaults (colour icon, launcher count, JPG), so that a launch that takes
// them shows.
struct DamagedPreferences {
    const char* what;
    QByteArray bytes;
};

inline std::vector<DamagedPreferences> damagedPreferences()
{
    const QByteArray set("[General]\nUseColorIcons=true\nDockIconVisible=true\nFileExtension=.jpg\n");
    const QByteArray bom("\xEF\xBB\xBF");
    return {
        {"a section header without its end", set + "EnableNotify=true\n[Wind\xff\xfe\n"},
        {"a line without =", "[General]\nUseColorIcons=true\nEnableNotify\nDockIconVisible=true\nFileExtension=.jpg\n"},
        {"the last line cut in its key", set + "EnableNot"},
        {"the last line cut in its value", set + "EnableNotify=tr"},
        {"binary junk", set + QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\xe0\n", 21)},
        {"binary junk with an =", set + QByteArray("\x01\xff=\0\x80\n", 6)},
        {"text that is no UTF-8", set + "Owner=J\xf6rg\n"},
        {"a byte-order mark and a line without =", bom + set + "EnableNotify\n"},
    };
}
