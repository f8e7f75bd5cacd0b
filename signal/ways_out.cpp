#include "signal/ways_out.h"

#include "signal/form1.h"

#include <utility>

namespace meridan {

WaysOut::WaysOut(std::unique_ptr<Form1> panel, Desktop &host, PanelProcess &owner)
    : form(std::move(panel)),
      desktop(host),
      process(owner)
{
}

WaysOut::~WaysOut() = default;

bool WaysOut::start()
{
    // A board that answers slowly (an Arduino resets when its port opens) keeps Form_Load here for
    // seconds, with nothing written to the board yet.
    opening = true;
    form->dispatch(&Form1::Form_Load);
    opening = false;
    return !desktop.exitStatus().has_value();
}

void WaysOut::requestEnd()
{
    // With a message up (the start-up message, a run-time error's report) it goes as OK would
    // make it go, and the program ends as it would then have ended.
    if (desktop.messageUp()) {
        desktop.dismissMessage();
        return;
    }
    if (opening) {
        desktop.warn("ended while the board was opening; nothing was written to it");
        process.releaseGuardian();
        process.exitNow(ExitStatus::Ended);
        return;
    }
    form->endUnattended();
}

void WaysOut::loseDisplay()
{
    // From now on reports go to standard error only. With the start-up message up no lamp can be
    // lit; otherwise both go dark as END makes them, or, with a run-time error's report up, as
    // its OK would have made them.
    desktop.loseDisplay();
    const bool startingUp = opening || (!form->ended() && desktop.messageUp());
    if (!startingUp)
        form->endUnattended();
    const bool darkened = desktop.exitStatus() == ExitStatus::Ended;
    if (!opening)
        form->releaseBoard(); // its last bytes leave before the process ends
    process.releaseGuardian();
    desktop.warn(darkened ? "the display was lost; both lamps darkened as END does"
                          : "the display was lost");
    process.exitNow(ExitStatus::DisplayLost);
}

ExitStatus WaysOut::finish()
{
    const ExitStatus status = desktop.exitStatus().value_or(ExitStatus::Ended);
    form.reset(); // releases the board before the window and the application go
    process.releaseGuardian();
    return status;
}

} // namespace meridan
