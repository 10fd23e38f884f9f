#pragma once

#include "platform/Window.h"
#include "update/MacPADVersionCheckSocket.h"

// The update window: shows the running version, checks the version
// description file as soon as it opens and on every press of the check
// button, and shows the outcome, the release notes of an offered version and
// a button that opens its download in the browser. At most one is open.
class VersionsCheckWindow : public platform::Window {
public:
    VersionsCheckWindow();

    // The open update window, or a new one (which starts a check as it opens).
    static VersionsCheckWindow& instance();

    platform::Label* StaticText2() const { return staticText2_; }
    platform::Label* CurVersionsText() const { return curVersionsText_; }
    platform::Label* AktuelleVersionText() const { return aktuelleVersionText_; }
    platform::Label* NewVersionText() const { return newVersionText_; }
    platform::Label* InfoText() const { return infoText_; }
    platform::PushButton* CheckButton() const { return checkButton_; }
    platform::Label* ProduktInfoText() const { return produktInfoText_; }
    platform::Label* StaticText4() const { return staticText4_; }
    platform::TextArea* InformationField() const { return informationField_; }
    platform::PushButton* DownloadBevelButton() const { return downloadBevelButton_; }
    MacPADVersionCheckSocket& VersionSocket() { return versionSocket_; }
    platform::Separator* Separator1() const { return separator1_; }
    platform::ProgressWheel* Progress() const { return progress_; }
    platform::PushButton* PushButton1() const { return pushButton1_; }
    platform::Label* LabelAppname() const { return labelAppname_; }

    void StaticText2_Opening(platform::Label& label);
    void AktuelleVersionText_Opening(platform::Label& label);
    void CheckButton_Pressed(platform::PushButton& button);
    void CheckButton_Opening(platform::PushButton& button);
    bool ProduktInfoText_MouseDown(platform::Label& label, qint64 x, qint64 y);
    void ProduktInfoText_Opening(platform::Label& label);
    void StaticText4_Opening(platform::Label& label);
    void DownloadBevelButton_Pressed(platform::PushButton& button);
    void DownloadBevelButton_Opening(platform::PushButton& button);
    void VersionSocket_Finished(MacPADVersionCheckSocket& socket, qint64 code);
    void PushButton1_Pressed(platform::PushButton& button);
    void PushButton1_Opening(platform::PushButton& button);
    void LabelAppname_Opening(platform::Label& label);
    void Event_Opening() override;

private:
    void setUp();
    void createControls();
    void showResultCommon();
    // Sizes the status line to its text and keeps the product link clear of it.
    void fitStatusLine();

    // Released with the window; a check still under way ends with it.
    MacPADVersionCheckSocket versionSocket_;

    platform::Label* staticText2_ = nullptr;
    platform::Label* curVersionsText_ = nullptr;
    platform::Label* aktuelleVersionText_ = nullptr;
    platform::Label* newVersionText_ = nullptr;
    platform::Label* infoText_ = nullptr;
    platform::PushButton* checkButton_ = nullptr;
    platform::Label* produktInfoText_ = nullptr;
    platform::Label* staticText4_ = nullptr;
    platform::TextArea* informationField_ = nullptr;
    platform::PushButton* downloadBevelButton_ = nullptr;
    platform::Separator* separator1_ = nullptr;
    platform::ProgressWheel* progress_ = nullptr;
    platform::PushButton* pushButton1_ = nullptr;
    platform::Label* labelAppname_ = nullptr;
};
