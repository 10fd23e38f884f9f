// The About window on a real X server: the pointer moves for real, and what
// the screen shows is read back.

#include "AboutWindowFixture.h"
#include "QrDecoder.h"

#include "core/ModuleLanguage.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

QImage screenArea(const QWidget* content, const QRect& area)
{
    const QPoint origin = content->mapToGlobal(area.topLeft());
    return QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), area.width(), area.height()).toImage();
}

void pointAt(const QWidget* content, QPoint contentPoint)
{
    QCursor::setPos(content->mapToGlobal(contentPoint));
}

TEST_F(AboutWindowTest, OnScreenTheQrCodeReadsAtRestAndGrownUnderTheRealPointer)
{
    wAbout& window = open();
    const QWidget* content = window.content();
    platform::Canvas* qr = window.cvQR1();
    const QString page = ModuleLanguage::langProductPageWeb();
    pointAt(content, {100, 100});
    QTest::qWait(100);

    const QString folder = QStringLiteral(FENNROW_BINARY_DIR);
    QImage atRest = screenArea(content, {0, 0, 600, 300});
    atRest.save(folder + QStringLiteral("/about-window.png"));
    EXPECT_EQ(DecodeQrCodes(atRest.copy(508, 164, 92, 92)), QStringList{page});

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        pointAt(content, {556, 212});
        QTRY_COMPARE(qr->Width(), 236);
        EXPECT_EQ(QRect(qr->Left(), qr->Top(), qr->Width(), qr->Height()), QRect(352, 8, 236, 236));
        QTest::qWait(50);
        const QImage grown = screenArea(content, {340, 0, 260, 252});
        if (pass == 0)
            grown.save(folder + QStringLiteral("/about-window-qr-grown.png"));
        EXPECT_EQ(DecodeQrCodes(grown), QStringList{page});

        pointAt(content, {100, 100});
        QTRY_COMPARE(qr->Width(), 64);
        EXPECT_EQ(QRect(qr->Left(), qr->Top(), qr->Width(), qr->Height()), QRect(524, 180, 64, 64));
    }
}

TEST_F(AboutWindowTest, OnScreenTheLinksFollowTheRealPointer)
{
    wAbout& window = open();
    const QWidget* content = window.content();
    pointAt(content, {300, 150});
    QTest::qWait(100);

    appearance.dark = true; // the band on which the blue itself reads
    pointAt(content, {40, 275});
    QTRY_COMPARE(window.VelnorHomepage()->TextColor().rgb() & 0xFFFFFF, 0x2CAAE7u);
    EXPECT_EQ(window.VelnorHomepage()->cursor().shape(), Qt::PointingHandCursor);

    pointAt(content, {500, 275});
    QTRY_COMPARE(window.VelnorMail()->TextColor().rgb() & 0xFFFFFF, 0x2CAAE7u);
    QTRY_COMPARE(window.VelnorHomepage()->TextColor().rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(window.VelnorHomepage()->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
