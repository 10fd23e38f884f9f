#include "update/VersionsCheckWindow.h"

#include "core/Module1.h"
#include "core/ModuleLanguage.h"
#include "core/Pictures.h"
#include "platform/SystemServices.h"
#include "update/ModuleUpdater.h"
#include "update/UpdateLanguage.h"

#include <QRect>
#include <QUrl>

using platform::Anchors;
using platform::Color;
using platform::Label;
using platform::PushButton;

namespace {

constexpr quint32 Accent = 0x2CAAE7;
constexpr quint32 Red = 0xFF0000;
constexpr quint32 Black = 0x000000;
constexpr quint32 White = 0xFFFFFF;

constexpr Anchors TopLeft{true, true, false, false};

// The labels' text: black, and white in the dark appearance, where black
// would stand unread on the window's dark background.
QColor labelInk()
{
    return Color(platform::IsDarkMode() ? White : Black);
}

// The status line and the product link below it. Error lines are long (and
// longer in German): one that wraps takes the rows down to the separator,
// and the link steps aside under the check button, where nothing else
// stands; a line that still does not fit gets a smaller font.
constexpr QRect StatusLine(141, 65, 277, 20);
constexpr int StatusRoomHeight = 55; // down to the separator
constexpr QRect ProductLink(141, 90, 164, 20);
constexpr QRect ProductLinkAside(430, 90, 164, 20);

// The download address comes from the network: only a web page may reach the
// browser, never a local file or another program's scheme.
// The address to hand the browser: white space around it dropped, blanks and
// other characters an address may not hold percent-encoded. Empty unless it
// is an http or https address with a host.
QString webAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    const bool strict = url.isValid();
    if (!strict)
        url = QUrl(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return strict ? trimmed : url.toString(QUrl::FullyEncoded);
}

// The download is offered as an installer package; the browser gets its zip.
QString downloadAddress(const QString& downloadURL)
{
    QString address = downloadURL;
    const qsizetype at = address.indexOf(QLatin1String(".pkg"));
    if (at >= 0)
        address.replace(at, 4, QStringLiteral(".zip"));
    return address;
}

void place(platform::Control& control, int left, int top, int width, int height, Anchors anchors, int tabIndex,
           bool visible)
{
    control.setBounds(left, top, width, height);
    control.setAnchors(anchors);
    control.setTabIndex(tabIndex);
    control.widget()->setVisible(visible);
}

} // namespace

VersionsCheckWindow::VersionsCheckWindow()
{
    setUp();
    createControls();
}

VersionsCheckWindow& VersionsCheckWindow::instance()
{
    return platform::singleInstance<VersionsCheckWindow>();
}

void VersionsCheckWindow::setUp()
{
    setTitle(UpdateLanguage::langCheckForUpdate());
    if (const platform::PictureRef backdrop = Screencapture128_About())
        setBackdrop(*backdrop);
    setContentSize(626, 429);
    setMinimumContentSize(450, 200);
    setMaximumContentSize(32000, 32000);
    setResizable(true);
    setTitleBarButtons(true, true, false);
    setCentered(true);
}

