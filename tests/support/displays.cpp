/*
 * Runs display servers for real-window tests and drives them with command-line tools. `Sway`
 * starts a headless sway in a user namespace with a private runtime folder, waits for its Wayland
 * and IPC sockets, and then serves client settings, swaymsg and jq queries, and wtype keystrokes
 * aimed at those sockets. `OwnXServer` starts Xvfb on a display number whose lock file is absent
 * and clicks in the window named Meridan through xdotool.
 */
#include "tests/support/displays.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace meridan::e2e {

Sway::Sway(const std::string &folder)
    : runtime(folder + "/runtime"),
      config(folder + "/sway.config")
{
    std::filesystem::create_directory(runtime);
    // Sets the folder's mode to 0700, owner only.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // One 1024x768 headless output, no Xwayland, no borders, and every window floating rather than
    // tiled.
    std::ofstream(config) << "output HEADLESS-1 resolution 1024x768 position 0,0 scale 1\n"
                             "xwayland disable\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "for_window [app_id=\".*\"] floating enable\n";
    compositor.emplace(std::vector<std::string> { "unshare", "--user", "sway", "-c", config },
            std::vector<std::string> { "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless",
                    "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "WAYLAND_DISPLAY=" },
            folder + "/sway.log");
    const auto deadline = Clock::now() + 10s;
    // Polls for up to 10 s until both sockets are seen; if either never appears its field stays
    // empty. The lock file shares the socket's prefix, as wayland-1.lock does beside wayland-1, so
    // it is skipped.
    while (Clock::now() < deadline && (socket.empty() || ipc.empty())) {
        for (const auto &entry : std::filesystem::directory_iterator(runtime)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                socket = entry.path().string();
            if (name.starts_with("sway-ipc."))
                ipc = entry.path().string();
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::vector<std::string> Sway::client() const
{
    // DISPLAY is emptied so the client cannot reach an X server instead.
    return { "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime,
        "DISPLAY=" };
}

std::string Sway::message(const std::string &command) const
{
    // Standard error is merged in so swaymsg's complaints come back to the caller.
    return run("SWAYSOCK=" + ipc + " swaymsg " + command + " 2>&1");
}

std::string Sway::query(const std::string &filter) const
{
    // jq applies `filter` to every object in the tree; errors are discarded, so a failed query
    // gives empty text.
    return run("SWAYSOCK=" + ipc + " swaymsg -t get_tree | jq -r '.. | objects | " + filter
            + "' 2>/dev/null");
}

long Sway::windowId(const std::string &title) const
{
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        std::string id = query("select(.name? == \"" + title + "\") | .id");
        // Keeps the first line with its newline; output with no newline at all gives npos + 1 = 0,
        // an empty string, and so counts as no match.
        id = id.substr(0, id.find('\n') + 1);
        if (!id.empty() && id != "null\n")
            return std::stol(id);
        std::this_thread::sleep_for(20ms);
    }
    // No matching window within 10 s gives 0.
    return 0;
}

void Sway::type(const std::vector<std::string> &keys)
{
    // The first call starts a wtype that sleeps 60000 ms holding a virtual keyboard, so the seat
    // has a keyboard before any keys are sent; it lives as long as this object.
    if (!keyboard) {
        std::vector<std::string> settings = client();
        keyboard.emplace(std::vector<std::string> { "wtype", "-s", "60000" }, settings);
        std::this_thread::sleep_for(200ms); // the seat offers a keyboard from now on
    }
    // An empty list only sets up the keyboard.
    if (keys.empty())
        return;
    std::string command =
            "env XDG_RUNTIME_DIR=" + runtime + " WAYLAND_DISPLAY=" + socket + " wtype";
    // Each key is passed with -k, pressed and released in the order given.
    for (const std::string &key : keys)
        command += " -k " + key;
    run(command);
}

void Sway::kill()
{
    ::kill(compositor->pid, SIGKILL);
}

namespace {

    // ":N". Appended rather than added: GCC 12 at -O3 warns falsely (restrict) about a literal
    // added to a temporary string here.
    std::string displayNamed(int number)
    {
        std::string name = ":";
        name += std::to_string(number);
        return name;
    }

} // namespace

OwnXServer::OwnXServer(const std::string &log)
    : number(freeNumber()),
      display(displayNamed(number)),
      server({ "Xvfb", display, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset" }, {},
              log)
{
}

OwnXServer::~OwnXServer()
{
    // A killed server leaves its lock file and socket behind, so they are removed here; that frees
    // the number for `freeNumber`.
    end(SIGKILL);
    std::filesystem::remove("/tmp/.X" + std::to_string(number) + "-lock");
    std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(number));
}

bool OwnXServer::running() const
{
    // The socket file appearing is taken as the server being ready; waits up to 10 s.
    return appears("/tmp/.X11-unix/X" + std::to_string(number));
}

void OwnXServer::end(int signal)
{
    if (server.pid > 0)
        ::kill(server.pid, signal);
    // Waits up to 5 s to reap the server; if it is already reaped, this returns at once.
    server.exitStatus();
}

bool OwnXServer::click(std::pair<int, int> place) const
{
    // --sync waits for the window to be mapped, timeout caps that at 10 s, and head keeps the
    // first match.
    const std::string window = run("DISPLAY=" + display
            + " timeout 10 xdotool search --sync --onlyvisible --name '^Meridan$' 2>/dev/null"
              " | head -n 1");
    if (window.empty())
        return false;
    // Coordinates are relative to the window; only the first id line is used.
    run("DISPLAY=" + display + " xdotool mousemove --window " + window.substr(0, window.find('\n'))
            + " " + std::to_string(place.first) + " " + std::to_string(place.second) + " click 1");
    return true;
}

int OwnXServer::freeNumber()
{
    // Starting from the pid spreads concurrent test runs apart: pid 1234 gives 200 + 234 = 434,
    // then counts up past any display whose lock file exists.
    int candidate = 200 + static_cast<int>(::getpid() % 500);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(candidate) + "-lock"))
        ++candidate;
    return candidate;
}

} // namespace meridan::e2e
