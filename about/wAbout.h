#pragma once

#include "platform/Window.h"

#include <QString>

class QPainter;
class QRegion;

// The About window: name, version, platform and processor lines, the feature
// text with a full-text overlay, the maker's logo, a QR code of the product
// page and a footer with two links. One instance at a time.
class wAbout final : public platform::Window {
public:
    // The open About window, or a new one, built and opened.
    static wAbout& instance();

    wAbout();

    // True while the version line shows the long build form.
    bool ShowBuildInfo = false;

    // The controls, found by name.
    platform::Label* VersionsText() const;
    platform::Label* ProgTitel() const;
    platform::Label* PlatformLabel() const;
    platform::Label* CopyrightText() const;
    platform::Label* LabelAppInfo() const;
    platform::Canvas* cvApp() const;
    platform::Canvas* cvQR1() const;
    platform::Label* CPULabel() const;
    platform::Label* VelnorHomepage() const;
    platform::TextArea* taCompleteInfo() const;
    platform::Rectangle* raClick() const;
    platform::Label* LabelClick() const;
    platform::Timer* Timer1() const;
    platform::Label* VelnorMail() const;

    // Control handlers.
    bool VersionsText_MouseDown(platform::Label& label, int x, int y);
    void CopyrightText_Opening(platform::Label& label);
    bool LabelAppInfo_MouseDown(platform::Label& label, int x, int y);
    void cvApp_Opening(platform::Canvas& canvas);
    void cvQR1_Opening(platform::Canvas& canvas);
    void cvQR1_MouseExit(platform::Canvas& canvas);
    void cvQR1_MouseEnter(platform::Canvas& canvas);
    bool VelnorHomepage_MouseDown(platform::Label& label, int x, int y);
    void VelnorHomepage_MouseEnter(platform::Label& label);
    void VelnorHomepage_MouseExit(platform::Label& label);
    bool taCompleteInfo_MouseDown(platform::TextArea& area, int x, int y);
    void taCompleteInfo_Opening(platform::TextArea& area);
    bool taCompleteInfo_KeyDown(platform::TextArea& area, const QString& key);
    void taCompleteInfo_MouseMove(platform::TextArea& area, int x, int y);
    void raClick_Opening(platform::Rectangle& rectangle);
    void LabelClick_Opening(platform::Label& label);
    void Timer1_Action(platform::Timer& timer);
    void VelnorMail_MouseEnter(platform::Label& label);
    void VelnorMail_MouseExit(platform::Label& label);
    bool VelnorMail_MouseDown(platform::Label& label, int x, int y);

    // The window's own events.
    void Event_Opening() override;
    void Event_Paint(QPainter& g, const QRegion& areas) override;
    bool Event_KeyDown(const QString& key) override;

    void ToggleBuildString();
    void UpdateItems();

private:
    void buildControls();
};