void VersionsCheckWindow::createControls()
{
    // The rooms are laid out for a system font of 12 pixels; with the larger
    // fonts of many desktops a text that outgrows its room gets a smaller one.
    staticText2_ = add<Label>(QStringLiteral("StaticText2"));
    staticText2_->setFontShrinksToFit();
    staticText2_->setTextColor(labelInk());
    staticText2_->setText(UpdateLanguage::langVinfoCurrent());
    place(*staticText2_, 141, 43, 80, 20, TopLeft, 0, true); // up to the version beside it
    staticText2_->Opening = [this](Label& l) { StaticText2_Opening(l); };

    curVersionsText_ = add<Label>(QStringLiteral("CurVersionsText"));
    curVersionsText_->setFontShrinksToFit();
    curVersionsText_->setTextColor(labelInk());
    place(*curVersionsText_, 221, 43, 100, 20, TopLeft, 1, true);
    curVersionsText_->setText(QStringLiteral("Version"));

    aktuelleVersionText_ = add<Label>(QStringLiteral("AktuelleVersionText"));
    aktuelleVersionText_->setFontShrinksToFit();
    aktuelleVersionText_->setTextColor(labelInk());
    aktuelleVersionText_->setText(UpdateLanguage::langVinfoNewVersion());
    place(*aktuelleVersionText_, 430, 43, 105, 20, TopLeft, 6, false); // room for the German label
    aktuelleVersionText_->Opening = [this](Label& l) { AktuelleVersionText_Opening(l); };

    newVersionText_ = add<Label>(QStringLiteral("NewVersionText"));
    newVersionText_->setFontShrinksToFit();
    newVersionText_->setTextColor(labelInk());
    place(*newVersionText_, 537, 43, 97, 20, TopLeft, 7, false);
    newVersionText_->setText(QStringLiteral("Version"));

    infoText_ = add<Label>(QStringLiteral("InfoText"));
    infoText_->setFontShrinksToFit();
    infoText_->setTextColor(labelInk());
    place(*infoText_, StatusLine.left(), StatusLine.top(), StatusLine.width(), StatusLine.height(), TopLeft, 2, false);
    infoText_->setMultiline(true);
    infoText_->setText(QStringLiteral("Info:"));

    checkButton_ = add<PushButton>(QStringLiteral("CheckButton"));
    checkButton_->setFontShrinksToFit();
    checkButton_->setCaption(UpdateLanguage::langAppUpdate());
    place(*checkButton_, 430, 65, 174, 20, TopLeft, 8, true);
    checkButton_->setDefault(true);
    checkButton_->Pressed = [this](PushButton& b) { CheckButton_Pressed(b); };
    checkButton_->Opening = [this](PushButton& b) { CheckButton_Opening(b); };

    produktInfoText_ = add<Label>(QStringLiteral("ProduktInfoText"));
    produktInfoText_->setFontShrinksToFit();
    produktInfoText_->setTextColor(labelInk());
    produktInfoText_->setText(UpdateLanguage::langVinfoProductInfo());
    place(*produktInfoText_, ProductLink.left(), ProductLink.top(), ProductLink.width(), ProductLink.height(), TopLeft, 3,
          false);
    produktInfoText_->setFontStyle(0, false, true);
    produktInfoText_->MouseDown = [this](Label& l, int x, int y) { return ProduktInfoText_MouseDown(l, x, y); };
    produktInfoText_->Opening = [this](Label& l) { ProduktInfoText_Opening(l); };

    staticText4_ = add<Label>(QStringLiteral("StaticText4"));
    staticText4_->setFontShrinksToFit();
    staticText4_->setTextColor(labelInk());
    staticText4_->setText(UpdateLanguage::langVinfoNewVersionsInfo());
    place(*staticText4_, 20, 138, 476, 20, TopLeft, 12, true);
    staticText4_->Opening = [this](Label& l) { StaticText4_Opening(l); };

    informationField_ = add<platform::TextArea>(QStringLiteral("InformationField"));
    informationField_->setBackgroundColor(Color(White));
    informationField_->setTextColor(Color(Black));
    place(*informationField_, 20, 161, 586, 227, Anchors{true, true, true, true}, 13, true);
    informationField_->setText(QString());
    informationField_->setReadOnly(true);

    downloadBevelButton_ = add<PushButton>(QStringLiteral("DownloadBevelButton"));
    downloadBevelButton_->setFontShrinksToFit();
    downloadBevelButton_->setCaption(UpdateLanguage::langVinfoDownload());
    place(*downloadBevelButton_, 431, 400, 174, 20, Anchors{false, false, true, true}, 15, false);
    downloadBevelButton_->setDefault(true);
    downloadBevelButton_->Pressed = [this](PushButton& b) { DownloadBevelButton_Pressed(b); };
    downloadBevelButton_->Opening = [this](PushButton& b) { DownloadBevelButton_Opening(b); };

    versionSocket_.Finished = [this](MacPADVersionCheckSocket& s, qint64 code) { VersionSocket_Finished(s, code); };

    separator1_ = add<platform::Separator>(QStringLiteral("Separator1"));
    place(*separator1_, 0, 122, 626, 4, Anchors{true, true, true, false}, 16, true);

    progress_ = add<platform::ProgressWheel>(QStringLiteral("Progress"));
    place(*progress_, 607, 67, 16, 16, TopLeft, 9, false);

    pushButton1_ = add<PushButton>(QStringLiteral("PushButton1"));
    pushButton1_->setFontShrinksToFit();
    pushButton1_->setCaption(UpdateLanguage::langCloseButton());
    place(*pushButton1_, 20, 400, 109, 20, Anchors{true, false, false, true}, 14, true);
    pushButton1_->Pressed = [this](PushButton& b) { PushButton1_Pressed(b); };
    pushButton1_->Opening = [this](PushButton& b) { PushButton1_Opening(b); };

    labelAppname_ = add<Label>(QStringLiteral("LabelAppname"));
    labelAppname_->setFontShrinksToFit();
    labelAppname_->setTextColor(labelInk());
    place(*labelAppname_, 141, 11, 465, 31, TopLeft, 17, true);
    labelAppname_->setFontStyle(0, true);
    labelAppname_->setText(QStringLiteral("Untitled"));
    labelAppname_->Opening = [this](Label& l) { LabelAppname_Opening(l); };
}

