/*
 * Test doubles for the panel's lamps, buttons, scroll bar and desktop that record each call
 * instead of drawing anything. FakeDesktop's showMessage and operator-facing reportRunTimeError
 * act as a modal box would: they raise `up`, run the test's hook, then lower it, so a hook can
 * inspect the panel while the box waits for OK.
 */
#pragma once

#include "signal/colour.h"
#include "signal/command_button.h"
#include "signal/desktop.h"
#include "signal/indicator_box.h"
#include "signal/scroll_bar.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meridan::testing {

struct FakeBox : IndicatorBox
{
    Colour colour = LampOff;
    std::vector<Colour> changes;
    void setBackColor(Colour value) override
    {
        colour = value;
        // Every call is appended, repeats of the same colour included, so a test can count
        // redundant writes.
        changes.push_back(value);
    }
};

struct FakeButton : CommandButton
{
    bool enabled = true; // as the window makes its buttons
    int sets = 0;
    void setEnabled(bool value) override
    {
        enabled = value;
        // Counts each call, even one that leaves `enabled` unchanged.
        ++sets;
    }
};

struct FakeScrollBar : ScrollBar
{
    std::int16_t position = 200;
    // Mutable so the const value() can count how often the position is polled.
    mutable int reads = 0;
    std::int16_t value() const override
    {
        ++reads;
        return position;
    }
};

struct FakeDesktop : Desktop
{
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<Audience> audiences; // whom each error was reported to
    std::vector<std::string> warnings;
    std::optional<ExitStatus> status;
    bool up = false; // a message or a report waits for OK
    int dismissed = 0;
    bool displayGone = false;
    // Run while the start-up message, or an error's report, is up, as an operator reading it
    // would see the panel.
    std::function<void()> whileShown;
    std::function<void()> whileReported;
    void showMessage(std::string_view text) override
    {
        messages.emplace_back(text);
        waitForOk(whileShown);
    }
    void reportRunTimeError(std::string_view message, Audience audience) override
    {
        errors.emplace_back(message);
        audiences.push_back(audience);
        // Reports to any other audience, or any made after loseDisplay, are only recorded and
        // never run the hook.
        if (audience == Audience::Operator && !displayGone)
            waitForOk(whileReported);
    }
    void warn(std::string_view line) override { warnings.emplace_back(line); }
    void endProgram(ExitStatus value) override { status = value; }
    std::optional<ExitStatus> exitStatus() const override { return status; }
    bool messageUp() const override { return up; }
    // Only counts; `up` stays as it is.
    void dismissMessage() override { ++dismissed; }
    void loseDisplay() override { displayGone = true; }

private:
    void waitForOk(const std::function<void()> &meanwhile)
    {
        up = true;
        if (meanwhile)
            meanwhile();
        up = false;
    }
};

} // namespace meridan::testing
