// Fills the screen with a desktop as people have it: a wallpaper, text
// windows (a document and a terminal), and windows of real widgets (a file
// tree, a table, controls), so that captures are timed and sized on
// realistic content. Prints "ready" once it is on screen.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// A wallpaper from the system where one is installed, else smooth colour
// fields with sensor-like grain.
QImage backdrop(const QSize& size)
{
    // The wallpapers are tried in order, and the first one that loads is used; the generated
    // fields are drawn only when none load.
    for (const char* path : {"/usr/share/backgrounds/gnome/adwaita-d.webp", "/usr/share/backgrounds/gnome/wood-d.webp"}) {
        const QImage wallpaper(QString::fromLatin1(path));
        if (!wallpaper.isNull()) {
            // Scaled to cover the size with the aspect ratio kept, then centre-cropped. For
            // example, a 4096 x 4096 picture for 1920 x 1080 scales to 1920 x 1920 and is cut from
            // y (1920 - 1080) / 2 = 420.
            const QImage scaled = wallpaper.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            return scaled.copy(QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size))
                .convertToFormat(QImage::Format_RGB32);
        }
    }
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same grain on every run, so captures of the fallback picture stay
    // comparable between runs.
    QRandomGenerator random(2024);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / double(size.width()), v = y / double(size.height());
            // bounded(9) yields 0 to 8, so the grain is -4 to +4 on all three channels of a pixel
            // alike.
            const int grain = int(random.bounded(9)) - 4;
            const int r = int(90 + 80 * std::sin(3.1 * u + 1.3 * v)) + grain;
            const int g = int(110 + 70 * std::cos(2.3 * v - 0.7 * u)) + grain;
            const int b = int(150 + 60 * std::sin(4.0 * u * v + 0.5)) + grain;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

QStringList documentLines()
{
    // The licence text is used if it can be read; otherwise 400 numbered lines are generated.
    QFile text(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    if (text.open(QIODevice::ReadOnly))
        return QString::fromUtf8(text.readAll()).split(QLatin1Char('\n'));
    QStringList lines;
    for (int line = 0; line < 400; ++line)
        lines << QStringLiteral("Line %1 of a document, with words of every length in it.").arg(line);
    return lines;
}

// A window of real widgets, rendered as the toolkit draws them.
QImage interfaceWindow(const QSize& size)
{
    // The widget is never shown; grab renders it off screen. The layout reparents every added
    // widget to window, so all of them are destroyed when the function returns.
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* tree = new QTreeView;
    auto* model = new QFileSystemModel(&window);
    model->setRootPath(QStringLiteral("/usr/share"));
    tree->setModel(model);
    tree->setRootIndex(model->index(QStringLiteral("/usr/share")));
    auto* table = new QTableWidget(40, 5);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 5; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("cell %1.%2 %3").arg(r).arg(c).arg((r * 37 + c * 11) % 1000)));
    grid->addWidget(new QLabel(QStringLiteral("Search:")), 0, 0);
    grid->addWidget(new QLineEdit(QStringLiteral("screen capture settings")), 0, 1);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
    grid->addWidget(combo, 0, 2);
    grid->addWidget(tree, 1, 0, 1, 2);
    grid->addWidget(table, 1, 2);
    grid->addWidget(new QCheckBox(QStringLiteral("Show the pointer")), 2, 0);
    grid->addWidget(new QSlider(Qt::Horizontal), 2, 1);
    grid->addWidget(new QPushButton(QStringLiteral("Capture")), 2, 2);
    window.resize(size);
    // Let the file model read its folder.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage desktopPicture(const QSize& size)
{
    QImage image = backdrop(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(0, 0, size.width(), 28), QColor(40, 40, 46));
    painter.setPen(QColor(230, 230, 230));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    painter.drawText(QRect(12, 0, size.width() - 24, 28), Qt::AlignVCenter,
                     QStringLiteral("Activities    Files    Terminal    Help"));

    // Windows tile about two thirds of the screen at every size, so that a
    // larger screen shows more of them rather than the same ones larger.
    const QStringList lines = documentLines();
    // For example, 1920 x 1080 gives 2 columns and 1 row, while 3840 x 2160 gives 4 columns and 3
    // rows.
    const int columns = std::max(1, size.width() / 900), rows = std::max(1, size.height() / 620);
    int kind = 0, firstLine = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column, ++kind) {
            // With 1920 x 1080, the window in column 1 of row 0 starts at (40 + 1840 / 2, 60) =
            // (960, 60) and is 830 x 920. Odd rows are shifted 60 pixels right.
            const QRect w(40 + column * (size.width() - 80) / columns + (row % 2) * 60, 60 + row * (size.height() - 100) / rows,
                          (size.width() - 80) / columns - 90, (size.height() - 100) / rows - 60);
            // A translucent black rectangle offset by 6 pixels acts as the window's shadow.
            painter.fillRect(w.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
            // The kinds cycle through document, terminal and widget window, in that order, across
            // the whole grid.
            if (kind % 3 == 2) {
                painter.drawImage(w.topLeft(), interfaceWindow(w.size()));
                continue;
            }
            const bool terminal = kind % 3 == 1;
            painter.fillRect(w, terminal ? QColor(30, 30, 34) : QColor(250, 250, 250));
            painter.fillRect(QRect(w.topLeft(), QSize(w.width(), 30)), terminal ? QColor(55, 55, 60) : QColor(225, 228, 235));
            painter.setPen(terminal ? QColor(200, 220, 200) : QColor(30, 30, 30));
            painter.setFont(QFont(terminal ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"), 10));
            painter.save();
            // The clip keeps text below the 30-pixel title bar and inside a margin of the window.
            painter.setClipRect(w.adjusted(10, 34, -10, -6));
            // firstLine carries on across windows, so each text window shows different lines,
            // wrapping back to the start by the modulo.
            for (int y = w.top() + 50; y < w.bottom() - 6; y += 17)
                painter.drawText(w.left() + 14, y, lines.at(firstLine++ % lines.size()));
            painter.restore();
        }
    }
    return image;
}

class Desktop : public QWidget {
public:
    explicit Desktop(const QImage& picture) : picture_(picture) {}

protected:
    // The whole desktop is drawn once, before the window is created, so each paint only copies the
    // finished picture.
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
    // Frameless and outside the window manager, the window covers the whole screen with no
    // decoration of its own.
    desktop.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    desktop.setGeometry(screen);
    desktop.show();
    // The 500 ms delay lets the shown window be painted first. The word goes to stdout, which
    // startScreen in the bench reads from a pipe; fflush is needed because output to a pipe is
    // buffered.
    QTimer::singleShot(500, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
