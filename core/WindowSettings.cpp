/*
 * Builds the preferences window and keeps it in step with the settings held in Module1. The
 * constructor adds each control under a name that its accessor later looks up, and wires each
 * control's events to a member handler. Each handler copies the control's new state into a Module1
 * field and then calls Module1::writePrefs. Event_Opening runs the other way: it loads the
 * controls from those fields, adds an item for the window to the Window menu and selects the saved
 * output format. Module1::DataLoaded is false during that loading, so the format handler does not
 * write back the value it is being set to.
 */
#include "core/WindowSettings.h"

#include "core/App.h"
#include "core/MainMenuBar.h"
#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "core/Pictures.h"
#include "core/WindowMenuItem.h"

#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

#include <QScopedValueRollback>

using namespace platform;

WindowSettings& WindowSettings::instance()
{
    return singleInstance<WindowSettings>();
}

WindowSettings::WindowSettings()
{
    setTitle(ModuleLanguage::langSettings(QString()));
    setContentSize(421, 170);
    setMinimumContentSize(64, 64);
    setMaximumContentSize(32000, 32000);
    setResizable(false);
    setTitleBarButtons(true, true, false);
    setCentered(true);

    // The rooms are laid out for a system font of 12 pixels; with the larger
    // fonts of many desktops a text that outgrows its room gets a smaller one.
    auto* dock = add<CheckBox>(QStringLiteral("cbDockIconVisible"));
    dock->setFontShrinksToFit();
    dock->setCaption(ModuleLanguage::langShowIconInDock(QString()));
    dock->setBounds(64, 60, 337, 20);
    dock->setTabIndex(0);
    dock->ValueChanged = [this](CheckBox& box) { cbDockIconVisible_ValueChanged(box); };

    // The string given to add is the key the matching accessor below passes to control, so the two
    // must be changed together.
    auto* colour = add<CheckBox>(QStringLiteral("cbUseColorIcons"));
    colour->setFontShrinksToFit();
    colour->setCaption(ModuleLanguage::langDisplayInColor(QString()));
    colour->setBounds(64, 25, 337, 20);
    colour->setTabIndex(1);
    colour->ValueChanged = [this](CheckBox& box) { cbUseColorIcons_ValueChanged(box); };

    auto* icon = add<Canvas>(QStringLiteral("cvApp"));
    // The starting picture; cbUseColorIcons_ValueChanged later chooses among four by the box and
    // the dark mode.
    icon->setBackdrop(Screencapture32());
    icon->setBounds(20, 20, 32, 32);
    icon->setTabIndex(2);

    auto* label = add<Label>(QStringLiteral("Label1"));
    label->setFontShrinksToFit();
    label->setText(ModuleLanguage::langOutputFormat(QString()));
    label->setReadableTextColor(Color(0x000000));
    label->setBounds(84, 130, 100, 20);
    label->setTabIndex(3);

    auto* format = add<PopupMenu>(QStringLiteral("PopupMenu1"));
    format->setFontShrinksToFit();
    format->setBounds(204, 130, 123, 20);
    format->setTabIndex(4);
    format->Opening = [this](PopupMenu& menu) { PopupMenu1_Opening(menu); };
    format->SelectionChanged = [this](PopupMenu& menu, const PopupMenu::Row& item) {
        PopupMenu1_SelectionChanged(menu, item);
    };

    auto* notify = add<CheckBox>(QStringLiteral("cbDockIconVisible1"));
    notify->setFontShrinksToFit();
    notify->setCaption(ModuleLanguage::langEnableNotify(QString()));
    notify->setBounds(64, 95, 345, 20);
    notify->setTabIndex(5);
    notify->ValueChanged = [this](CheckBox& box) { cbDockIconVisible1_ValueChanged(box); };
    // Opening shows this box only when SystemInformationMBS::isMountainLion(true) holds and then
    // loads it from Module1::EnableNotify; otherwise the box is hidden.
    notify->Opening = [this](CheckBox& box) { cbDockIconVisible1_Opening(box); };
}

CheckBox* WindowSettings::cbDockIconVisible() const
{
    return control<CheckBox>(QStringLiteral("cbDockIconVisible"));
}

CheckBox* WindowSettings::cbUseColorIcons() const
{
    return control<CheckBox>(QStringLiteral("cbUseColorIcons"));
}

Canvas* WindowSettings::cvApp() const
{
    return control<Canvas>(QStringLiteral("cvApp"));
}

Label* WindowSettings::Label1() const
{
    return control<Label>(QStringLiteral("Label1"));
}

PopupMenu* WindowSettings::PopupMenu1() const
{
    return control<PopupMenu>(QStringLiteral("PopupMenu1"));
}

