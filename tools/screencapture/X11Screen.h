#pragma once

#include "Image.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace capturetool {

// One screen (monitor) of the display: which X screen (root window) it
// belongs to and where it lies on that root.
struct ScreenArea {
    int root = 0;
    QRect geometry;
};

// The mouse cursor as it looks now and where it is drawn on its root.
struct CursorImage {
    int root = 0;
    QPoint topLeft;
    Image image; // premultiplied ARGB
};

// A connection to the X server and the reads a capture needs: the screens,
// the pixels of a root window, the cursor and the top-level windows. Plain
// xcb keeps a non-interactive capture free of toolkit start-up cost.
class X11Screen {
public:
    // Connects to $DISPLAY; null with `error` set when there is no display.
    static std::unique_ptr<X11Screen> open(QString* error);
    ~X11Screen();
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // Whether the server is XWayland, whose root shows no Wayland window.
    bool isXWayland() const;
    // Every screen in screen order: the default X screen's monitors first,
    // its primary monitor leading, then those of further X screens. Each
    // is clipped to its root; one that lies wholly off it is left out.
    QList<ScreenArea> screens() const;
    // The whole root window `root` as xRGB pixels, whatever its depth and
    // visual. Where the server's pixels already are xRGB words they are
    // taken as they come: the padding byte is not made opaque (see
    // makeOpaque). Null with `error` set when the server cannot give them.
    Image grabRoot(int root, QString* error) const;
    // The cursor, when the server tells it.
    std::optional<CursorImage> cursor() const;
    // The viewable top-level windows of `root`, bottom to top, frame included.
    QList<QRect> windows(int root) const;

private:
    explicit X11Screen(xcb_connection_t* connection, int defaultRoot);
    // The root's pixels in the server's own layout, `size` bytes, in memory
    // shared with the server; null where there is none to share.
    std::shared_ptr<std::uint8_t> grabWithSharedMemory(int root, size_t size) const;

    xcb_connection_t* connection_;
    int defaultRoot_;
};

// Sets the padding byte of every pixel, which X leaves undefined, so that
// any reader of the image sees it opaque.
void makeOpaque(Image& image);
// Cuts `area` out of the image of its root window, clipped to the root;
// the root itself (its pixels shared) when the area is all of it.
Image cutOut(const Image& root, const ScreenArea& area);
// Draws the cursor over `image`, which shows `area`: the cursor's
// premultiplied pixels over the picture's, clipped to it.
void drawCursor(Image& image, const ScreenArea& area, const CursorImage& cursor);

} // namespace capturetool
