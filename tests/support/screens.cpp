/*
 * Two Screens. X11Screen uses Xlib for window geometry, pixel grabs and close requests, and runs
 * xdotool for searching and clicking. WaylandScreen owns a Sway; when MERIDAN_WAYLAND_OPERATOR
 * names a program, it starts that program as a child over two pipes. Each command goes out as one
 * line and gets one answer line back, and a grab's answer is followed by raw RGB bytes on the same
 * stream. Windows are placed and found through sway messages and jq queries over its tree. Answers
 * are read in order, so every command must consume its own answer to keep the stream in step.
 */
#include "tests/support/screens.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

namespace meridan::e2e {

bool Screen::waitGone(const std::string &title)
{
    // Polls every 50ms for up to 10 seconds; false if the title is still counted at the deadline.
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (count(title) == 0)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

X11Screen::~X11Screen()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

std::string X11Screen::problem() const
{
    // An unopened display is the only problem reported.
    return display != nullptr ? "" : "no X display; run this test under xvfb-run";
}

std::vector<std::string> X11Screen::client() const
{
    // Forces Qt onto xcb and clears WAYLAND_DISPLAY, so the panel cannot pick a Wayland compositor
    // from the environment.
    return { "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=" };
}

std::vector<Window> X11Screen::windows(const std::string &title)
{
    std::vector<Window> found;
    // The name is a regular expression anchored at both ends, so only an exact title matches; each
    // output line is one decimal window id.
    std::istringstream ids(
            run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    for (std::string line; std::getline(ids, line);) {
        if (line.empty())
            continue;
        Window window;
        window.id = std::stoul(line);
        XWindowAttributes attributes;
        // A window gone between the search and this lookup is skipped.
        if (!XGetWindowAttributes(display, window.id, &attributes))
            continue;
        ::Window child;
        // The position relative to the root window, because grab reads from the root.
        XTranslateCoordinates(
                display, window.id, DefaultRootWindow(display), 0, 0, &window.x, &window.y, &child);
        window.width = attributes.width;
        window.height = attributes.height;
        found.push_back(window);
    }
    return found;
}

std::optional<Window> X11Screen::waitFor(const std::string &title, int width, int height)
{
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        // A width of 0 takes any size; otherwise both width and height must match exactly.
        for (const Window &window : windows(title))
            if (width == 0 || (window.width == width && window.height == height))
                return window;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

void X11Screen::click(const Window &window, std::pair<int, int> at)
{
    run("xdotool mousemove --window " + std::to_string(window.id) + " " + std::to_string(at.first)
            + " " + std::to_string(at.second) + " click 1");
}

Pixels X11Screen::grab(const Window &window, Place place)
{
    Pixels pixels;
    const auto asked = Clock::now();
    XImage *image = XGetImage(display, DefaultRootWindow(display), window.x + place.x,
            window.y + place.y, static_cast<unsigned>(place.width),
            static_cast<unsigned>(place.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    // Dated halfway between asking and getting the image back; asked at t and returned at t+4ms
    // gives t+2ms.
    pixels.shown = asked + (Clock::now() - asked) / 2;
    pixels.width = place.width;
    pixels.height = place.height;
    // Keeps the low 24 bits of each pixel, read as 0xRRGGBB.
    for (int y = 0; y < place.height; ++y)
        for (int x = 0; x < place.width; ++x)
            pixels.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

void X11Screen::close(const Window &window)
{
    // A WM_DELETE_WINDOW message, flushed so that it goes out now rather than with a later
    // request.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XFlush(display);
}

WaylandScreen::WaylandScreen(const std::string &folder) : sway(folder)
{
    const char *program = std::getenv("MERIDAN_WAYLAND_OPERATOR");
    // Without sway or a helper there are no pipes, and problem() reports which one is missing.
    if (!sway.running() || program == nullptr)
        return;
    int toHelper[2], fromHelper[2];
    if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0)
        return;
    // The helper reads from toHelper[0] and writes to fromHelper[1]; closing this process's copies
    // lets the helper see the end of its input once commands is closed.
    helper.emplace(std::vector<std::string> { program, "1024", "768" }, sway.client(),
            folder + "/operator.log", toHelper[0], fromHelper[1]);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    commands = ::fdopen(toHelper[1], "w");
    answers = ::fdopen(fromHelper[0], "r");
    // The helper's first line must be "ready"; anything else leaves helperReady false.
    helperReady = answer() == "ready";
    tell(kAside); // out of the way of the buttons and the boxes
    // With no keys, this only takes hold of the keyboard.
    sway.type({}); // the keyboard, held from now on
}

WaylandScreen::~WaylandScreen()
{
    if (commands != nullptr)
        std::fclose(commands); // the helper ends at the end of its input
    if (answers != nullptr)
        std::fclose(answers);
}

std::string WaylandScreen::problem() const
{
    if (std::getenv("MERIDAN_WAYLAND_OPERATOR") == nullptr)
        return "MERIDAN_WAYLAND_OPERATOR names no helper";
    if (!sway.running())
        return "sway did not start";
    return helperReady ? "" : "meridan-wayland-operator did not start (operator.log says why)";
}

std::optional<Window> WaylandScreen::waitFor(const std::string &title, int width, int height)
{
    // 0 means the window never appeared.
    const long id = sway.windowId(title);
    if (id == 0)
        return std::nullopt;
    const bool panel = title == "Meridan";
    // The panel goes to the corner, any other window to 500 0, beside it.
    sway.message(
            "'[con_id=" + std::to_string(id) + "] move position " + (panel ? "0 0'" : "500 0'"));
    const auto deadline = Clock::now() + 10s;
    // Re-queries every 20ms; the panel is focused only once it sits in the corner, so that keys
    // reach it.
    while (Clock::now() < deadline) {
        if (const std::optional<Window> window = placed(id, width, height, panel)) {
            if (panel)
                sway.message("'[con_id=" + std::to_string(id) + "] focus'");
            return window;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::optional<Window> WaylandScreen::placed(long id, int width, int height, bool panel)
{
    // Selects the node with this id and prints its rect position and window_rect size on one line.
    std::istringstream place(sway.query("select(.id? == " + std::to_string(id)
            + ") | \"\\(.rect.x) \\(.rect.y) \\(.window_rect.width) \\(.window_rect.height)\""));
    Window window { static_cast<unsigned long>(id) };
    // An empty or unparsable answer gives nullopt, as do a wrong size and a panel not yet at 0 0.
    if (place >> window.x >> window.y >> window.width >> window.height
            && (width == 0 || (window.width == width && window.height == height))
            && (!panel || (window.x == 0 && window.y == 0)))
        return window;
    return std::nullopt;
}

std::size_t WaylandScreen::count(const std::string &title)
{
    // jq prints one id per matching node, so counting newlines counts windows.
    const std::string names = sway.query("select(.name? == \"" + title + "\") | .id");
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), '\n'));
}

void WaylandScreen::click(const Window &window, std::pair<int, int> at)
{
    // Window position plus offset; kHazard (186,200) on the panel at 0 0 moves the pointer to 186
    // 200.
    tell("move " + std::to_string(window.x + at.first) + " "
            + std::to_string(window.y + at.second));
    // sway gives the surface under a pointer that has just moved the pointer's focus a moment
    // later: a press sent at once could go to no surface at all. A hand rests there as well.
    std::this_thread::sleep_for(100ms);
    // Each tell waits for its answer, so press, release and the move aside happen in that order.
    tell("press");
    tell("release");
    tell(kAside);
}

Pixels WaylandScreen::grab(const Window &window, Place place)
{
    Pixels pixels;
    std::istringstream answered(tell("grab " + std::to_string(window.x + place.x) + " "
            + std::to_string(window.y + place.y) + " " + std::to_string(place.width) + " "
            + std::to_string(place.height)));
    std::string word;
    long long nanoseconds = 0;
    // The answer line is "picture", width, height and nanoseconds, followed by width×height×3
    // bytes.
    if (!(answered >> word >> pixels.width >> pixels.height >> nanoseconds) || word != "picture")
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(pixels.width * pixels.height * 3));
    // The bytes are read before the size is checked, so a picture of the wrong size still leaves
    // the stream in step.
    if (std::fread(bytes.data(), 1, bytes.size(), answers) != bytes.size()
            || pixels.width != place.width || pixels.height != place.height)
        return {};
    // Dated by the helper's nanoseconds, taken as a Clock time point.
    pixels.shown = Clock::time_point(std::chrono::nanoseconds(nanoseconds));
    // Three bytes a pixel, red, green, blue.
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        pixels.rgb.push_back(
                static_cast<std::uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
    return pixels;
}

void WaylandScreen::close(const Window &window)
{
    sway.message("'[con_id=" + std::to_string(window.id) + "] kill'");
}

std::string WaylandScreen::answer()
{
    // An answer is at most 63 characters, returned without its newline; empty at end of input or
    // with no helper.
    char line[64] = {};
    if (answers == nullptr || std::fgets(line, sizeof line, answers) == nullptr)
        return {};
    return std::string(line, std::strcspn(line, "\n"));
}

std::string WaylandScreen::tell(const std::string &command)
{
    // With no helper, every command answers empty, so grab returns no pixels.
    if (commands == nullptr)
        return {};
    std::fprintf(commands, "%s\n", command.c_str());
    std::fflush(commands);
    return answer();
}

} // namespace meridan::e2e
