// A failed capture's output in the desktop's own message box: cut to what
// the box can show and still stand whole on the screen, its button included.
// The boxes are shown for real, which leaves the application active: these
// tests keep a binary of their own.

#include "FakeCaptureTool.h"
#include "support/QtPrinting.h"

#include "core/App.h"
#include "core/Module1.h"

#include "support/Doubles.h"
#include "support/TempHome.h"

#include "platform/SystemServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString stamp = QStringLiteral("FennrowScr_2026-06-08-043840");

// A capture whose tool fails, with the option string of a launch.
struct FailureMessage : ::testing::Test {
    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    doubles::Screens screens;
    doubles::Clock clock{QDateTime(QDate(2026, 6, 8), QTime(4, 38, 40))};

    void SetUp() override { Module1::ScrParameter = QStringLiteral("-d -i  -t PNG "); }

    void capture() { platform::dispatch([] { App::instance().TakeScreenshot(); }); }
};


// A folder that refuses the capture's files while it lives: a read-only file
// system mounted on it where the test runs as root (root writes whatever a
// folder's permissions say), else the folder without write permission.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path) : path_(QFile::encodeName(path))
    {
        if (geteuid() != 0) {
            reason = QStringLiteral("permission denied");
            chmod(path_.constData(), 0555);
        } else if (mount("tmpfs", path_.constData(), "tmpfs", MS_RDONLY, "size=16k") == 0) {
            reason = QStringLiteral("read-only file system");
            mounted_ = true;
        } else {
            skipReason = "this root may not mount (a container without the privilege)";
        }
    }
    ~UnwritableFolder()
    {
        if (mounted_)
            umount(path_.constData());
        else
            chmod(path_.constData(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    QString reason; // as the capture tool words it
    std::string skipReason;

private:
    QByteArray path_;
    bool mounted_ = false;
};

// The peak memory of this process from now on: the kernel's high-water mark,
// reset here.
qint64 resetPeakMemoryKb()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return 0;
}
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Shows `message` in the desktop's own box and checks, while it is open, that
// the whole box and its button stand on the screen and that its label shows
// all of the text; a message cut to fit (`filled`) leaves less than two rows
// of the screen unused.
void expectFitsABox(const QString& message, bool filled = false)
{
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->testAttribute(Qt::WA_DontShowOnScreen))
                continue;
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            const QRect frame = box->frameGeometry();
            EXPECT_TRUE(screen.contains(frame))
                << "box " << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y()
                << " on a screen of " << screen.width() << "x" << screen.height();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()))) << "the button is off screen";
            // The label shows all of its text: it is as tall as its
            // wrapped lines, as wide as the widest run that cannot wrap,
            // and stands inside the box.
            const QLabel* label = nullptr;
            for (const QLabel* candidate : box->findChildren<QLabel*>()) {
                if (candidate->text() == message)
                    label = candidate;
            }
            ASSERT_NE(label, nullptr);
            const QRect text = label->contentsRect();
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the text is taller than its label";
            EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "a run of the text is wider than its label";
            EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, text.topLeft()), text.size())));
            // Less the title bar and border the box leaves room for.
            if (filled) {
                EXPECT_GT(frame.height() + 2 * label->fontMetrics().lineSpacing(), screen.height() - 48)
                    << "a box of " << frame.height() << " rows of pixels shows less than the screen has room for";
            }
            box->done(0);
            look.stop();
        }
    });
    look.start(10);
    platform::MessageBox::real().show(message);
    EXPECT_TRUE(seen);
}

// The byte count in the closing "… N more bytes" line, in English or German,
// as written there.
QString leftOutNumber(const QString& message)
{
    const QString last = message.split(QLatin1Char('\n')).last();
    static const QRegularExpression number(QStringLiteral("([0-9][0-9,.\u00A0\u202F ]*) (?:more bytes|weitere Bytes)"));
    return number.match(last).captured(1);
}

qint64 leftOutBytes(const QString& message)
{
    QString digits = leftOutNumber(message);
    if (digits.isEmpty())
        return -1;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toLongLong();
}

} // namespace

