/*
 * Builds the wording of the errors that say why a board's device could not be opened: a group's
 * name, what to do when permission was refused, and the other processes holding the device. It
 * finds those processes by walking /proc and comparing each open descriptor's device number with
 * the wanted path's. Any lookup that fails falls back to something printable (the group's number,
 * "a program") or is passed over, so a failed read never ends the search.
 */
#include "system/device_users.h"

#include "system/system_calls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace meridan {

bool isPseudoTerminal(dev_t device)
{
    // Both ends of the range count: majors 136 and 143 are pseudo-terminals, 144 is not.
    return major(device) >= 136 && major(device) <= 143;
}

std::string groupName(gid_t group)
{
    std::vector<char> buffer(4096);
    struct group entry = {};
    struct group *found = nullptr;
    // getgrgid_r gives ERANGE when the entry does not fit, so the buffer doubles (4096, 8192, ...)
    // and stops growing at 1 MiB; after that the group's number is used.
    while (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == ERANGE
            && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->gr_name == nullptr || *found->gr_name == '\0')
        return std::to_string(group);
    return found->gr_name;
}

std::string permissionAdvice(gid_t group)
{
    if (group == 0)
        return "only root may open it: give it a group of its own with a udev rule (Meridan's "
               "docs/hardware.md shows one), then add your user to that group";
    const std::string name = groupName(group);
    return "it belongs to the group " + name + ": add your user to it (sudo usermod -aG " + name
            + " $USER), then log in again";
}

namespace {

    // Only all-digit names are kept, since /proc also lists entries such as self that are not
    // processes.
    bool isNumber(const std::string &text)
    {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    }

    // Whether `opened` is the device `wanted`. A pseudo-terminal's number is its own devpts
    // instance's: a container's /dev/pts/0 has the same device number as this one's, on another
    // file system.
    bool sameDevice(const struct stat &opened, const struct stat &wanted)
    {
        return S_ISCHR(opened.st_mode) && opened.st_rdev == wanted.st_rdev
                && (!isPseudoTerminal(wanted.st_rdev) || opened.st_dev == wanted.st_dev);
    }

    // Whether process `pid` holds the character device `wanted` open.
    bool holds(SystemCalls &calls, const std::string &pid, const struct stat &wanted)
    {
        const std::string folder = "/proc/" + pid + "/fd/";
        for (const std::string &fd : calls.entriesOf(folder)) {
            struct stat opened = {};
            if (calls.statusOf(folder + fd, opened) == 0 && sameDevice(opened, wanted))
                return true;
        }
        return false;
    }

} // namespace

std::vector<std::string> processesHolding(SystemCalls &calls, const std::string &path)
{
    struct stat wanted = {};
    if (calls.statusOf(path, wanted) != 0 || !S_ISCHR(wanted.st_mode))
        return {};
    // A process may end, or hide its descriptors, at any moment: what cannot be read is passed by.
    std::vector<std::string> pids = calls.entriesOf("/proc");
    std::erase_if(pids, [](const std::string &pid) { return !isNumber(pid); });
    // Shorter names come first, then by text, so the order is numeric without parsing: 99 comes
    // before 100.
    std::sort(pids.begin(), pids.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> holders;
    for (const std::string &pid : pids) {
        if (pid == self || !holds(calls, pid, wanted))
            continue;
        const std::string name = calls.firstLineOf("/proc/" + pid + "/comm");
        // A process whose name cannot be read, for instance one that has ended meanwhile, is still
        // listed as "a program (pid N)".
        holders.push_back((name.empty() ? std::string("a program") : name) + " (pid " + pid + ")");
    }
    return holders;
}

} // namespace meridan
