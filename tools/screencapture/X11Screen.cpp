/*
 * Reads an X display through XCB. X11Screen owns one connection and uses it to list the areas to
 * capture (RandR monitors clipped to each root, or else whole roots, with the default root first),
 * to grab a root's pixels, to get the cursor image and to list viewable top-level window
 * rectangles. grabRoot first works out the root's PixelFormat from the setup's pixmap formats and
 * the root visual, reading colormap entries where pixels index one. It then takes the pixels
 * through shared memory when it can, or in GetImage bands otherwise, and converts rows unless they
 * are already 32-bit xRGB. cutOut and drawCursor then work per ScreenArea on the grabbed Image.
 */
#include "X11Screen.h"

#include "PixelFormat.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace capturetool {

namespace {

// XCB replies are malloc'd, so std::free is the right deleter for them.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// Walks the setup's roots to the given index; returns null past the end.
xcb_screen_t* rootScreen(xcb_connection_t* c, int index)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == index)
            return it.data;
    }
    return nullptr;
}

int rootCount(xcb_connection_t* c)
{
    return xcb_setup_roots_length(xcb_get_setup(c));
}

// Finds the root visual's description among the allowed depths; returns null if it is not listed.
const xcb_visualtype_t* visualOf(const xcb_screen_t* screen)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual)
                return v.data;
        }
    }
    return nullptr;
}

// The levels each channel's field stands for on a direct-colour screen, from
// the default colormap in one request: the n-th pixel asked for carries n in
// every field, so its answer holds the n-th entry of all three columns.
bool readChannelLevels(xcb_connection_t* c, const xcb_screen_t* screen, const xcb_visualtype_t& visual,
                       PixelFormat& format)
{
    const std::uint32_t masks[] = {visual.red_mask, visual.green_mask, visual.blue_mask};
    // widest is the largest field maximum: masks 0xff0000, 0xff00 and 0xff each give 255, so up to
    // 256 colormap entries are asked for.
    std::uint32_t widest = 0;
    for (std::uint32_t mask : masks)
        widest = std::max(widest, mask ? mask >> std::countr_zero(mask) : 0);
    // A field value past the colormap's entries indexes nothing.
    const std::uint32_t entries = std::min<std::uint32_t>(visual.colormap_entries, widest + 1);
    std::vector<std::uint32_t> pixels(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        for (std::uint32_t mask : masks) {
            // Each field gets min(i, its maximum), so a narrower field repeats its top value: with
            // red at 5 bits (31) and green at 6 bits (63), pixel 40 carries 31 in red and 40 in
            // green.
            if (mask)
                pixels[i] |= std::min(i, mask >> std::countr_zero(mask)) << std::countr_zero(mask);
        }
    }
    auto colours = reply(xcb_query_colors_reply(
        c, xcb_query_colors(c, screen->default_colormap, entries, pixels.data()), nullptr));
    // An answer with fewer colours than were asked for is treated as a failure.
    if (!colours || std::uint32_t(xcb_query_colors_colors_length(colours.get())) != entries)
        return false;
    const xcb_rgb_t* rgb = xcb_query_colors_colors(colours.get());
    const struct {
        std::uint32_t mask;
        QList<std::uint8_t>& levels;
        std::uint16_t xcb_rgb_t::*value;
    } channels[] = {{visual.red_mask, format.redLevels, &xcb_rgb_t::red},
                    {visual.green_mask, format.greenLevels, &xcb_rgb_t::green},
                    {visual.blue_mask, format.blueLevels, &xcb_rgb_t::blue}};
    for (const auto& [mask, levels, value] : channels) {
        // Each channel keeps only its own field's range, max + 1 capped at entries; a zero mask
        // yields no levels.
        const std::uint32_t count = mask ? std::min(entries, (mask >> std::countr_zero(mask)) + 1) : 0;
        levels.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            levels.append(std::uint8_t(scaledTo8Bits(rgb[i].*value, 0xffff)));
    }
    return true;
}

