#pragma once

// Every way the panel ends, decided in one place. Each leaves both lamps dark:
//
//   way out                          the lamps                            says         status
//   END, OFF then END, close         written dark by the procedure        nothing      0
//   SIGINT, SIGTERM, SIGHUP          as the close control, unattended     a failure    0 (2)
//     ... while the board opens      nothing was written yet              one line     0
//     ... with a message up          as that message's OK                 (its own)    1 or 2
//   the display lost                 as END, unless none can be lit yet   one line     2
//   a run-time error, a board lost   dark once the report goes            the report   2
//   no board at start                nothing was written                  the message  1
//   SIGKILL, a crash                 the guardian darkens them            one line     (signal)
//
// The run-time error and the board lost are the dispatcher's (a lost board fails the next call);
// the rest come here. Every way out but the last releases the guardian, since the panel has
// darkened the lamps itself; the last never reaches this code at all.

#include "signal/desktop.h"

#include <memory>

namespace meridan {

class Form1;

// What the ways out need of the process beyond the desktop.
class PanelProcess
{
public:
    virtual ~PanelProcess() = default;
    // Ends the process now, without returning to the event loop.
    virtual void exitNow(ExitStatus status) = 0;
    // The panel has darkened the lamps itself: its guardian may go.
    virtual void releaseGuardian() = 0;
};

class WaysOut
{
public:
    WaysOut(std::unique_ptr<Form1> panel, Desktop &desktop, PanelProcess &process);
    ~WaysOut();
    WaysOut(const WaysOut &) = delete;
    WaysOut &operator=(const WaysOut &) = delete;

    // Runs Form_Load; true if the panel then runs, false if it has ended already.
    bool start();
    // SIGINT, SIGTERM, SIGHUP: a request to end that nobody is there to answer.
    void requestEnd();
    // The display has gone: the lamps go dark if any can be lit, and the process ends at once.
    void loseDisplay();
    // The event loop has ended: releases the board (its last bytes leave) and the guardian, and
    // gives the status to end with.
    ExitStatus finish();

private:
    std::unique_ptr<Form1> form;
    Desktop &desktop;
    PanelProcess &process;
    bool opening = false; // Form_Load is under way: nothing is written to the board yet
};

} // namespace meridan
