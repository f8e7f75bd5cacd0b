/*
 * Runs a forked watcher process that holds copies of the board's descriptors and a plan of system
 * calls, and carries the plan out only when the panel's end of their socket closes without the
 * release word. Guardian sends each plan, encoded by Writer, with its descriptors attached as
 * SCM_RIGHTS, and waits for a one-byte answer. keepWatch decodes the plan with Reader and swaps it
 * in. release sends the word and waitForEnd reaps the child, killing it after about a second;
 * abandon closes the socket without the word.
 */
#include "system/guardian.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace meridan {

namespace {

    // The first byte of every message from the panel says what it is: a guard message carrying a
    // plan, or the release word.
    constexpr char kGuard = 'G';
    constexpr char kRelease = 'R';
    constexpr char kGuarding = 'A'; // the guardian's answer: it holds the plan
    // Limits shared by both ends: guard refuses a plan that needs more descriptors or bytes, so a
    // message it sends fits the guardian's buffers.
    constexpr std::size_t kMostDescriptors = 16;
    constexpr std::size_t kMostBytes = 4096;
    // How long the panel waits for a released guardian to end before it ends it.
    constexpr int kEndWaitMs = 1000;

    // The plan as it crosses the socket: its board's name, then each step's kind, descriptor (an
    // index into the descriptors the message carries), request and bytes, numbers in the host's
    // order (both ends are one program).
    class Writer
    {
    public:
        template <class Number> void number(Number value)
        {
            const auto *start = reinterpret_cast<const std::uint8_t *>(&value);
            bytes.insert(bytes.end(), start, start + sizeof value);
        }
        // The length comes first as two bytes, then the bytes themselves: a 3-byte text takes 5.
        void text(const std::uint8_t *start, std::size_t size)
        {
            number(static_cast<std::uint16_t>(size));
            bytes.insert(bytes.end(), start, start + size);
        }
        std::vector<std::uint8_t> bytes;
    };
    class Reader
    {
    public:
        Reader(const std::uint8_t *start, std::size_t size) : at(start), end(start + size) {}
        // Fails without moving when fewer than sizeof value bytes remain, so a truncated message
        // is refused rather than read past its end.
        template <class Number> bool number(Number &value)
        {
            if (static_cast<std::size_t>(end - at) < sizeof value)
                return false;
            std::memcpy(&value, at, sizeof value);
            at += sizeof value;
            return true;
        }
        bool text(std::vector<std::uint8_t> &into)
        {
            std::uint16_t size = 0;
            if (!number(size) || static_cast<std::size_t>(end - at) < size)
                return false;
            into.assign(at, at + size);
            at += size;
            return true;
        }

    private:
        const std::uint8_t *at;
        const std::uint8_t *end;
    };

    // Each distinct descriptor goes into `descriptors` once, and steps refer to it by position:
    // steps on descriptors 7, 7 and 9 fill it with 7 and 9 and carry indices 0, 0 and 1. The step
    // count and each index are single bytes.
    std::vector<std::uint8_t> encode(const DarkeningPlan &plan, std::vector<int> &descriptors)
    {
        Writer out;
        out.number(kGuard);
        out.text(reinterpret_cast<const std::uint8_t *>(plan.board.data()), plan.board.size());
        out.number(static_cast<std::uint8_t>(plan.steps.size()));
        for (const DarkeningStep &step : plan.steps) {
            auto found = std::find(descriptors.begin(), descriptors.end(), step.descriptor);
            if (found == descriptors.end())
                found = descriptors.insert(found, step.descriptor);
            out.number(step.kind);
            out.number(static_cast<std::uint8_t>(found - descriptors.begin()));
            out.number(step.request);
            out.text(step.bytes.data(), step.bytes.size());
        }
        return out.bytes;
    }

    // The plan a guard message carries, its descriptors those the guardian received; false if it
    // is not one.
    bool decode(const std::uint8_t *bytes, std::size_t size, const std::vector<int> &descriptors,
            DarkeningPlan &plan)
    {
        // Skips the kind byte, which the caller has already checked; the caller decodes only a
        // message of at least one byte.
        Reader in(bytes + 1, size - 1);
        std::vector<std::uint8_t> name;
        std::uint8_t count = 0;
        if (!in.text(name) || !in.number(count))
            return false;
        plan.board.assign(name.begin(), name.end());
        plan.steps.assign(count, {});
        for (DarkeningStep &step : plan.steps) {
            std::uint8_t index = 0;
            if (!in.number(step.kind) || !in.number(index) || !in.number(step.request)
                    || !in.text(step.bytes) || index >= descriptors.size())
                return false;
            step.descriptor = descriptors[index];
        }
        return true;
    }

