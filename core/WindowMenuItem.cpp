/*
 * Ties a menu item to a window through a QPointer, so a destroyed window reads as null; choosing
 * the item shows the window, and the window's closed signal removes the item from its parent menu.
 */
#include "core/WindowMenuItem.h"

#include <QCoreApplication>
#include <QTimer>

WindowMenuItem::WindowMenuItem(platform::Window* window)
{
    Constructor(window);
}

void WindowMenuItem::Constructor(platform::Window* window)
{
    mWindow = window;
    if (window)
        QObject::connect(window, &platform::Window::closed, &watch_, [this] { leaveMenu(); });
}

bool WindowMenuItem::Event_MenuItemSelected()
{
    if (mWindow)
        mWindow->Show();
    return false;
}

bool WindowMenuItem::IsWindow(const platform::Window* window) const
{
    // A null argument never matches, even after mWindow itself has become null.
    return window && mWindow.data() == window;
}

void WindowMenuItem::leaveMenu()
{
    MenuItem* menu = parent();
    if (!menu)
        return;
    // The menu may hold the last reference: keep the item until the window's
    // signal is over.
    if (std::shared_ptr<MenuItem> keep = weak_from_this().lock())
        QTimer::singleShot(0, qApp, [keep] {});
    menu->Remove(this);
}