// How the root's pixels come and the colours they stand for: by the
// visual's channel masks, or, where the pixels index a colormap (8-bit
// screens and the like, and each channel of a direct-colour screen),
// through the screen's default colormap.
std::optional<PixelFormat> rootPixelFormat(xcb_connection_t* c, const xcb_screen_t* screen, QString* error)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    PixelFormat format;
    format.mostSignificantByteFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    format.bitsPerPixel = 0;
    // Takes the pixmap format of the root's depth; if none matches, bitsPerPixel stays 0 and the
    // check below rejects it.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            format.bitsPerPixel = it.data->bits_per_pixel;
            format.scanlinePad = it.data->scanline_pad;
        }
    }
    const xcb_visualtype_t* visual = visualOf(screen);
    const bool knownLayout = format.bitsPerPixel == 8 || format.bitsPerPixel == 16 || format.bitsPerPixel == 24
                             || format.bitsPerPixel == 32;
    // Only scanline pads that are whole bytes, of 8 bits or more, pass.
    if (!visual || !knownLayout || format.scanlinePad < 8 || format.scanlinePad % 8 != 0) {
        *error = QStringLiteral("the screen's pixel format is not supported (depth %1, %2 bits per pixel)")
                     .arg(screen->root_depth)
                     .arg(format.bitsPerPixel);
        return std::nullopt;
    }
    // On TrueColor the masks suffice; DirectColor also needs each channel's levels from the
    // colormap.
    if (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR || visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
        format.redMask = visual->red_mask;
        format.greenMask = visual->green_mask;
        format.blueMask = visual->blue_mask;
        if (visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR && !readChannelLevels(c, screen, *visual, format)) {
            *error = QStringLiteral("the X server did not give the screen's colours");
            return std::nullopt;
        }
        return format;
    }
    // Indexed visuals: every index a pixel can hold is asked for, capped by colormap_entries and
    // by 2^16; for example, 8 bits per pixel with 256 entries gives 256 queries.
    const std::uint32_t entries =
        std::min<std::uint32_t>(visual->colormap_entries, 1u << std::min(format.bitsPerPixel, 16));
    std::vector<std::uint32_t> pixels(entries);
    for (std::uint32_t i = 0; i < entries; ++i)
        pixels[i] = i;
    auto colours = reply(xcb_query_colors_reply(
        c, xcb_query_colors(c, screen->default_colormap, entries, pixels.data()), nullptr));
    if (!colours || std::uint32_t(xcb_query_colors_colors_length(colours.get())) != entries) {
        *error = QStringLiteral("the X server did not give the screen's colours");
        return std::nullopt;
    }
    const xcb_rgb_t* rgb = xcb_query_colors_colors(colours.get());
    format.colormap.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i)
        format.colormap.append(0xff000000u | scaledTo8Bits(rgb[i].red, 0xffff) << 16
                               | scaledTo8Bits(rgb[i].green, 0xffff) << 8 | scaledTo8Bits(rgb[i].blue, 0xffff));
    return format;
}

} // namespace

// Forces the alpha byte of every pixel to 0xff and leaves the colour bits as they are.
void makeOpaque(Image& image)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* line = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
}

std::unique_ptr<X11Screen> X11Screen::open(QString* error)
{
    int defaultRoot = 0;
    // xcb_connect returns a connection object even on failure, so it is checked for an error and
    // still disconnected; DISPLAY is read only for the message.
    xcb_connection_t* c = xcb_connect(nullptr, &defaultRoot);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        const QByteArray name = qgetenv("DISPLAY");
        *error = name.isEmpty() ? QStringLiteral("no display (DISPLAY is not set)")
                                : QStringLiteral("cannot open display %1").arg(QString::fromLocal8Bit(name));
        return nullptr;
    }
    return std::unique_ptr<X11Screen>(new X11Screen(c, defaultRoot));
}

X11Screen::X11Screen(xcb_connection_t* connection, int defaultRoot)
    : connection_(connection), defaultRoot_(defaultRoot)
{
}

X11Screen::~X11Screen()
{
    xcb_disconnect(connection_);
}

bool X11Screen::isXWayland() const
{
    // Newer servers announce themselves; older ones only name their
    // monitors so.
    static const char name[] = "XWAYLAND";
    // sizeof name - 1 leaves out the terminating NUL.
    auto extension = reply(
        xcb_query_extension_reply(connection_, xcb_query_extension(connection_, sizeof name - 1, name), nullptr));
    if (extension && extension->present)
        return true;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    // Announces RandR 1.5 support before GetMonitors; the version reply itself is thrown away.
    std::free(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    auto monitors = reply(xcb_randr_get_monitors_reply(
        connection_, xcb_randr_get_monitors(connection_, rootScreen(connection_, defaultRoot_)->root, 1), nullptr));
    if (!monitors)
        return false;
    // Any monitor whose atom name starts with XWAYLAND counts.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        auto atom = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, it.data->name), nullptr));
        if (atom && QByteArray(xcb_get_atom_name_name(atom.get()), xcb_get_atom_name_name_length(atom.get()))
                        .startsWith(name))
            return true;
    }
    return false;
}

