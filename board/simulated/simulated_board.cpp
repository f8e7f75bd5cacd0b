/*
 * Runs the in-memory board. Every operation first passes through enter, which logs it, counts down
 * injected failures and checks that the board is opened and attached, before the level, preset or
 * input arrays are touched. Input flips and unplugging never call the handler at once but post a
 * function to the event loop. makeBoard builds the board a running panel uses, and darkeningPlan
 * gives the guardian two dark writes for the record file.
 */
#include "board/simulated/simulated_board.h"

#include "board/board_context.h"
#include "board/board_setting.h"
#include "board/simulated/simulated_setting.h"
#include "signal/run_time_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace meridan {

namespace {

    constexpr const char *kName = "simulated board";

} // namespace

SimulatedBoard::SimulatedBoard(const Clock &time, Post poster, Plug plugged)
    : clock(time),
      post(std::move(poster)),
      plug(plugged)
{
}

void SimulatedBoard::enter(BoardOperation operation, const BoardCall &call)
{
    // Logged before any check, so calls that then fail appear in calls() too.
    if (record == Record::Everything)
        callLog.push_back(call.text());
    for (auto failure = failures.begin(); failure != failures.end(); ++failure) {
        // Each matching failure counts down on every call: after failOnCall(SetOutputLevel, 2),
        // the first SetOutputLevel leaves 1, and the second reaches 0 and is failed.
        if (failure->operation == operation && --failure->callsLeft == 0) {
            failures.erase(failure);
            call.fail("injected failure");
        }
    }
    // OpenBoard skips the state checks, so an unplugged board can still be opened.
    if (operation == BoardOperation::OpenBoard)
        return;
    if (!opened)
        call.fail("board not opened");
    // BoardPresent checks opened but not attached, so an unplugged board answers kFalse; unplugged
    // tells a loss during the run from a board absent from the start.
    if (operation != BoardOperation::BoardPresent && !attached())
        call.fail(unplugged ? "the simulated board has gone: it was unplugged"
                            : "board not attached");
}

std::size_t SimulatedBoard::channel(const BoardCall &call, const char *kind, std::int16_t index)
{
    return call.channel(kind, index, kChannels, kName);
}

void SimulatedBoard::OpenBoard(std::int32_t first, std::int32_t second)
{
    enter(BoardOperation::OpenBoard, { "OpenBoard", first, second });
    opened = true;
}

Boolean SimulatedBoard::BoardPresent()
{
    enter(BoardOperation::BoardPresent, BoardCall("BoardPresent"));
    return attached() ? kTrue : kFalse;
}

void SimulatedBoard::PresetChannel(std::int16_t Index, std::int32_t value)
{
    const BoardCall call { "PresetChannel", Index, value };
    enter(BoardOperation::PresetChannel, call);
    // outputAndLevel checks the index and value and gives the slot; presets are kept apart from
    // levels.
    presets[call.outputAndLevel(kChannels, kName)] = value;
}

void SimulatedBoard::SetOutputLevel(std::int16_t Index, std::int32_t level)
{
    const BoardCall call { "SetOutputLevel", Index, level };
    enter(BoardOperation::SetOutputLevel, call);
    levels[call.outputAndLevel(kChannels, kName)] = level;
    // Kept under Record::Everything and Record::Writes, stamped with the board's clock.
    if (record != Record::Nothing)
        outputWrites.push_back({ clock.now(), Index, level });
    if (writesFile.valid()) {
        // Same text as the call log, e.g. "SetOutputLevel(1, 0)", one line per write.
        const std::string line = call.text() + '\n';
        [[maybe_unused]] const ssize_t written =
                ::write(writesFile.get(), line.data(), line.size());
    }
    if (outputObserver)
        outputObserver(Index, level);
}

Boolean SimulatedBoard::ReadInput(std::int16_t Index)
{
    const BoardCall call { "ReadInput", Index };
    enter(BoardOperation::ReadInput, call);
    return inputs[channel(call, "input", Index)];
}

void SimulatedBoard::setInputChangeHandler(InputChangeHandler handler)
{
    inputChanged = std::move(handler);
}

void SimulatedBoard::setInput(std::int16_t index, bool on)
{
    Boolean &state = inputs[channel({ "setInput", index, on ? 1 : 0 }, "input", index)];
    const Boolean newState = on ? kTrue : kFalse;
    if (state == newState)
        return;
    state = newState;
    // No event is posted unless the state changed on an attached, opened board with a poster; the
    // posted function captures this, so the board must outlive it, and it reads inputChanged when
    // it runs.
    if (attached() && opened && post)
        post([this, index, newState] {
            if (inputChanged)
                inputChanged(index, newState);
        });
}

void SimulatedBoard::unplug()
{
    if (!attached())
        return;
    plug = Plug::Unplugged;
    unplugged = true;
    if (opened && post)
        post([this] {
            // The handler's next input read then fails in enter with the unplugged message.
            if (inputChanged)
                inputChanged(0, kFalse);
        });
}

void SimulatedBoard::failOnCall(BoardOperation operation, int nth)
{
    // nth below 1 becomes 1, so 0 fails the very next call.
    failures.push_back({ operation, std::max(nth, 1) });
}

std::int32_t SimulatedBoard::outputLevel(std::int16_t output) const
{
    // These accessors skip enter, so they are not logged and still answer on an unplugged board;
    // the BoardCall only names a bad index.
    return levels[channel({ "outputLevel", output }, "output", output)];
}

std::int32_t SimulatedBoard::preset(std::int16_t output) const
{
    return presets[channel({ "preset", output }, "output", output)];
}

Boolean SimulatedBoard::input(std::int16_t index) const
{
    return inputs[channel({ "input", index }, "input", index)];
}

void SimulatedBoard::setOutputObserver(
        std::function<void(std::int16_t output, std::int32_t level)> observer)
{
    outputObserver = std::move(observer);
}

DarkeningPlan SimulatedBoard::darkeningPlan() const
{
    // Nothing to darken without a record file, or once unplugged.
    if (!writesFile.valid() || !attached())
        return {};
    std::string lines;
    for (const std::int16_t output : { kLeftLampOutput, kRightLampOutput })
        lines += BoardCall("SetOutputLevel", output, kDark).text() + '\n';
    // The two dark writes use the SetOutputLevel line form, so the record's last lines read dark.
    return { "the simulated board (its record " + writesPath + ")",
        { { DarkeningStep::Kind::Write, writesFile.get(), 0, { lines.begin(), lines.end() } } } };
}

// The simulated board as a running panel has it: recording nothing in memory (or its record would
// grow for as long as the lamps blink), and appending its writes to the setting's file if it names
// one.
std::unique_ptr<BoardLink> makeBoard(const SimulatedSetting &setting, const BoardContext &context)
{
    auto board = std::make_unique<SimulatedBoard>(context.clock, context.post,
            setting.attached ? SimulatedBoard::Plug::Attached : SimulatedBoard::Plug::Unplugged);
    board->setRecord(SimulatedBoard::Record::Nothing);
    if (!setting.record.empty()) {
        const int file = context.calls.openToAppend(setting.record);
        // A negative result is the error number negated, reported as a failed OpenBoard.
        if (file < 0)
            BoardCall("OpenBoard", 0, 0)
                    .fail("cannot open " + setting.record
                            + " to record the output writes in: " + std::strerror(-file));
        board->recordWritesTo(FileDescriptor(context.calls, file), setting.record);
    }
    return board;
}

} // namespace meridan