    long long nowMs()
    {
        timespec t {};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    // Waits until `descriptor`'s queue of bytes not yet sent (`request`: TIOCOUTQ) is empty, or
    // the deadline has passed.
    int drain(int descriptor, unsigned long request, long long deadline)
    {
        for (;;) {
            int queued = 0;
            if (::ioctl(descriptor, request, &queued) != 0)
                return errno;
            if (queued == 0)
                return 0;
            if (nowMs() >= deadline)
                return ETIMEDOUT;
            ::poll(nullptr, 0, 1);
        }
    }

    int writeAll(int descriptor, const std::vector<std::uint8_t> &bytes, long long deadline)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The board's descriptor may be non-blocking, so a full queue gives EAGAIN: the
                // write waits up to the time left for room and tries again, and once the deadline
                // has passed it ends with ETIMEDOUT.
                const long long left = deadline - nowMs();
                if (left <= 0)
                    return ETIMEDOUT;
                pollfd writable { descriptor, POLLOUT, 0 };
                ::poll(&writable, 1, static_cast<int>(left));
            } else {
                return put < 0 ? errno : EIO;
            }
        }
        return 0;
    }

    // Carries the plan out; the first failure's errno, or 0.
    int darken(const DarkeningPlan &plan)
    {
        // One deadline covers all steps: with kDeadline at 800 ms, a write that takes 700 leaves a
        // drain 100.
        const long long deadline = nowMs() + Guardian::kDeadline.count();
        int failure = 0;
        // Every step is tried even after one fails, so a failed drain does not stop a later write;
        // only the first errno is kept.
        for (const DarkeningStep &step : plan.steps) {
            int result = 0;
            switch (step.kind) {
            case DarkeningStep::Kind::Write:
                result = writeAll(step.descriptor, step.bytes, deadline);
                break;
            case DarkeningStep::Kind::Control: {
                // A copy, since an ioctl may write into its argument and the plan is const.
                std::vector<std::uint8_t> argument = step.bytes;
                result = ::ioctl(step.descriptor, step.request, argument.data()) == 0 ? 0 : errno;
                break;
            }
            case DarkeningStep::Kind::DrainTerminal:
            case DarkeningStep::Kind::DrainSocket:
                // A terminal's TIOCOUTQ and a socket's SIOCOUTQ are one request.
                static_assert(TIOCOUTQ == SIOCOUTQ);
                result = drain(step.descriptor, TIOCOUTQ, deadline);
                break;
            }
            if (failure == 0)
                failure = result;
        }
        return failure;
    }

    void say(const std::string &line)
    {
        const std::string whole = "meridan: " + line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
    }

    // The guardian's own descriptors: standard error and the socket, the rest of the standard ones
    // on /dev/null, nothing else of the panel's.
    void keepOnly(int socket)
    {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        // Everything from 3 up except the socket is closed, so no descriptor the panel held at the
        // fork stays open in the guardian. Where either close_range call fails, each descriptor up
        // to the open-file limit, and at least up to 1024, is closed one by one.
        if (::close_range(3, static_cast<unsigned>(socket) - 1, 0) != 0
                || ::close_range(static_cast<unsigned>(socket) + 1, ~0u, 0) != 0) {
            const long most = std::max(::sysconf(_SC_OPEN_MAX), 1024L);
            for (int fd = 3; fd < most; ++fd)
                if (fd != socket)
                    ::close(fd);
        }
    }

    void ignoreEndingSignals()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        // SIGPIPE is ignored as well, so a send to a panel that has gone returns an error instead
        // of ending the guardian before it darkens the lamps. The signal mask inherited through
        // fork is emptied, so signals the panel had blocked are not blocked here.
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            ::sigaction(signal, &ignore, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }

    // Receives one message and the descriptors it carries; its size, 0 at the panel's end.
    ssize_t receive(int socket, std::uint8_t *bytes, std::vector<int> &descriptors)
    {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
        iovec part { bytes, kMostBytes };
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = 0;
        // A signal that interrupts the wait restarts it; MSG_CMSG_CLOEXEC marks the received
        // copies close-on-exec.
        do
            got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        while (got < 0 && errno == EINTR);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(c) + i * sizeof(int), sizeof descriptor);
                descriptors.push_back(descriptor);
            }
        }
        return got;
    }

    void closeAll(std::vector<int> &descriptors)
    {
        for (const int descriptor : descriptors)
            ::close(descriptor);
        descriptors.clear();
    }

    [[noreturn]] void keepWatch(int socket)
    {
        ::prctl(PR_SET_NAME, "meridan-guard");
        ignoreEndingSignals();
        keepOnly(socket);
        DarkeningPlan plan;
        std::vector<int> held;
        std::vector<std::uint8_t> bytes(kMostBytes);
        for (;;) {
            std::vector<int> received;
            const ssize_t got = receive(socket, bytes.data(), received);
            if (got <= 0)
                break; // the panel has gone without a word
            // The release word ends the guardian at once; its copies close with its exit and
            // nothing is darkened.
            if (bytes[0] == kRelease)
                ::_exit(0);
            DarkeningPlan sent;
            // A message that is neither word, or that does not decode, is dropped and its
            // descriptors are closed; the plan already held stays.
            if (bytes[0] != kGuard
                    || !decode(bytes.data(), static_cast<std::size_t>(got), received, sent)) {
                closeAll(received);
                continue;
            }
            // The old copies are closed before the new ones are kept, so a board that has been
            // replaced is not held open by the guardian.
            closeAll(held);
            held = std::move(received);
            plan = std::move(sent);
            [[maybe_unused]] const ssize_t answered = ::send(socket, &kGuarding, 1, MSG_NOSIGNAL);
        }
        if (plan.empty())
            ::_exit(0);
        // The exit status is 1 when a step failed and 0 when all succeeded, which is what abandon
        // returns.
        if (const int failure = darken(plan); failure != 0) {
            say("the panel ended without darkening the lamps, and its guardian could not darken "
                "them on "
                    + plan.board + ": " + std::strerror(failure));
            ::_exit(1);
        }
        say("the panel ended without darkening the lamps; its guardian wrote both dark on "
                + plan.board);
        ::_exit(0);
    }

} // namespace