QList<ScreenArea> X11Screen::screens() const
{
    // The default root comes first, then the others in index order.
    QList<int> order{defaultRoot_};
    for (int r = 0; r < rootCount(connection_); ++r) {
        if (r != defaultRoot_)
            order.append(r);
    }

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    bool monitorsKnown = false;
    if (randr && randr->present) {
        auto version = reply(xcb_randr_query_version_reply(
            connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
        // GetMonitors needs RandR 1.5, so the version is checked and not just presence.
        monitorsKnown = version && (version->major_version > 1 || version->minor_version >= 5);
    }

    QList<ScreenArea> result;
    for (int r : order) {
        const xcb_screen_t* screen = rootScreen(connection_, r);
        const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        QList<ScreenArea> ofRoot;
        if (monitorsKnown) {
            auto monitors = reply(xcb_randr_get_monitors_reply(
                connection_, xcb_randr_get_monitors(connection_, screen->root, 1), nullptr));
            if (monitors) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    // A monitor may outlive the display it stood for and lie
                    // partly or wholly off the root: only the root has pixels.
                    const ScreenArea area{
                        r, QRect(it.data->x, it.data->y, it.data->width, it.data->height).intersected(rootRect)};
                    if (area.geometry.isEmpty())
                        continue;
                    // The primary monitor goes first within its root.
                    if (it.data->primary)
                        ofRoot.prepend(area);
                    else
                        ofRoot.append(area);
                }
            }
        }
        // With no usable monitor, the whole root becomes one area.
        if (ofRoot.isEmpty())
            ofRoot.append({r, rootRect});
        result += ofRoot;
    }
    return result;
}

Image X11Screen::grabRoot(int root, QString* error) const
{
    const xcb_screen_t* screen = rootScreen(connection_, root);
    if (!screen) {
        *error = QStringLiteral("the X server has no screen %1").arg(root);
        return {};
    }
    const std::optional<PixelFormat> format = rootPixelFormat(connection_, screen, error);
    if (!format)
        return {};
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const qsizetype bytesPerLine = format->bytesPerLine(width);
    // asIs means the pixels already match Image's 32-bit layout and need no conversion.
    const bool asIs = format->isXrgb32();

    const std::shared_ptr<std::uint8_t> shared = grabWithSharedMemory(root, size_t(bytesPerLine) * height);
    // No copy: the Image wraps the segment, and the lambda's copy of shared keeps it attached
    // until the Image lets go.
    if (shared && asIs)
        return Image(reinterpret_cast<std::uint32_t*>(shared.get()), width, height, bytesPerLine, [shared] {});

    Image image(width, height);
    if (image.isNull()) {
        *error = QStringLiteral("out of memory for the screen's pixels");
        return {};
    }
    const std::optional<PixelConverter> converter = asIs ? std::nullopt : std::optional<PixelConverter>(*format);
    auto store = [&](int y, const std::uint8_t* line) {
        if (converter)
            converter->convertRow(line, image.row(y), width);
        else
            std::memcpy(image.row(y), line, size_t(width) * 4);
    };
    if (shared) {
        for (int y = 0; y < height; ++y)
            store(y, shared.get() + size_t(y) * bytesPerLine);
        return image;
    }

    // A remote display has no shared memory with us: ask for the pixels in
    // bands, each well inside the request size limits.
    const int band = int(qMax<qsizetype>(1, (4 << 20) / bytesPerLine));
    for (int y = 0; y < height; y += band) {
        const int rows = qMin(band, height - y);
        auto r = reply(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, y, width, rows, ~0u),
            nullptr));
        // A reply shorter than the requested rows counts as a failure.
        if (!r || xcb_get_image_data_length(r.get()) < bytesPerLine * rows) {
            *error = QStringLiteral("the X server did not give the screen's pixels");
            return {};
        }
        for (int k = 0; k < rows; ++k)
            store(y + k, xcb_get_image_data(r.get()) + size_t(k) * bytesPerLine);
    }
    return image;
}

