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

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A capture whose tool fails, with the option string of a launch.
struct FailureMessage : ::testing::Test {
    TempHome home;
    FakeCaptureTool tool;
    doubles::MessageBox messages;
    doubles::Desktop desktop;
    doubles::Screens screens;

    void SetUp() override { Module1::ScrParameter = QStringLiteral("-d -i  -t PNG "); }

    void capture() { platform::dispatch([] { App::instance().TakeScreenshot(); }); }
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
// the whole box and its button stand on the screen.
void expectFitsABox(const QString& message)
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
            box->done(0);
            look.stop();
        }
    });
    look.start(10);
    platform::MessageBox::real().show(message);
    EXPECT_TRUE(seen);
}

// The byte count in the closing "… N more bytes" line.
qint64 leftOutBytes(const QString& message)
{
    const QString last = message.split(QLatin1Char('\n')).last();
    static const QRegularExpression number(QStringLiteral("([0-9][0-9,.\u00A0\u202F ]*) more bytes"));
    const QRegularExpressionMatch match = number.match(last);
    if (!match.hasMatch())
        return -1;
    QString digits = match.captured(1);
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
    const std::vector<Case> cases{
        {"a few lines, shown whole", "Cannot capture\nno display\n", QStringLiteral("Cannot capture\nno display\n")},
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
        const QString shown = messages.shown.front();
        expectFitsABox(shown);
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

        // Each line shown is the tool's line, or its head and an ellipsis;
        // what is shown and what is left out add up to what the tool wrote.
        const QStringList lines = shown.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << "a line of output and the note";
        qint64 shownBytes = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (line.endsWith(QChar(0x2026))) {
                const QString head = line.chopped(1);
                EXPECT_FALSE(head.isEmpty()) << i;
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

