// meridan-wayland-operator WIDTH HEIGHT: the real-window tests' hand and eyes on a wlroots
// compositor. A seat without input devices offers its clients no pointer, and a click the
// compositor is told to make then only focuses a window; a virtual pointer held open gives the
// seat one, and its motion and buttons reach the window under it as a mouse's would. The eyes are
// screen copies taken over the same connection, each with the moment the compositor showed that
// frame: a picture costs one frame rather than a process, and its time is the screen's own.
//
// Reads one command a line from standard input and answers "ok" on standard output once the
// compositor has taken it (a round trip), "ready" once the pointer exists:
//   move X Y      the pointer to (X, Y) on the WIDTH x HEIGHT output
//   press         the left button down
//   release       the left button up
//   grab X Y W H  the W x H pixels at (X, Y) of the next frame shown: answers
//                 "picture W H NANOSECONDS" then W * H * 3 bytes of RGB, row by row, where
//                 NANOSECONDS is when the frame was shown on CLOCK_MONOTONIC (the steady clock);
//                 "failed" when the compositor could not copy it
// Ends, removing the pointer, at the end of its input.

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
    wl_shm *shm = nullptr;
    wl_output *output = nullptr;
    zwlr_screencopy_manager_v1 *copies = nullptr;
};

template <typename Interface>
Interface *bind(wl_registry *registry, std::uint32_t name, const wl_interface &interface)
{
    return static_cast<Interface *>(wl_registry_bind(registry, name, &interface, 1));
}

void announced(
        void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    const std::string offered = interface;
    if (offered == wl_seat_interface.name && globals->seat == nullptr)
        globals->seat = bind<wl_seat>(registry, name, wl_seat_interface);
    else if (offered == wl_output_interface.name && globals->output == nullptr)
        globals->output = bind<wl_output>(registry, name, wl_output_interface);
    else if (offered == wl_shm_interface.name)
        globals->shm = bind<wl_shm>(registry, name, wl_shm_interface);
    else if (offered == zwlr_virtual_pointer_manager_v1_interface.name)
        globals->pointers = bind<zwlr_virtual_pointer_manager_v1>(
                registry, name, zwlr_virtual_pointer_manager_v1_interface);
    else if (offered == zwlr_screencopy_manager_v1_interface.name)
        globals->copies = bind<zwlr_screencopy_manager_v1>(
                registry, name, zwlr_screencopy_manager_v1_interface);
}

void withdrawn(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener kRegistryListener { announced, withdrawn };

std::uint32_t now()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t monotonicNanoseconds()
{
    timespec moment {};
    ::clock_gettime(CLOCK_MONOTONIC, &moment);
    return std::int64_t { moment.tv_sec } * 1'000'000'000 + moment.tv_nsec;
}

// One screen copy as the compositor describes and then delivers it.
struct Frame
{
    std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    bool described = false, ended = false, copied = false;
    std::int64_t shown = 0; // nanoseconds, the compositor's presentation clock
};

void described(void *data, zwlr_screencopy_frame_v1 *, std::uint32_t format, std::uint32_t width,
        std::uint32_t height, std::uint32_t stride)
{
    auto *frame = static_cast<Frame *>(data);
    *frame = { format, width, height, stride, 0, true, false, false, 0 };
}

void flagged(void *data, zwlr_screencopy_frame_v1 *, std::uint32_t flags)
{
    static_cast<Frame *>(data)->flags = flags;
}

void readyAt(void *data, zwlr_screencopy_frame_v1 *, std::uint32_t secondsHigh,
        std::uint32_t secondsLow, std::uint32_t nanoseconds)
{
    auto *frame = static_cast<Frame *>(data);
    const auto seconds =
            static_cast<std::int64_t>(std::uint64_t { secondsHigh } << 32 | secondsLow);
    frame->shown = seconds * 1'000'000'000 + nanoseconds;
    frame->ended = frame->copied = true;
}

void failed(void *data, zwlr_screencopy_frame_v1 *)
{
    static_cast<Frame *>(data)->ended = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener { described, flagged, readyAt, failed };

// A frame's pixel as 0xRRGGBB, for the 32-bit formats a software renderer offers.
bool readPixel(std::uint32_t format, const unsigned char *at, unsigned char rgb[3])
{
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        break;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        word = (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF);
        break;
    default:
        return false;
    }
    rgb[0] = static_cast<unsigned char>(word >> 16), rgb[1] = static_cast<unsigned char>(word >> 8);
    rgb[2] = static_cast<unsigned char>(word);
    return true;
}

// The frame's pixels as RGB rows, top row first, or nothing in a format not known here.
std::vector<unsigned char> rgbRows(const Frame &frame, const unsigned char *memory)
{
    std::vector<unsigned char> rgb(std::size_t { frame.width } * frame.height * 3);
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        const std::uint32_t from = frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT
                ? frame.height - 1 - row
                : row;
        for (std::uint32_t column = 0; column < frame.width; ++column)
            if (!readPixel(frame.format, memory + std::size_t { from } * frame.stride + column * 4,
                        &rgb[(std::size_t { row } * frame.width + column) * 3]))
                return {};
    }
    return rgb;
}