TEST_F(FailureMessage, AFailedRunsOutputIsCutToWhatABoxCanShow)
{
    struct Case {
        const char* what;
        QByteArray output;
        QString whole; // shown whole, as this; null: cut
    };
    const auto repeated = [](const QByteArray& line, int times) {
        QByteArray lines;
        for (int i = 1; i <= times; ++i)
            lines += line + QByteArray::number(i);
        return lines;
    };
    const QByteArray wide = QString(160, QChar(0x6F22)).toUtf8(); // characters of double width
    // Wider than a box on any screen here, so the box wraps it.
    const QByteArray unwritable = "screencapture: cannot write /home/alice-with-a-rather-long-name/Pictures/"
                                  "Fennrow Screen Capture/FennrowScr_2026-06-08-043840.png: permission denied\n";
    const QByteArray portalNoAnswer = "screencapture: the Screenshot portal did not answer: the desktop's request for "
                                      "permission to take screenshots most likely went unanswered or expired\n";
    const std::vector<Case> cases{
        {"a few lines, shown whole", "Cannot capture\nno display\n", QStringLiteral("Cannot capture\nno display\n")},
        {"a line wider than the box, wrapped and shown whole", unwritable, QString::fromUtf8(unwritable)},
        {"the portal's unanswered request, shown whole", portalNoAnswer, QString::fromUtf8(portalNoAnswer)},
        {"a path of no blanks wider than the box, shown whole", "cannot write /" + QByteArray("Pictures/").repeated(14),
         QString::fromUtf8("cannot write /" + QByteArray("Pictures/").repeated(14))},
        {"a name too long for any line, broken anywhere and shown whole",
         "cannot write /tmp/" + QByteArray(250, 'n') + ".png: permission denied\n",
         QString::fromUtf8("cannot write /tmp/" + QByteArray(250, 'n') + ".png: permission denied\n")},
        {"a hundred wide lines", repeated("\n" + unwritable.chopped(1) + " ", 100).mid(1), {}},
        {"every kind of line break, shown as one", "a\r\nb\rc\vd\fe\u2028f\u2029g",
         QStringLiteral("a\nb\nc\nd\ne\nf\ng")},
        {"a hundred lines", repeated("\nerror ", 100).mid(1) + "\n", {}},
        {"a thousand short lines", repeated("\ne", 1000), {}},
        {"one endless line", QByteArray(20000, 'x'), {}},
        {"thirty lines of wide characters", repeated(wide + "\n", 30), {}},
        {"one endless line of wide characters", QString(6000, QChar(0x6F22)).toUtf8(), {}},
        {"lines ended by carriage returns and line feeds", repeated("\r\nprogress ", 200), {}},
        {"lines ended by carriage returns alone", repeated("\rprogress ", 200), {}},
        {"lines ended by vertical tabs and form feeds", repeated("\vpage\f", 200), {}},
        {"lines ended by line and paragraph separators", repeated("\u2028line\u2029", 200), {}},
    };
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\v\f\u2028\u2029]"));
    qputenv("FAKE_CAPTURE_STATUS", "1");
    qputenv("FAKE_CAPTURE_WRITE", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        qputenv("FAKE_CAPTURE_OUTPUT", c.output);

        capture();

        ASSERT_EQ(messages.shown.size(), 1);
        expectFitsABox(messages.shown.front(), c.whole.isNull());
        // Runs too wide for any line get a place to break after each
        // character; the text is the same without them.
        const QString shown = QString(messages.shown.front()).remove(QChar(0x200B));
        if (!c.whole.isNull()) {
            EXPECT_EQ(shown, c.whole);
            continue;
        }
        EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[\r\v\f\u2028\u2029]"))));
        // The original lines, each with the bytes of the break after it.
        const QString output = QString::fromUtf8(c.output);
        QList<std::pair<QString, qint64>> original;
        qsizetype start = 0;
        for (const QRegularExpressionMatch& m : lineBreak.globalMatch(output)) {
            original.append({output.mid(start, m.capturedStart() - start), m.captured().toUtf8().size()});
            start = m.capturedEnd();
        }
        original.append({output.mid(start), 0});

        // Each line shown is the tool's line, the last of them perhaps only
        // its head and an ellipsis; what is shown and what is left out add
        // up to what the tool wrote.
        const QStringList lines = shown.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << "a line of output and the note";
        qint64 shownBytes = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (line.endsWith(QChar(0x2026))) {
                const QString head = line.chopped(1);
                EXPECT_FALSE(head.isEmpty()) << i;
                EXPECT_EQ(i, lines.size() - 2) << "a line cut short before the last line shown";
                EXPECT_TRUE(original.at(i).first.startsWith(head)) << i;
                shownBytes += head.toUtf8().size();
            } else {
                EXPECT_EQ(line, original.at(i).first) << i;
                shownBytes += line.toUtf8().size() + original.at(i).second;
            }
        }
        EXPECT_EQ(shownBytes + leftOutBytes(shown), c.output.size()) << shown.toStdString();
    }
}

