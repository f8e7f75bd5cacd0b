#pragma once

// The screens a real-window test sees the panel on and works it from, as its operator would: an
// X server, or a Wayland compositor with a real pointer and keyboard on its seat.

#include "tests/support/child_process.h"
#include "tests/support/displays.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace meridan::e2e {

struct Window
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// A rectangle in the window, in logical pixels.
struct Place
{
    int x, y, width, height;
};

// The pixels of a rectangle of the screen, row by row, as 0xRRGGBB, and when the screen showed
// them.
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    Clock::time_point shown {};
    std::uint32_t at(int x, int y) const
    {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                + static_cast<std::size_t>(x)];
    }
};

class Screen
{
public:
    virtual ~Screen() = default;
    // Why the screen is not there; empty once it is.
    virtual std::string problem() const = 0;
    // What the panel needs in its environment to show its windows here.
    virtual std::vector<std::string> client() const = 0;
    // A visible window titled exactly `title`, once there is one (of this size unless 0).
    virtual std::optional<Window> waitFor(const std::string &title, int width, int height) = 0;
    virtual std::size_t count(const std::string &title) = 0;
    // A left click at `at` in the window, then the pointer moved off it.
    virtual void click(const Window &window, std::pair<int, int> at) = 0;
    virtual Pixels grab(const Window &window, Place place) = 0;
    // What the window's close control does.
    virtual void close(const Window &window) = 0;

    // Waits until no visible window has the title `title`.
    bool waitGone(const std::string &title);
};

// The X display the test runs under (Xvfb in the test run), worked with xdotool.
class X11Screen : public Screen
{
public:
    X11Screen() : display(XOpenDisplay(nullptr)) {}
    ~X11Screen() override;
    X11Screen(const X11Screen &) = delete;
    X11Screen &operator=(const X11Screen &) = delete;

    std::string problem() const override;
    std::vector<std::string> client() const override;
    // The visible windows whose title is exactly `title`.
    std::vector<Window> windows(const std::string &title);
    std::optional<Window> waitFor(const std::string &title, int width, int height) override;
    std::size_t count(const std::string &title) override { return windows(title).size(); }
    void click(const Window &window, std::pair<int, int> at) override;
    Pixels grab(const Window &window, Place place) override;
    void close(const Window &window) override;

private:
    Display *display;
};

// A headless sway of the test's own, with a virtual pointer and a virtual keyboard held on its
// seat. The panel goes to the output's top-left corner and the simulated board's window beside it,
// clear of the buttons. The pointer and the pixels are meridan-wayland-operator's: a picture is a
// copy of the next frame the compositor shows, dated by it.
class WaylandScreen : public Screen
{
public:
    explicit WaylandScreen(const std::string &folder);
    ~WaylandScreen() override;
    WaylandScreen(const WaylandScreen &) = delete;
    WaylandScreen &operator=(const WaylandScreen &) = delete;

    std::string problem() const override;
    std::vector<std::string> client() const override { return sway.client(); }
    std::optional<Window> waitFor(const std::string &title, int width, int height) override;
    std::size_t count(const std::string &title) override;
    void click(const Window &window, std::pair<int, int> at) override;
    Pixels grab(const Window &window, Place place) override;
    void close(const Window &window) override;

private:
    // Where the sway has put the window `id`, once it is of this size (unless 0) and, for the
    // panel, in the corner.
    std::optional<Window> placed(long id, int width, int height, bool panel);
    std::string answer();
    // Sends one command and waits for the answer line.
    std::string tell(const std::string &command);

    static constexpr const char *kAside = "move 1023 767";
    Sway sway;
    std::optional<Process> helper;
    FILE *commands = nullptr;
    FILE *answers = nullptr;
    bool helperReady = false;
};

} // namespace meridan::e2e
