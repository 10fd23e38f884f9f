// A pointer for a headless compositor, which has no input devices: moves
// and presses through the compositor's virtual-pointer protocol.
//
//   virtual-pointer WIDTH HEIGHT COMMAND...
//     move X Y   to X,Y of the WIDTH x HEIGHT layout (compositor units)
//     down, up   the left button
//     wait MS

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The protocol's interfaces as libwayland describes them; only the
// requests' order and signatures matter to a client that sends.
const wl_interface* pointerTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

// wl_proxy_marshal names a request by its index in this array, so the requests must stay in the
// protocol's order. Signature letters follow libwayland: u is uint, f is fixed, i is int, o is
// object, n is new id, and ? marks a nullable argument.
const wl_message pointerRequests[] = {
    {"motion", "uff", pointerTypes},
    {"motion_absolute", "uuuuu", pointerTypes},
    {"button", "uuu", pointerTypes},
    {"axis", "uuf", pointerTypes},
    {"frame", "", pointerTypes},
    {"axis_source", "u", pointerTypes},
    {"axis_stop", "uu", pointerTypes},
    {"axis_discrete", "uufi", pointerTypes},
    {"destroy", "", pointerTypes},
};

// Protocol version 1, nine requests, and no events, since this client only sends.
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

// The types of create_virtual_pointer's two arguments: an optional seat and the new virtual
// pointer.
const wl_interface* createTypes[] = {&wl_seat_interface, &virtualPointerInterface};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
};

const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};

// Indices into pointerRequests: motion_absolute is 1, button 2, frame 4 and destroy 8.
enum { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };
constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT

// Filled in by onGlobal during the first roundtrip.
struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Binds the first advertised seat, and the manager if one is offered, both at version 1.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, "wl_seat") == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0)
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}

// Removals are ignored; the program ends after its commands.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// Millisecond time truncated to 32 bits, the width of the requests' time argument.
uint32_t now()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: virtual-pointer WIDTH HEIGHT move X Y|down|up|wait MS...\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number.
    const uint32_t width = uint32_t(std::atoi(argv[1]));
    const uint32_t height = uint32_t(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual-pointer: cannot connect to the compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // Receives the compositor's globals, so onGlobal has run before the manager is checked.
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "virtual-pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    // Request 0 is create_virtual_pointer. The seat may be null, since its type is nullable. The
    // trailing nullptr fills the new-id slot.
    auto* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &virtualPointerInterface, globals.seat, nullptr);
    wl_display_roundtrip(display);

    for (int i = 3; i < argc; ++i) {
        const std::string command = argv[i];
        // A move or wait without its numbers falls through to the unknown-command error.
        if (command == "move" && i + 2 < argc) {
            const uint32_t x = uint32_t(std::atoi(argv[++i]));
            const uint32_t y = uint32_t(std::atoi(argv[++i]));
            // The compositor scales x and y against the given width and height, so coordinates are
            // given within the whole WIDTH x HEIGHT layout.
            wl_proxy_marshal(pointer, kMotionAbsolute, now(), x, y, width, height);
        } else if (command == "down" || command == "up") {
            // State 1 is pressed and 0 is released.
            wl_proxy_marshal(pointer, kButton, now(), kLeftButton, command == "down" ? 1u : 0u);
        } else if (command == "wait" && i + 1 < argc) {
            // continue skips the frame, roundtrip and pause that follow every pointer event.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
            continue;
        } else {
            std::fprintf(stderr, "virtual-pointer: unknown command %s\n", command.c_str());
            return 2;
        }
        // frame closes the group of events. The roundtrip waits until the compositor has taken
        // them, and the 30 ms pause lets the client react before the next event.
        wl_proxy_marshal(pointer, kFrame);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Sends destroy before freeing the proxy; the roundtrip flushes it before disconnecting.
    wl_proxy_marshal(pointer, kDestroy);
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
