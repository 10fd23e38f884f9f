#pragma once

#include "platform/MenuBar.h"
#include "platform/Window.h"

#include <QObject>
#include <QPointer>

// A Window-menu item that stands for a window: choosing it shows the window.
// The item leaves its menu when the window closes.
class WindowMenuItem : public platform::MenuItem {
public:
    explicit WindowMenuItem(platform::Window* window);

    bool Event_MenuItemSelected() override;
    void Constructor(platform::Window* window);
    bool IsWindow(const platform::Window* window) const;

    QPointer<platform::Window> mWindow;

private:
    void leaveMenu();

    QObject watch_; // ends the watch on the window with the item
};
