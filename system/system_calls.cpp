/*
 * Wraps the Linux calls the program makes (stat, open, ioctl, read, poll, timerfd, inotify,
 * access) in LinuxSystemCalls. Each wrapper returns its result or a negative errno and retries
 * when a signal interrupts the call. Two helpers describe why a path is not the expected device;
 * notTheDevice checks a stat result against sysfs through subsystemOf. The one instance is created
 * on first use and never destroyed.
 */
#include "system/system_calls.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace meridan {

namespace {

    // Makes the call again while a signal interrupts it; the result, or -errno.
    template <class Call> auto retryingInterrupted(Call call)
    {
        // errno is read right after the failing call: a call that fails with ENOENT returns
        // -ENOENT, and one interrupted with EINTR is made again.
        decltype(call()) result;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result >= 0 ? result : -errno;
    }

} // namespace

std::string fileKind(mode_t mode)
{
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    return "not a device";
}

std::string notTheDevice(SystemCalls &calls, const std::string &path, const struct stat &status,
        const std::string &subsystem, const std::string &noun, bool (*knownWithoutSysfs)(dev_t))
{
    // Returns an empty string when the path is the wanted device, and otherwise a sentence to
    // show, such as "<path> is not <noun> but a regular file".
    if (!S_ISCHR(status.st_mode))
        return path + " is not " + noun + " but " + fileKind(status.st_mode);
    const std::string found = calls.subsystemOf(status.st_rdev);
    // A device that sysfs does not list is accepted only when the caller's test knows it, as
    // isPseudoTerminal can for pseudo-terminals.
    if (found.empty() && knownWithoutSysfs != nullptr && knownWithoutSysfs(status.st_rdev))
        return {};
    if (found.empty())
        return "cannot confirm that " + path + " is " + noun + ": sysfs has no entry for its "
                + "device " + std::to_string(major(status.st_rdev)) + ":"
                + std::to_string(minor(status.st_rdev))
                + " (is /sys mounted?), and a device that is not one may act when opened";
    if (found != subsystem)
        return path + " is not " + noun + " but a device of the kernel's \"" + found
                + "\" subsystem";
    return {};
}

LinuxSystemCalls &LinuxSystemCalls::instance()
{
    // Never destroyed: descriptors may still be closed while the program exits.
    static auto *calls = new LinuxSystemCalls;
    return *calls;
}

int LinuxSystemCalls::statusOf(const std::string &path, struct stat &status)
{
    return retryingInterrupted([&] { return ::stat(path.c_str(), &status); });
}

int LinuxSystemCalls::statusOf(int descriptor, struct stat &status)
{
    return retryingInterrupted([&] { return ::fstat(descriptor, &status); });
}

std::string LinuxSystemCalls::subsystemOf(dev_t device)
{
    // The device number picks the sysfs entry /sys/dev/char/MAJOR:MINOR; the last part of its
    // subsystem link's target is the subsystem's name.
    const std::filesystem::path link = "/sys/dev/char/" + std::to_string(major(device)) + ":"
            + std::to_string(minor(device)) + "/subsystem";
    std::error_code error; // no sysfs, no such device: sysfs cannot tell
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

int LinuxSystemCalls::openPath(const std::string &path)
{
    // O_NOCTTY keeps a terminal from becoming this process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting on a serial line's carrier; it also leaves later reads and writes
    // non-blocking.
    return retryingInterrupted(
            [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
}

std::vector<std::string> LinuxSystemCalls::entriesOf(const std::string &directory)
{
    std::vector<std::string> names;
    std::error_code error; // entries may go while they are listed
    // The first error ends the listing with the names read so far; a directory that cannot be
    // opened gives none.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
            entry.increment(error))
        names.push_back(entry->path().filename().string());
    return names;
}

int LinuxSystemCalls::watchDeletions(const std::string &directory)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return -errno;
    // Deletions, moves out of the directory and the directory's own deletion are reported; if
    // adding the watch fails, the inotify descriptor is closed before -errno is returned.
    if (::inotify_add_watch(watch, directory.c_str(), IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF)
            < 0) {
        const int error = errno;
        ::close(watch);
        return -error;
    }
    return watch;
}

int LinuxSystemCalls::control(int descriptor, unsigned long request, void *argument)
{
    return retryingInterrupted([=] { return ::ioctl(descriptor, request, argument); });
}

ssize_t LinuxSystemCalls::readFrom(int descriptor, void *buffer, std::size_t size)
{
    return retryingInterrupted([=] { return ::read(descriptor, buffer, size); });
}

void LinuxSystemCalls::closeDescriptor(int descriptor)
{
    // Never retried: after EINTR the descriptor is already closed on Linux.
    ::close(descriptor);
}

int LinuxSystemCalls::makeTimer()
{
    return retryingInterrupted(
            [] { return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); });
}

int LinuxSystemCalls::armTimer(int timer, const itimerspec &alarm)
{
    // With TFD_TIMER_ABSTIME, it_value is a time on the monotonic clock, not a delay from now.
    return retryingInterrupted(
            [=, &alarm] { return ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &alarm, nullptr); });
}

int LinuxSystemCalls::waitReadable(int descriptor)
{
    pollfd ready { descriptor, POLLIN, 0 };
    // There is no timeout: it waits until the descriptor is readable or an error occurs, and
    // restarts the full wait after a signal.
    return retryingInterrupted([&ready] { return ::poll(&ready, 1, -1); });
}

int LinuxSystemCalls::eventsOf(int descriptor)
{
    pollfd seen { descriptor, POLLIN, 0 };
    // A zero timeout looks without waiting and returns the events now pending, 0 for none, or
    // -errno.
    const int result = retryingInterrupted([&seen] { return ::poll(&seen, 1, 0); });
    return result < 0 ? result : seen.revents;
}

int LinuxSystemCalls::drainTerminal(int descriptor)
{
    return retryingInterrupted([=] { return ::tcdrain(descriptor); });
}

int LinuxSystemCalls::mayReadAndWrite(const std::string &path)
{
    return retryingInterrupted([&] { return ::access(path.c_str(), R_OK | W_OK); });
}

int LinuxSystemCalls::openToAppend(const std::string &path)
{
    return retryingInterrupted([&] {
        // When the file does not exist it is created with mode 0644 before the umask is applied;
        // O_APPEND puts every write at the end.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
    });
}

std::string LinuxSystemCalls::firstLineOf(const std::string &path)
{
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

void LinuxSystemCalls::say(const std::string &line)
{
    const std::string said = "meridan: " + line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said.data(), said.size());
}

} // namespace meridan
