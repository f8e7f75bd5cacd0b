#pragma once

// Display servers a test runs of its own: a headless sway, and an Xvfb it may end under a
// running panel.

#include "tests/support/child_process.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meridan::e2e {

// A headless sway of the test's own, in a folder of its own: as root it runs in a user namespace
// of its own, and it floats every window, so the panel keeps its fixed size. Keys reach the focused
// window through a virtual keyboard that wtype holds open on the seat.
class Sway
{
public:
    explicit Sway(const std::string &folder);

    bool running() const { return !socket.empty() && !ipc.empty(); }
    // What a client of this compositor needs in its environment.
    std::vector<std::string> client() const;
    std::string message(const std::string &command) const;
    // jq's answer to `filter` over every node of the window tree, one line a node it selects.
    std::string query(const std::string &filter) const;
    // The id of the window titled `title`, once it is there; 0 if it never comes.
    long windowId(const std::string &title) const;
    // Keeps a virtual keyboard on the seat, then types the keys to the focused window.
    void type(const std::vector<std::string> &keys);
    void kill();

private:
    std::string runtime, config, socket, ipc;
    std::optional<Process> compositor;
    std::optional<Process> keyboard;
};

// An X server of the test's own, on a display number no server holds, for a test that ends it
// under a running panel. A server killed outright leaves its lock and socket: they are removed
// once it has gone.
class OwnXServer
{
public:
    explicit OwnXServer(const std::string &log);
    ~OwnXServer();
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;

    bool running() const;
    void end(int signal);
    // Waits for the panel's window on this display and clicks it at `place`; false if the window
    // never came.
    bool click(std::pair<int, int> place) const;

private:
    static int freeNumber();

    int number;

public:
    const std::string display;

private:
    Process server;
};

} // namespace meridan::e2e