std::shared_ptr<std::uint8_t> X11Screen::grabWithSharedMemory(int root, size_t size) const
{
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (!shm || !shm->present)
        return {};
    const xcb_screen_t* screen = rootScreen(connection_, root);
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    // A private segment, open only to this user.
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    // The segment goes when the last of us and the server lets go of it.
    std::shared_ptr<std::uint8_t> pixels;
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    // A checked attach, so a refusal comes back here as an error and the shared-memory path is
    // dropped.
    xcb_void_cookie_t attached = xcb_shm_attach_checked(connection_, segment, id, 0);
    xcb_generic_error_t* failure = xcb_request_check(connection_, attached);
    if (!failure) {
        auto r = reply(xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, screen->root, 0, 0, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              segment, 0),
            nullptr));
        // Detached on the server right after the image is taken, and flushed so the request goes
        // out now.
        xcb_shm_detach(connection_, segment);
        xcb_flush(connection_);
        if (r) {
#ifdef MADV_POPULATE_READ
            madvise(memory, size, MADV_POPULATE_READ); // one fault for all pages
#endif
            pixels = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(memory),
                                                   [](std::uint8_t* p) { shmdt(p); });
        }
    }
    std::free(failure);
    // Marked for removal right away; the kernel frees it once every attachment, ours and the
    // server's, is gone.
    shmctl(id, IPC_RMID, nullptr);
    // On failure it is detached here; on success the shared_ptr's deleter does it.
    if (!pixels)
        shmdt(memory);
    return pixels;
}

std::optional<CursorImage> X11Screen::cursor() const
{
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return std::nullopt;
    // Negotiates the XFixes version before GetCursorImage; the reply is thrown away.
    std::free(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));

    const xcb_screen_t* screen = rootScreen(connection_, defaultRoot_);
    auto pointer = reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen->root), nullptr));
    auto image = reply(xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!pointer || !image || image->width == 0 || image->height == 0)
        return std::nullopt;

    CursorImage cursor;
    cursor.root = defaultRoot_;
    // The root whose window matches the pointer's root holds the cursor; if none matches, the
    // default root is kept.
    for (int r = 0; r < rootCount(connection_); ++r) {
        if (rootScreen(connection_, r)->root == pointer->root)
            cursor.root = r;
    }
    // The reported position is the hotspot, so subtracting the hotspot gives the top-left corner.
    cursor.topLeft = QPoint(image->x - image->xhot, image->y - image->yhot);
    cursor.image = Image(image->width, image->height);
    if (cursor.image.isNull())
        return std::nullopt;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    // XFixes gives premultiplied ARGB rows exactly width pixels long, copied row by row.
    for (int y = 0; y < image->height; ++y)
        std::memcpy(cursor.image.row(y), pixels + size_t(y) * image->width, size_t(image->width) * 4);
    return cursor;
}

QList<QRect> X11Screen::windows(int root) const
{
    const xcb_screen_t* screen = rootScreen(connection_, root);
    // The root's children come in stacking order, bottom to top.
    auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Ask for everything first, then read the answers: one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(connection_, children[i]);
        geometries[i] = xcb_get_geometry(connection_, children[i]);
    }
    QList<QRect> result;
    for (int i = 0; i < count; ++i) {
        auto a = reply(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        auto g = reply(xcb_get_geometry_reply(connection_, geometries[i], nullptr));
        // Only viewable windows that can be drawn count; unmapped and input-only windows are
        // skipped.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        // The size includes the border on both sides; the position is the border's outer corner
        // relative to the root.
        result.append(QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width));
    }
    return result;
}

Image cutOut(const Image& root, const ScreenArea& area)
{
    // The whole root is returned as is; any other area is copied out.
    if (area.geometry == root.rect())
        return root;
    return root.copy(area.geometry);
}

void drawCursor(Image& image, const ScreenArea& area, const CursorImage& cursor)
{
    // The cursor is drawn only on areas of the root that holds it.
    if (cursor.root != area.root || cursor.image.isNull())
        return;
    const QPoint at = cursor.topLeft - area.geometry.topLeft();
    // Clipped to the image, so a cursor that is partly off the area draws only its visible part.
    const QRect drawn = QRect(at, cursor.image.size()).intersected(image.rect());
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        const std::uint32_t* src = cursor.image.row(y - at.y()) + (drawn.left() - at.x());
        std::uint32_t* dst = image.row(y) + drawn.left();
        for (int x = 0; x < drawn.width(); ++x) {
            const std::uint32_t s = src[x];
            // keep is 255 minus the source alpha, the share of the destination that stays.
            const std::uint32_t keep = 255 - (s >> 24);
            std::uint32_t out = 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // d * keep / 255, rounded, plus the premultiplied source
                const std::uint32_t t = ((dst[x] >> shift) & 0xff) * keep + 128;
                // (t + (t >> 8)) >> 8 gives t / 255 rounded: d 200 and keep 128 give t 25728, so
                // the result is 100 (exact 100.39).
                const std::uint32_t value = ((t + (t >> 8)) >> 8) + ((s >> shift) & 0xff);
                // Clamped so that a sum past 255 cannot spill into the next channel.
                out |= std::min<std::uint32_t>(value, 255) << shift;
            }
            dst[x] = out;
        }
    }
}

} // namespace capturetool
