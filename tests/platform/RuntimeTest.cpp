/*
 * Checks the runtime's dispatch rules. An exception ends only its handler. A quit ends the handler
 * and the loop, and makes every later dispatch do nothing. User events are dropped while an event
 * hold, such as an open message box, is active. runShell returns the exit status with standard
 * output and error merged, and the real message box shows its text as plain text.
 */
#include "platform/Runtime.h"
#include "platform/Shell.h"

#include "core/App.h"

#include "support/Doubles.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QMessageBox>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Dispatch, AnExceptionEndsOnlyTheHandler)
{
    bool before = false, after = false;
    // The throw is caught inside dispatch, so the test goes on and quitting stays false.
    platform::dispatch([&] {
        before = true;
        throw std::runtime_error("boom");
        after = true;
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_FALSE(platform::quitting());

    bool next = false;
    platform::dispatch([&] { next = true; });
    EXPECT_TRUE(next) << "the loop goes on after an exception";
}

TEST(Dispatch, QuitEndsTheHandlerTheLoopAndEveryLaterHandler)
{
    bool after = false, later = false;
    // Posted with a zero delay so that both dispatches run inside the loop that exec starts. The
    // quit makes exec return 0, and the second dispatch, coming after the quit, never runs its
    // handler.
    QTimer::singleShot(0, [&] {
        platform::dispatch([&] {
            platform::quit(0);
            after = true;
        });
        platform::dispatch([&] { later = true; });
    });
    const int code = QCoreApplication::exec();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(platform::quitting());
    EXPECT_FALSE(after);
    EXPECT_FALSE(later);
}

TEST(Dispatch, QuitFromANestedCallUnwindsTheWholeHandler)
{
    bool rest = false;
    // quit called from a function below the handler still skips the rest of the handler.
    const auto nested = [] { platform::quit(0); };
    platform::dispatch([&] {
        nested();
        rest = true;
    });
    EXPECT_FALSE(rest);
}

TEST(Shell, ExitStatusAndMergedOutput)
{
    const platform::ShellResult ok = platform::runShell(QStringLiteral("echo out; echo err >&2"));
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "out\nerr\n");

    const platform::ShellResult failed = platform::runShell(QStringLiteral("echo nope; exit 3"));
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.output, "nope\n");

    // The shell kills itself with a signal, which must not come back as a zero exit code.
    EXPECT_GT(platform::runShell(QStringLiteral("kill -9 $$")).exitCode, 0) << "a killed command is no success";
}

TEST(Dispatch, TheUsersEventsWaitForNothingWhileABoxIsOpenAndAreDroppedMeanwhile)
{
    doubles::MessageBox box;
    QStringList handled;
    // Runs while the box is shown. The user event is dropped rather than queued, since it never
    // runs, not even after the box closes, while the plain dispatch runs at once.
    box.onShow = [&](const QString&) {
        // What the desktop delivers while the box holds up the application.
        platform::dispatchUserEvent([&] { handled << QStringLiteral("menu action"); });
        platform::dispatch([&] { handled << QStringLiteral("network answer"); });
        EXPECT_TRUE(platform::eventsHeld());
    };
    platform::dispatch([] { platform::ShowMessage(QStringLiteral("first")); });
    EXPECT_EQ(handled, QStringList{"network answer"}) << "only the user's events are held";
    EXPECT_FALSE(platform::eventsHeld()) << "the hold ends with the box";

    platform::dispatchUserEvent([&] { handled << QStringLiteral("after"); });
    EXPECT_EQ(handled.last(), "after");

    // A quit chosen in a nested loop still unwinds through the hold.
    box.onShow = [](const QString&) { EXPECT_TRUE(platform::eventsHeld()); };
    {
        // Holds nest: closing the inner box leaves the outer hold in force until this scope ends.
        const platform::EventHold outer;
        platform::dispatch([] { platform::ShowMessage(QStringLiteral("nested")); });
        EXPECT_TRUE(platform::eventsHeld()) << "holds nest";
    }
    EXPECT_FALSE(platform::eventsHeld());
}

TEST(MessageBox, ShowsItsTextAsPlainText)
{
    // Markup, an angle-bracket word and an entity must all appear literally.
    const QString message = QStringLiteral("<b>bold</b> <file> &amp;\nsecond line");
    QMessageBox* seen = nullptr;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    // The zero-delay timer fires once show has opened its modal box. It reads the box and accepts
    // it, which lets show return.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        format = seen->textFormat();
        text = seen->text();
        seen->accept();
    });
    platform::MessageBox::real().show(message);
    ASSERT_NE(seen, nullptr) << "no box was shown";
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, message);
}
