#pragma once

#include "platform/MenuBar.h"

// The application's menu bar: File, Edit and Window.
class MainMenuBar : public platform::MenuBar {
public:
    // The one menu bar, built on first use.
    static MainMenuBar& instance();

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Window

private:
    MainMenuBar() = default;
};
