// Shows a known picture full-screen on one screen, as a native Wayland or an
// X client (whichever platform it is started on), one picture pixel per
// screen pixel; says "ready WIDTH HEIGHT" (in screen pixels) once it is on
// screen.
//
//   picture-client PATTERN [SCREEN]

#include "tools/ToolSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

class Picture : public QRasterWindow {
public:
    explicit Picture(quint32 pattern) : pattern_(pattern) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QSize pixels = (QSizeF(size()) * devicePixelRatio()).toSize();
        if (picture_.size() != pixels) {
            picture_ = tooltest::noise(pixels.width(), pixels.height(), pattern_);
            picture_.setDevicePixelRatio(devicePixelRatio());
        }
        QPainter(this).drawImage(QPoint(0, 0), picture_);
        if (!announced_ && size() == screen()->geometry().size()) {
            announced_ = true;
            QTimer::singleShot(500, this, [pixels] {
                std::printf("ready %d %d\n", pixels.width(), pixels.height());
                std::fflush(stdout);
            });
        }
    }

private:
    quint32 pattern_;
    QImage picture_;
    bool announced_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    Picture window(arguments.value(1).toUInt());
    const int screen = arguments.value(2).toInt();
    if (screen < QGuiApplication::screens().size())
        window.setScreen(QGuiApplication::screens().at(screen));
    window.setGeometry(window.screen()->geometry());
    window.showFullScreen();
    return app.exec();
}
