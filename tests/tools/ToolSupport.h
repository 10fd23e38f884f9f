#pragma once

// Running the bundle's helper programs from a test, and pictures to put on
// the screen for them.

#include <QByteArray>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tooltest {

// <bundle>/Contents/Helpers/<name>
QString helper(const QString& name);

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 milliseconds = 0;
};

// Runs a helper to its end with the test's environment, changed by `env`
// ("NAME=value", or "NAME=" to remove NAME).
ToolRun runHelper(const QString& name, const QStringList& arguments, const QStringList& env = {});

// A picture no two regions of which look alike, the same for the same pattern.
QImage noise(int width, int height, quint32 pattern);

// A borderless window outside any window manager's control showing
// `picture` at `topLeft` of the screen; shown and painted when constructed.
class PictureWindow : public QWidget {
public:
    PictureWindow(const QImage& picture, const QPoint& topLeft);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

} // namespace tooltest
