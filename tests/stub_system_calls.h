/*
 * Stands in for SystemCalls, answering statusOf by path, entriesOf and firstLineOf from maps a
 * test fills in. mayReadAndWrite and openToAppend return settable results, and say records each
 * line it is given. Every other call fails with a fixed negative errno value. Paths missing from
 * the maps give -ENOENT, an empty list or an empty string.
 */
#pragma once

#include "system/system_calls.h"

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace meridan::testing {

// Stands in for the kernel with a file system of its own: the statuses, directories and text
// files a test gives it, and a failure for everything else. Tests derive from it to stand in for
// a device.
class StubSystemCalls : public SystemCalls
{
public:
    // Failures are returned as negative errno values. The status is written only when the path is
    // found.
    int statusOf(const std::string &path, struct stat &status) override
    {
        const auto found = statuses.find(path);
        if (found == statuses.end())
            return -ENOENT;
        status = found->second;
        return 0;
    }
    int statusOf(int, struct stat &) override { return -EBADF; }
    std::string subsystemOf(dev_t) override { return {}; }
    int openPath(const std::string &) override { return -ENOENT; }
    std::vector<std::string> entriesOf(const std::string &directory) override
    {
        const auto found = directories.find(directory);
        // An unknown directory gives an empty list, the same answer as an empty directory.
        return found == directories.end() ? std::vector<std::string> {} : found->second;
    }
    int watchDeletions(const std::string &) override { return -ENOSYS; }
    int control(int, unsigned long, void *) override { return -ENOTTY; }
    ssize_t readFrom(int, void *, std::size_t) override { return -EAGAIN; }
    void closeDescriptor(int) override {}
    int makeTimer() override { return -ENOSYS; }
    int armTimer(int, const itimerspec &) override { return -ENOSYS; }
    int waitReadable(int) override { return -ENOSYS; }
    int eventsOf(int) override { return -ENOSYS; }
    int drainTerminal(int) override { return -ENOSYS; }
    int mayReadAndWrite(const std::string &) override { return accessResult; }
    int openToAppend(const std::string &) override { return appendResult; }
    std::string firstLineOf(const std::string &path) override
    {
        const auto found = files.find(path);
        // An unknown file gives an empty string, the same answer as a file whose first line is
        // empty.
        return found == files.end() ? std::string() : found->second;
    }
    void say(const std::string &line) override { said.push_back(line); }

    std::map<std::string, struct stat> statuses;
    std::map<std::string, std::vector<std::string>> directories;
    std::map<std::string, std::string> files;
    int accessResult = 0;
    // Appending fails by default until a test sets this to a success value.
    int appendResult = -ENOSYS;
    std::vector<std::string> said;
};

// A character device's status.
inline struct stat characterDevice(dev_t device, gid_t group = 0)
{
    // Zero-initialised, then marked as a character device with mode 0660 and the given device
    // number and group.
    struct stat status = {};
    status.st_mode = S_IFCHR | 0660;
    status.st_rdev = device;
    status.st_gid = group;
    return status;
}

} // namespace meridan::testing
