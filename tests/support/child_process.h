#pragma once

// The real-window and benchmark harness's processes and files: a program started as a child with
// an environment of its own, a temporary folder, and files waited for and read.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace meridan::e2e {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What `command` prints on standard output, run by the shell.
std::string run(const std::string &command);

// A program the test starts, with `settings` over the test's own environment, and ends (SIGKILL)
// if it is still running when the test is done with it.
class Process
{
public:
    // With `input` and `output` (descriptors of the test's), the program reads and writes them.
    Process(std::vector<std::string> argv, const std::vector<std::string> &settings,
            const std::string &stderrPath = {}, int input = -1, int output = -1);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // The exit status, or nullopt if it has not ended within the timeout.
    std::optional<int> exitStatus(std::chrono::milliseconds timeout = 5s);

    pid_t pid = -1;
};

// The program under test. It goes to the X display under test unless the settings choose
// another platform, whatever the caller's desktop would choose: a Wayland or offscreen setting
// from the caller would put it where no test can see it.
class Meridan : public Process
{
public:
    explicit Meridan(std::vector<std::string> settings = {}, const std::string &stderrPath = {});

private:
    static std::vector<std::string> withPlatform(std::vector<std::string> settings);
};

// A temporary directory, removed with what is in it.
struct TemporaryDirectory
{
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;
    std::string path;
};

std::string contents(const std::string &path);

// Waits until `path` exists.
bool appears(const std::string &path, std::chrono::milliseconds timeout = 10s);

// Waits until `path` holds `text`.
bool holds(
        const std::string &path, const std::string &text, std::chrono::milliseconds timeout = 5s);

// The last `count` lines of a file.
std::vector<std::string> lastLines(const std::string &path, std::size_t count);

} // namespace meridan::e2e