// ---- Caption handlers

void VersionsCheckWindow::StaticText2_Opening(Label& label)
{
    label.setText(UpdateLanguage::langVinfoCurrent());
}

void VersionsCheckWindow::AktuelleVersionText_Opening(Label& label)
{
    label.setText(UpdateLanguage::langVinfoNewVersion());
}

void VersionsCheckWindow::CheckButton_Opening(PushButton& button)
{
    button.setCaption(UpdateLanguage::langAppUpdate());
}

void VersionsCheckWindow::ProduktInfoText_Opening(Label& label)
{
    label.setText(UpdateLanguage::langVinfoProductInfo());
    label.setToolTip(UpdateLanguage::langVinfoProductInfoHelpTag());
}

void VersionsCheckWindow::StaticText4_Opening(Label& label)
{
    label.setText(UpdateLanguage::langVinfoNewVersionsInfo());
}

void VersionsCheckWindow::DownloadBevelButton_Opening(PushButton& button)
{
    button.setCaption(UpdateLanguage::langVinfoDownload());
}

void VersionsCheckWindow::PushButton1_Opening(PushButton& button)
{
    button.setCaption(UpdateLanguage::langCloseButton());
}

void VersionsCheckWindow::LabelAppname_Opening(Label& label)
{
    label.setText(ModuleLanguage::langAppName());
}

// ---- The check

void VersionsCheckWindow::Event_Opening()
{
    Progress()->setVisible(true);
    ModuleUpdater::InitUpdateValues();
    CurVersionsText()->setText(ModuleUpdater::CurAppVersion);
    VersionSocket().CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
    setTitle(UpdateLanguage::langCheckForUpdate());
}

void VersionsCheckWindow::CheckButton_Pressed(PushButton&)
{
    // The display of the last result stays until the next one arrives.
    Progress()->setVisible(true);
    VersionSocket().CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
}

