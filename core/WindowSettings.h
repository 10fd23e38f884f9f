#pragma once

#include "platform/Window.h"

// The preferences window: status icon in colour, Dock icon, notifications
// and the output format written to the preferences.
class WindowSettings : public platform::Window {
public:
    // The open preferences window, or a new one.
    static WindowSettings& instance();

    WindowSettings();

    platform::CheckBox* cbDockIconVisible() const;
    platform::CheckBox* cbUseColorIcons() const;
    platform::Canvas* cvApp() const;
    platform::Label* Label1() const;
    platform::PopupMenu* PopupMenu1() const;
    platform::CheckBox* cbDockIconVisible1() const;

    void cbDockIconVisible_ValueChanged(platform::CheckBox& box);
    void cbUseColorIcons_ValueChanged(platform::CheckBox& box);
    void PopupMenu1_Opening(platform::PopupMenu& menu);
    void PopupMenu1_SelectionChanged(platform::PopupMenu& menu, const platform::PopupMenu::Row& item);
    void cbDockIconVisible1_ValueChanged(platform::CheckBox& box);
    void cbDockIconVisible1_Opening(platform::CheckBox& box);
    void Event_Opening() override;
    void Event_MenuBarSelected() override;
    void Event_Closing() override;

private:
    bool showingNotifySetting_ = false; // the notifications box is set to the setting, not by the user
};
