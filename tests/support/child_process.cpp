/*
 * Starts child programs for end-to-end tests and waits on the files they write. `run` collects a
 * shell command's standard output, and `contents`, `appears`, `holds` and `lastLines` read files
 * or poll them against a steady-clock deadline. `Process` spawns `argv` with the test's own
 * environment under the given settings and keeps the child's pid, which `exitStatus` sets to -1
 * once the child is reaped, so the destructor kills and reaps only a child still outstanding.
 * `Meridan` runs the binary named by MERIDAN_BINARY, and `TemporaryDirectory` makes a folder and
 * removes it.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace meridan::e2e {

std::string run(const std::string &command)
{
    std::string output;
    // If popen fails the result is empty, the same as a command that prints nothing; fgets takes
    // at most 255 characters per call, so long lines arrive in pieces appended in order.
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string contents(const std::string &path)
{
    std::ifstream file(path);
    // A file that cannot be opened gives an empty string rather than an error, which lets `holds`
    // keep polling until the file exists.
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

bool appears(const std::string &path, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Polls every 20 ms; a zero timeout returns false without looking once.
    while (Clock::now() < deadline) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool holds(const std::string &path, const std::string &text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // The whole file is reread on each pass, so text written in several pieces is found once
        // all of it is there.
        if (contents(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::string> lastLines(const std::string &path, std::size_t count)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // Keeps only the tail: with 10 lines and a count of 3, the first 7 are erased; a file with
    // fewer lines than `count` is returned whole.
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

namespace {

    // The test's own environment with `settings` over it.
    std::vector<std::string> environmentWith(const std::vector<std::string> &settings)
    {
        // Settings come first, then each inherited entry whose name no setting uses, so "DISPLAY="
        // empties an inherited DISPLAY instead of adding a second one.
        std::vector<std::string> environment(settings);
        const auto overridden = [&settings](std::string_view entry) {
            const std::string_view name = entry.substr(0, entry.find('='));
            return std::any_of(settings.begin(), settings.end(), [name](const std::string &set) {
                // The name is the text before the first '='; a setting with no '=' counts as a
                // name in full.
                return std::string_view(set).substr(0, set.find('=')) == name;
            });
        };
        for (char **entry = environ; *entry != nullptr; ++entry)
            if (!overridden(*entry))
                environment.emplace_back(*entry);
        return environment;
    }

    // The pointers point into `strings`, so they hold only while it lives unchanged; the list ends
    // with nullptr, as exec expects.
    std::vector<char *> pointersTo(std::vector<std::string> &strings)
    {
        std::vector<char *> pointers;
        for (std::string &text : strings)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

} // namespace

Process::Process(std::vector<std::string> argv, const std::vector<std::string> &settings,
        const std::string &stderrPath, int input, int output)
{
    std::vector<std::string> environment = environmentWith(settings);
    const std::vector<char *> envp = pointersTo(environment);
    const std::vector<char *> args = pointersTo(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty path leaves standard error inherited; otherwise the child writes it to the file,
    // which is created or truncated with mode 0600.
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(
                &actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // posix_spawnp looks `args[0]` up on PATH; on failure pid stays -1, so `exitStatus` returns
    // nullopt and the destructor does nothing.
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::optional<int> Process::exitStatus(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (pid > 0 && Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            // A signalled child reports 128 plus the signal, the shell's convention: SIGKILL (9)
            // gives 137. Setting pid to -1 first stops a later call or the destructor from waiting
            // on or killing that pid again.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

Meridan::Meridan(std::vector<std::string> settings, const std::string &stderrPath)
    : Process({ std::getenv("MERIDAN_BINARY") }, withPlatform(std::move(settings)), stderrPath)
{
}

std::vector<std::string> Meridan::withPlatform(std::vector<std::string> settings)
{
    // Any QT_QPA_PLATFORM setting counts as a choice, even an empty one, and then WAYLAND_DISPLAY
    // is left as inherited.
    const bool chosen = std::any_of(settings.begin(), settings.end(),
            [](const std::string &set) { return set.starts_with("QT_QPA_PLATFORM="); });
    if (!chosen) {
        settings.emplace_back("QT_QPA_PLATFORM=xcb");
        settings.emplace_back("WAYLAND_DISPLAY=");
    }
    return settings;
}

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp fills in the X's in place; on failure `path` stays empty and the destructor removes
    // nothing.
    char name[] = "/tmp/meridan-e2e-XXXXXX";
    if (::mkdtemp(name) != nullptr)
        path = name;
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (!path.empty())
        std::filesystem::remove_all(path);
}

} // namespace meridan::e2e