// Memory shared with the compositor, `bytes` of it; unusable if it could not be made.
class SharedMemory
{
public:
    explicit SharedMemory(std::size_t bytes)
        : size(bytes),
          file(::memfd_create("meridan-screen-copy", MFD_CLOEXEC))
    {
        if (file >= 0 && ::ftruncate(file, static_cast<off_t>(bytes)) == 0)
            mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    }
    ~SharedMemory()
    {
        if (mapped != MAP_FAILED)
            ::munmap(mapped, size);
        if (file >= 0)
            ::close(file);
    }
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    bool usable() const { return mapped != MAP_FAILED; }
    int descriptor() const { return file; }
    const unsigned char *data() const { return static_cast<const unsigned char *>(mapped); }

private:
    std::size_t size;
    int file;
    void *mapped = MAP_FAILED;
};

// Reads the compositor's events until `done()` holds or the connection breaks.
template <typename Done> void dispatchUntil(wl_display *display, Done done)
{
    while (!done() && wl_display_dispatch(display) >= 0) {}
}

// The described frame copied into shared memory, as RGB rows; empty if it was not copied.
std::vector<unsigned char> copied(
        wl_display *display, const Globals &globals, zwlr_screencopy_frame_v1 *copy, Frame &frame)
{
    const std::size_t size = std::size_t { frame.stride } * frame.height;
    const SharedMemory memory(size);
    if (!memory.usable())
        return {};
    wl_shm_pool *pool =
            wl_shm_create_pool(globals.shm, memory.descriptor(), static_cast<int>(size));
    wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int>(frame.width),
            static_cast<int>(frame.height), static_cast<int>(frame.stride), frame.format);
    zwlr_screencopy_frame_v1_copy(copy, buffer);
    dispatchUntil(display, [&frame] { return frame.ended; });
    wl_buffer_destroy(buffer);
    wl_shm_pool_destroy(pool);
    return frame.copied ? rgbRows(frame, memory.data()) : std::vector<unsigned char> {};
}

// Answers "grab X Y W H" (see the top).
void grab(wl_display *display, const Globals &globals, int x, int y, int width, int height)
{
    Frame frame;
    const std::int64_t asked = monotonicNanoseconds();
    zwlr_screencopy_frame_v1 *copy = zwlr_screencopy_manager_v1_capture_output_region(
            globals.copies, 0, globals.output, x, y, width, height);
    zwlr_screencopy_frame_v1_add_listener(copy, &kFrameListener, &frame);
    dispatchUntil(display, [&frame] { return frame.described || frame.ended; });
    const std::vector<unsigned char> rgb = frame.described && !frame.ended
            ? copied(display, globals, copy, frame)
            : std::vector<unsigned char> {};
    zwlr_screencopy_frame_v1_destroy(copy);
    if (rgb.empty()) {
        std::cout << "failed" << std::endl;
        return;
    }
    // wlroots dates frames on CLOCK_MONOTONIC; a compositor whose clock is another has its frame
    // dated when it arrived here.
    const std::int64_t arrived = monotonicNanoseconds();
    const std::int64_t shown =
            frame.shown >= asked && frame.shown <= arrived ? frame.shown : arrived;
    std::cout << "picture " << frame.width << " " << frame.height << " " << shown << "\n";
    std::cout.write(
            reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    std::cout.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: meridan-wayland-operator WIDTH HEIGHT\n";
        return 2;
    }
    const auto width = static_cast<std::uint32_t>(std::atoi(argv[1]));
    const auto height = static_cast<std::uint32_t>(std::atoi(argv[2]));
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::cerr << "meridan-wayland-operator: no Wayland display\n";
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.pointers == nullptr || globals.copies == nullptr || globals.output == nullptr
            || globals.shm == nullptr) {
        std::cerr << "meridan-wayland-operator: the compositor offers no virtual pointer or no "
                     "screen copies\n";
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    for (std::string command; std::getline(std::cin, command);) {
        unsigned x = 0, y = 0;
        int left = 0, top = 0, across = 0, down = 0;
        if (std::sscanf(command.c_str(), "grab %d %d %d %d", &left, &top, &across, &down) == 4) {
            grab(display, globals, left, top, across, down);
            if (wl_display_get_error(display) != 0)
                break;
            continue;
        }
        if (std::sscanf(command.c_str(), "move %u %u", &x, &y) == 2) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT,
                    command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                       : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            std::cerr << "meridan-wayland-operator: unknown command \"" << command << "\"\n";
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0)
            break;
        std::cout << "ok" << std::endl;
    }
    if (wl_display_get_error(display) != 0) {
        std::cerr << "meridan-wayland-operator: the compositor has gone\n";
        return 1;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