Guardian::Guardian()
{
    int ends[2];
    // SOCK_SEQPACKET keeps each message whole and shows the peer's end as a read of 0 bytes.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        say(std::string("no guardian for the lamps (socketpair: ") + std::strerror(errno)
                + "): a panel killed outright would leave a lit lamp lit");
        return;
    }
    child = ::fork();
    // The child closes the panel's end, so that once the panel dies no process holds that end and
    // the guardian's read sees the close.
    if (child == 0) {
        ::close(ends[0]);
        keepWatch(ends[1]);
    }
    ::close(ends[1]);
    // When the fork fails, both ends are closed and socket and child stay -1, so guard and release
    // do nothing.
    if (child < 0) {
        say(std::string("no guardian for the lamps (fork: ") + std::strerror(errno)
                + "): a panel killed outright would leave a lit lamp lit");
        ::close(ends[0]);
        return;
    }
    socket = ends[0];
}

Guardian::~Guardian()
{
    release();
}

void Guardian::guard(const DarkeningPlan &plan)
{
    if (socket < 0)
        return;
    // An empty plan means there is nothing to darken, so the guardian is released instead of being
    // given the plan.
    if (plan.empty())
        return release();
    std::vector<int> descriptors;
    std::vector<std::uint8_t> bytes = encode(plan, descriptors);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    iovec part { bytes.data(), bytes.size() };
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    // Guarded once the guardian says it holds the plan.
    char answer = 0;
    pollfd answered { socket, POLLIN, 0 };
    // Any failure (a plan that is too large, a refused send, no answer within kEndWaitMs, or a
    // wrong answer) is only reported, and the panel runs on.
    if (descriptors.size() > kMostDescriptors || bytes.size() > kMostBytes
            || ::sendmsg(socket, &message, MSG_NOSIGNAL) < 0
            || ::poll(&answered, 1, kEndWaitMs) != 1 || ::recv(socket, &answer, 1, 0) != 1
            || answer != kGuarding)
        say("the lamps' guardian could not be given " + plan.board
                + ": a panel killed outright would leave a lit lamp lit");
}

void Guardian::release()
{
    if (child < 0)
        return;
    if (socket >= 0) {
        [[maybe_unused]] const ssize_t sent = ::send(socket, &kRelease, 1, MSG_NOSIGNAL);
    }
    waitForEnd();
}

int Guardian::abandon()
{
    // Closing the socket without the release word makes the guardian carry out its plan; its
    // status is then 0 or 1, as set in keepWatch.
    return waitForEnd();
}

int Guardian::waitForEnd()
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    if (child < 0)
        return -1;
    int status = 0;
    pid_t ended = 0;
    // Checks for the child's end once a millisecond for about a second, then kills it and reaps it
    // so that no zombie is left.
    for (int waited = 0; waited < kEndWaitMs; ++waited) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended != 0)
            break;
        ::poll(nullptr, 0, 1);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    child = -1;
    // An exit gives its own status; a death by signal gives 128 plus the signal number, so SIGKILL
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace meridan
