/*
 * Implements the shared helpers for the tool tests. runHelper starts a bundle helper with an
 * adjusted environment, waits for it, and returns its exit code, output and time. noise() makes a
 * seeded random picture that a test can regenerate from the same pattern to compare a capture
 * pixel for pixel. PictureWindow puts such a picture on the screen at a fixed position and returns
 * only once it has been drawn.
 */
#include "ToolSupport.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace tooltest {

QString helper(const QString& name)
{
    // FENNROW_BUNDLE_DIR is fixed when the tests are compiled.
    return QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/Helpers/") + name;
}

ToolRun runHelper(const QString& name, const QStringList& arguments, const QStringList& env)
{
    // Starts from the test's own environment, so only the listed variables differ.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : env) {
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        const QString key = setting.left(equals);
        const QString value = setting.mid(equals + 1);
        // "NAME=" removes the variable rather than setting it to an empty string.
        if (value.isEmpty())
            environment.remove(key);
        else
            environment.insert(key, value);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    // Gives the helper an empty standard input, so a helper that reads it sees end of file at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // The timer is started before start(), so milliseconds includes the process start-up.
    process.start(helper(name), arguments);
    // Waits at most 60 s. Whatever output was produced by then is still returned below.
    process.waitForFinished(60000);
    ToolRun run;
    run.milliseconds = timer.elapsed();
    // A crash or a kill is reported as -1, so it is never mistaken for a real exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// QRandomGenerator seeded with pattern yields the same sequence every time, so the same pattern
// and size always give the same image.
QImage noise(int width, int height, quint32 pattern)
{
    QRandomGenerator random(pattern);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

PictureWindow::PictureWindow(const QImage& picture, const QPoint& topLeft) : picture_(picture)
{
    // Bypassing the window manager keeps the window undecorated and at exactly topLeft.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // The paint covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(QRect(topLeft, picture.size()));
    show();
    // repaint() paints at once instead of scheduling a paint. If the window is never exposed, the
    // constructor returns without waiting.
    if (QTest::qWaitForWindowExposed(this)) {
        repaint();
        QTest::qWait(200); // let the server draw what we sent
    }
}

void PictureWindow::paintEvent(QPaintEvent*)
{
    // The image is drawn at the window's origin, so window pixel (x, y) shows picture pixel (x,
    // y).
    QPainter(this).drawImage(0, 0, picture_);
}

} // namespace tooltest