void VersionsCheckWindow::VersionSocket_Finished(MacPADVersionCheckSocket& socket, qint64 code)
{
    Progress()->setVisible(false);
    // Pure red falls just short of reading on white and on dark windows
    // alike: where it would not read, a shade of it that does stands in.
    const auto statusColor = [] { return Color(platform::IsDarkMode() ? Accent : Red); };

    switch (code) {
    case 0:
        InfoText()->setText(UpdateLanguage::langVersionsCheck0());
        fitStatusLine();
        InfoText()->setReadableTextColor(statusColor());
        InfoText()->setVisible(true);
        DownloadBevelButton()->setVisible(false);
        InformationField()->setText(QString());
        InformationField()->update();
        CheckButton()->setDefault(true);
        NewVersionText()->setText(QString::fromUtf8(socket.NewVersion()));
        NewVersionText()->setTextColor(labelInk());
        NewVersionText()->setVisible(true);
        break;
    case 1:
    case 2:
    case 3:
    case 4: {
        // A failure changes only the status line; the last result stays.
        using Text = QString (*)(const QString&);
        static constexpr Text reasons[] = {UpdateLanguage::langVersionsCheck1, UpdateLanguage::langVersionsCheck2,
                                           UpdateLanguage::langVersionsCheck3, UpdateLanguage::langVersionsCheck4};
        InfoText()->setText(UpdateLanguage::langError() + reasons[code - 1](QString()));
        fitStatusLine();
        InfoText()->setVisible(true);
        return;
    }
    case 5: {
        DownloadBevelButton()->setVisible(true);
        // The download button, default since it was built, now takes Return.
        CheckButton()->setDefault(false);
        NewVersionText()->setText(QString::fromUtf8(socket.NewVersion()));
        NewVersionText()->setReadableTextColor(Color(Red));
        NewVersionText()->setVisible(true);
        InfoText()->setText(UpdateLanguage::langVersionsCheck5());
        fitStatusLine();
        InfoText()->setReadableTextColor(statusColor());
        InfoText()->setVisible(true);
        const QString& country = Module1::CurrentCountry;
        const bool german = country == QLatin1String("de") || country == QLatin1String("de-de")
                            || country == QLatin1String("de-at") || country == QLatin1String("de-ch");
        // The notes come from the network: the text area shows them as plain text, never as markup.
        InformationField()->setText(QString::fromUtf8(german ? socket.ReleaseNotes() : socket.ReleaseNotesEN()));
        break;
    }
    default:
        break;
    }
    showResultCommon();
}

void VersionsCheckWindow::fitStatusLine()
{
    // Its font shrinks to fit whatever room it has.
    Label& status = *InfoText();
    status.setBounds(StatusLine.left(), StatusLine.top(), StatusLine.width(), StatusLine.height());
    if (!status.FontShrunk()) {
        ProduktInfoText()->setBounds(ProductLink.left(), ProductLink.top(), ProductLink.width(), ProductLink.height());
        return;
    }
    ProduktInfoText()->setBounds(ProductLinkAside.left(), ProductLinkAside.top(), ProductLinkAside.width(),
                                  ProductLinkAside.height());
    status.setBounds(StatusLine.left(), StatusLine.top(), StatusLine.width(), StatusRoomHeight);
}

void VersionsCheckWindow::showResultCommon()
{
    ProduktInfoText()->setVisible(true);
    AktuelleVersionText()->setVisible(true);
}

void VersionsCheckWindow::DownloadBevelButton_Pressed(PushButton& button)
{
    const QString offered = downloadAddress(QString::fromUtf8(VersionSocket().DownloadURL()));
    const QString address = webAddress(offered);
    if (!address.isEmpty())
        platform::ShowURL(address);
    else
        qCWarning(fennrowLog) << "Update window: not opening a download address that is no web page:" << offered;
    button.setVisible(false);
}

bool VersionsCheckWindow::ProduktInfoText_MouseDown(Label&, qint64, qint64)
{
    platform::ShowURL(ModuleLanguage::langAppInfoURL());
    return false;
}

void VersionsCheckWindow::PushButton1_Pressed(PushButton&)
{
    instance().Close();
}
