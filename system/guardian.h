#pragma once

#include "system/darkening_plan.h"

#include <chrono>

#include <sys/types.h>

namespace meridan {

// A small process of the panel's own that darkens both lamps when the panel dies without doing so
// itself (SIGKILL, the OOM killer, a crash), and otherwise does nothing.
//
// It is forked when the panel starts, while the panel has one thread and little memory, and sleeps
// in a read of a socket from the panel: no wake-up while the panel runs. It holds nothing but that
// socket, standard error (the other standard descriptors go to /dev/null) and, once the board is
// open, copies of the board's descriptors with the plan that darkens them (`guard`). When the panel
// ends in order, having darkened the lamps itself or having none to darken, it says so
// (`release`): the guardian closes its copies and ends, and the panel waits for that, so that the
// board is free once the panel has gone. When the socket ends without that word, the panel has
// died: the guardian carries out the plan within kDeadline, says so in one line on standard error,
// and ends. It ignores the signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), which a
// terminal or a service manager sends to the panel too: the panel then darkens the lamps and
// releases it.
class Guardian
{
public:
    // How long the guardian may take to darken the lamps once the panel has gone, draining
    // included.
    static constexpr std::chrono::milliseconds kDeadline { 800 };

    // Forks the guardian. Where it cannot be, the panel runs without one, as it says on standard
    // error.
    Guardian();
    ~Guardian();
    Guardian(const Guardian &) = delete;
    Guardian &operator=(const Guardian &) = delete;

    // Hands the guardian copies of the plan's descriptors and its steps, in place of any it held,
    // and returns once it holds them; an empty plan releases it.
    void guard(const DarkeningPlan &plan);
    // The lamps need no guardian any more: it goes, and is waited for. Once released, for good.
    void release();
    // As the panel's death leaves it: the socket closed without the word. Waits for the guardian
    // to end and returns its exit status (for tests).
    int abandon();

    // The guardian's process, or -1 once it has ended or where there is none.
    pid_t process() const { return child; }

private:
    int waitForEnd();

    pid_t child = -1;
    int socket = -1;
};

} // namespace meridan