TEST_F(FailureMessage, TheLeftOutCountIsWrittenAsTheNotesLanguageWritesNumbers)
{
    // The desktop's own format may be another language's than the texts'.
    const struct {
        const char* language;
        QLocale desktop;
        QChar group;
    } cases[] = {
        {"de", QLocale(QLocale::English, QLocale::UnitedStates), QLatin1Char('.')},
        {"en", QLocale(QLocale::German, QLocale::Germany), QLatin1Char(',')},
        {"en", QLocale::c(), QLatin1Char(',')},
    };
    qputenv("FAKE_CAPTURE_STATUS", "1");
    qputenv("FAKE_CAPTURE_WRITE", "0");
    qputenv("FAKE_CAPTURE_OUTPUT", QByteArray("a line of output\n").repeated(2000));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " under " + c.desktop.name().toStdString());
        platform::LoadTranslations(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations"),
                                   {QString::fromLatin1(c.language)});
        QLocale::setDefault(c.desktop);
        messages.shown.clear();

        capture();

        ASSERT_EQ(messages.shown.size(), 1);
        const QString shown = QString(messages.shown.front()).remove(QChar(0x200B));
        const qint64 leftOut = leftOutBytes(shown);
        ASSERT_GE(leftOut, 1000) << shown.toStdString();
        EXPECT_EQ(leftOutNumber(shown), QLocale(QString::fromLatin1(c.language)).toString(leftOut));
        EXPECT_TRUE(leftOutNumber(shown).contains(c.group)) << shown.toStdString();
        platform::UnloadTranslations();
    }
}

TEST_F(FailureMessage, ATrulyNoisyToolCostsNeitherTimeNorMemory)
{
    constexpr qint64 noise = 16 * 1024 * 1024;
    qputenv("FAKE_CAPTURE_STATUS", "1");
    qputenv("FAKE_CAPTURE_WRITE", "0");
    qputenv("FAKE_CAPTURE_NOISE", QByteArray::number(noise));
    resetPeakMemoryKb();
    [[maybe_unused]] const qint64 before = peakMemoryKb();
    QElapsedTimer timer;
    timer.start();

    capture();

    EXPECT_LT(timer.elapsed(), 10000) << "ms for 16 MB of output";
#ifndef __SANITIZE_ADDRESS__ // the sanitizer keeps freed memory aside
    EXPECT_LT(peakMemoryKb() - before, 24 * 1024) << "kB more at the peak";
#endif
    ASSERT_EQ(messages.shown.size(), 1);
    const QString shown = messages.shown.front();
    expectFitsABox(shown);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("the tool complains"))); // whole where the screen is wide enough
    EXPECT_GT(leftOutBytes(shown), noise - 64 * 1024);
    EXPECT_LT(leftOutBytes(shown), noise);
}


TEST_F(FailureMessage, TheReasonTheToolCannotWriteAFileIsShownWhole)
{
    const QString folder = home.pictures() + QStringLiteral("/Fennrow Screen Capture");
    ASSERT_TRUE(QDir().mkpath(folder));
    const UnwritableFolder unwritable(folder);
    if (!unwritable.skipReason.empty())
        GTEST_SKIP() << unwritable.skipReason;
    const QString refusal = QStringLiteral("cannot write ") + folder + QStringLiteral("/") + stamp
                            + QStringLiteral(".png: ") + unwritable.reason;
    // The same refusal among many lines, for a box cut to the screen.
    QByteArray noisy = "screencapture: " + refusal.toUtf8() + "\n";
    for (int i = 0; i < 200; ++i)
        noisy += "screencapture: and then something else went wrong, for the " + QByteArray::number(i) + "th time\n";

    const QFont defaultFont = QApplication::font();
    QFont larger = defaultFont;
    larger.setPointSizeF(defaultFont.pointSizeF() * 1.6);
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(defaultFont);
        platform::UnloadTranslations();
    });
    const struct {
        const char* what;
        const char* language;
        QFont font;
    } variants[] = {
        {"English", "en", defaultFont},
        {"German", "de", defaultFont},
        {"English in a larger font", "en", larger},
        {"German in a larger font", "de", larger},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.what);
        platform::LoadTranslations(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Resources/translations"),
                                   {QString::fromLatin1(v.language)});
        QApplication::setFont(v.font);

        // The bundle's own tool, refused by the folder.
        messages.shown.clear();
        qputenv("FENNROW_SCREENCAPTURE", FENNROW_BUNDLE_DIR "/Contents/Helpers/screencapture");
        capture();
        qputenv("FENNROW_SCREENCAPTURE", tool.path().toUtf8());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(QString(messages.shown.front()).remove(QChar(0x200B)).toStdString(),
                  ("screencapture: " + refusal + "\n").toStdString());
        expectFitsABox(messages.shown.front());

        // The refusal first among more lines than the box can show.
        messages.shown.clear();
        qputenv("FAKE_CAPTURE_STATUS", "1");
        qputenv("FAKE_CAPTURE_WRITE", "0");
        qputenv("FAKE_CAPTURE_OUTPUT", noisy);
        capture();
        qunsetenv("FAKE_CAPTURE_OUTPUT");
        qunsetenv("FAKE_CAPTURE_STATUS");
        ASSERT_EQ(messages.shown.size(), 1);
        const QString shown = QString(messages.shown.front()).remove(QChar(0x200B));
        EXPECT_TRUE(shown.startsWith("screencapture: " + refusal + "\n")) << shown.toStdString();
        EXPECT_GT(leftOutBytes(shown), 0) << shown.toStdString();
        expectFitsABox(messages.shown.front(), true);
    }
}