CheckBox* WindowSettings::cbDockIconVisible1() const
{
    return control<CheckBox>(QStringLiteral("cbDockIconVisible1"));
}

void WindowSettings::cbDockIconVisible_ValueChanged(CheckBox& box)
{
    Module1::ShowOrHideAppIcon(box.Value());
    Module1::DockIconVisible = box.Value();
    Module1::writePrefs();
    // SetDockScrCount runs only when the Dock icon is being shown, and only after the preference
    // has been written.
    if (Module1::DockIconVisible)
        Module1::SetDockScrCount();
}

void WindowSettings::cbUseColorIcons_ValueChanged(CheckBox& box)
{
    // Four pictures, picked by the box and the mode: ticked in dark mode gives Screencapture_w32,
    // unticked in light mode gives Screencapture_bw32.
    const bool dark = IsDarkMode();
    if (box.Value())
        cvApp()->setBackdrop(dark ? Screencapture_w32() : Screencapture32());
    else
        cvApp()->setBackdrop(dark ? Screencapture_wbw32() : Screencapture_bw32());
    Module1::UseColorIcons = box.Value();
    // UseColorIcons is already set when CreateMenu and AddMenu run, so a menu built from it gets
    // the new choice.
    App::instance().CreateMenu();
    App::instance().AddMenu();
    Module1::writePrefs();
}

void WindowSettings::PopupMenu1_Opening(PopupMenu& menu)
{
    // text is what the menu shows; tag is the extension that PopupMenu1_SelectionChanged saves and
    // that Event_Opening matches against Module1::PrefsFileExtension.
    const struct {
        const char* text;
        const char* tag;
    } rows[] = {
        {"BMP", ".bmp"}, {"GIF", ".gif"}, {"JPG", ".jpg"}, {"JPEG 2000", ".jp2"},
        {"PDF", ".pdf"}, {"PNG", ".png"}, {"PS", ".ps"},   {"TIF", ".tif"},
    };
    for (const auto& row : rows) {
        menu.AddRow(QLatin1String(row.text));
        menu.setRowTagAt(menu.LastAddedRowIndex(), QLatin1String(row.tag));
    }
}

void WindowSettings::PopupMenu1_SelectionChanged(PopupMenu& menu, const PopupMenu::Row&)
{
    if (!Module1::DataLoaded)
        return;
    // The chosen format is the one the next launch begins with; the extension
    // in use stays as it is.
    Module1::PrefsFileExtension = menu.RowTagAt(menu.SelectedRowIndex()).toString();
    Module1::writePrefs();
}

void WindowSettings::cbDockIconVisible1_ValueChanged(CheckBox& box)
{
    Module1::EnableNotify = box.Value();
    // Only the user's own tick checks for the notification service: a
    // setting shown as the window opens must not end the application, or the
    // user could never open the window to untick it.
    if (box.Value() && !showingNotifySetting_)
        Module1::ActivateNotify();
    Module1::writePrefs();
}

void WindowSettings::cbDockIconVisible1_Opening(CheckBox& box)
{
    if (SystemInformationMBS::isMountainLion(true)) {
        box.setVisible(true);
        // The rollback raises the flag only for the setValue below and puts back its earlier value
        // when the block ends, so ValueChanged can tell this load from a click.
        const QScopedValueRollback showingSetting(showingNotifySetting_, true);
        box.setValue(Module1::EnableNotify);
    } else {
        box.setVisible(false);
    }
}

void WindowSettings::Event_Opening()
{
    setFrameAutosaveName(Title());
    Module1::DataLoaded = false;
    cbDockIconVisible()->setValue(Module1::DockIconVisible);
    cbUseColorIcons()->setValue(Module1::UseColorIcons);

    // A new item is made on every opening. If the menu bar has no WindowMenu child, the item is
    // not appended and is released at the end of this method.
    auto item = std::make_shared<WindowMenuItem>(this);
    item->setText(Title());
    if (const std::shared_ptr<MenuItem> windowMenu = MainMenuBar::instance().Child(QStringLiteral("WindowMenu")))
        windowMenu->Append(item);

    PopupMenu* format = PopupMenu1();
    // The first row whose tag equals the saved extension is selected; with no match the selection
    // is left as it was. With the rows PopupMenu1_Opening adds, ".png" selects row 5.
    for (int row = 0; row < format->RowCount(); ++row) {
        if (format->RowTagAt(row).toString() == Module1::PrefsFileExtension) {
            format->setSelectedRowIndex(row);
            break;
        }
    }
    Module1::DataLoaded = true;
}

void WindowSettings::Event_MenuBarSelected()
{
}

void WindowSettings::Event_Closing()
{
    App::instance().CloseThisWindow(this);
}
