// The least a full-screen capture costs on X11: a process that connects to
// the X server and has it copy the root window, at the screen's size, into a
// shared-memory segment (MIT-SHM), then leaves. No conversion, no copy of
// its own, nothing written.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) {
        std::fprintf(stderr, "the X server has no MIT-SHM\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const unsigned width = screen->width_in_pixels, height = screen->height_in_pixels;
    const int id = shmget(IPC_PRIVATE, size_t(width) * height * 4, IPC_CREAT | 0600);
    void* memory = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        std::perror("shared memory");
        return 1;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_shm_attach(connection, segment, id, 0);
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* image = xcb_shm_get_image_reply(
        connection,
        xcb_shm_get_image(connection, screen->root, 0, 0, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        &error);
    xcb_shm_detach(connection, segment);
    xcb_flush(connection);
    shmctl(id, IPC_RMID, nullptr);
    shmdt(memory);
    const bool grabbed = image && !error;
    std::free(image);
    std::free(error);
    xcb_disconnect(connection);
    if (!grabbed) {
        std::fprintf(stderr, "the X server did not give the screen's pixels\n");
        return 1;
    }
    return 0;
}
