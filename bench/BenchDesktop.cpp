// Fills the screen with a desktop-like picture (a photographic backdrop,
// windows with text, flat panels) so that captures are timed on realistic
// content. Prints "ready" once it is on screen.

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

QImage desktopPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(2024);
    // Backdrop: smooth colour fields with sensor-like grain.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / double(size.width()), v = y / double(size.height());
            const int grain = int(random.bounded(9)) - 4;
            const int r = int(90 + 80 * std::sin(3.1 * u + 1.3 * v)) + grain;
            const int g = int(110 + 70 * std::cos(2.3 * v - 0.7 * u)) + grain;
            const int b = int(150 + 60 * std::sin(4.0 * u * v + 0.5)) + grain;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A panel along the top and a few windows full of text.
    painter.fillRect(QRect(0, 0, size.width(), 28), QColor(40, 40, 46));
    const QRect windows[] = {{120, 90, 900, 620}, {700, 300, 1000, 680}, {60, 640, 560, 380}};
    int windowIndex = 0;
    for (const QRect& w : windows) {
        painter.fillRect(w.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
        painter.fillRect(w, QColor(250, 250, 250));
        painter.fillRect(QRect(w.topLeft(), QSize(w.width(), 30)), QColor(225, 228, 235));
        painter.setPen(QColor(30, 30, 30));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        for (int line = 0; w.top() + 50 + line * 18 < w.bottom() - 10; ++line) {
            QString text;
            for (int word = 0; word < 14; ++word)
                text += QStringLiteral("word%1 ").arg((windowIndex * 7 + line * 13 + word * 31) % 997);
            painter.drawText(w.left() + 14, w.top() + 50 + line * 18, text);
        }
        ++windowIndex;
    }
    return image;
}

class Desktop : public QWidget {
public:
    explicit Desktop(const QImage& picture) : picture_(picture) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Desktop desktop(desktopPicture(screen.size()));
    desktop.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    desktop.setGeometry(screen);
    desktop.show();
    QTimer::singleShot(500, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
