/*
 * Checks, row by row, every way the panel program can end: what it wrote to the two lamps, what it
 * told the operator, the status it ends with, and whether the process ended there and then. Ending
 * builds a Panel around a ReleasedBoard and a FakeProcess, hands them to the WaysOut under test,
 * and records each output write through the board's observer. Each row's bringAbout drives a fresh
 * Ending into its way out. The test then calls end(), which takes the status the fake process
 * recorded or else asks WaysOut to finish. A separate test checks that a panel which never ended
 * keeps its guardian.
 */
#include "signal/ways_out.h"

#include "tests/panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace meridan::testing {
namespace {

    using ::testing::ElementsAreArray;
    using namespace std::chrono_literals;

    // A process that records how it was ended instead of ending.
    struct FakeProcess : PanelProcess
    {
        // Set only by exitNow, so it stays empty for every way out that returns through finish().
        std::optional<ExitStatus> exitedNow;
        bool guardianReleased = false;
        bool boardReleasedFirst = false; // before the process ended
        // Points at Ending::boardGone; it is null until Ending's constructor sets it, and exitNow
        // dereferences it.
        const bool *boardGone = nullptr;
        void exitNow(ExitStatus status) override
        {
            exitedNow = status;
            // Takes the flag at the moment of exit, so it is true only if the board's destructor
            // had already run.
            boardReleasedFirst = *boardGone;
        }
        void releaseGuardian() override { guardianReleased = true; }
    };

    // The simulated board, saying when it has been released.
    class ReleasedBoard : public SimulatedBoard
    {
    public:
        ReleasedBoard(const Clock &time, Post poster, Plug plugged, bool &gone)
            : SimulatedBoard(time, std::move(poster), plugged),
              released(gone)
        {
        }
        // Raising the flag in the destructor marks the moment the board is released, which
        // FakeProcess::exitNow then samples.
        ~ReleasedBoard() override { released = true; }

    private:
        // Refers to Ending::boardGone, which must outlive the board.
        bool &released;
    };

    // A panel whose ways out are the object under test. Every output write is kept, including
    // those made after the board is released.
    struct Ending
    {
        explicit Ending(SimulatedBoard::Plug plug)
        {
            // The board is built here, after boardGone exists, so its reference to the flag is
            // valid. panel.board keeps a raw pointer, which the rows use to inject failures and
            // unplug the board.
            panel.owned = std::make_unique<ReleasedBoard>(
                    panel.clock, panel.events.poster(), plug, boardGone);
            panel.board = panel.owned.get();
            // Writes are kept in call order, and ElementsAreArray compares them against a row's
            // lamps in that order.
            panel.board->setOutputObserver([this](std::int16_t output, std::int32_t level) {
                written.push_back({ output, level });
            });
            process.boardGone = &boardGone;
        }
        // Started, the left lamp lit by Timer1's first tick.
        void leftLit()
        {
            // An ASSERT here returns only from this helper; the calling test goes on with the
            // failure recorded.
            ASSERT_TRUE(ways.start());
            panel.form.dispatch(&Form1::Command1_Click);
            // 250 ms brings Timer1's first tick, which lights the left lamp.
            panel.clock.advance(250ms);
            // Clearing leaves only the writes of the way out itself, which is what each row's
            // lamps lists.
            written.clear();
        }
        // The status the program ends with, whichever way it went.
        ExitStatus end() { return process.exitedNow ? *process.exitedNow : ways.finish(); }
        // What the panel said: its boxes, its reports and its lines on standard error.
        std::vector<std::string> said() const
        {
            // Grouped by kind (boxes, then errors, then lines), not in the order they were said;
            // each row's said list follows this grouping.
            std::vector<std::string> lines;
            for (const std::string &text : panel.desktop.messages)
                lines.push_back("box: " + text);
            for (const std::string &text : panel.desktop.errors)
                lines.push_back("error: " + text);
            for (const std::string &text : panel.desktop.warnings)
                lines.push_back("line: " + text);
            return lines;
        }

        Panel panel;
        bool boardGone = false;
        FakeProcess process;
        std::vector<std::pair<std::int16_t, std::int32_t>> written;
        // Declared last, so the panel, flag and process it is given are built before it and
        // destroyed after it. It takes panel.owner by move, so panel must already be constructed.
        WaysOut ways { std::move(panel.owner), panel.desktop, process };
    };

    using Plug = SimulatedBoard::Plug;
    using Writes = std::vector<std::pair<std::int16_t, std::int32_t>>;
    // Output 1 is darkened before output 0. Order is checked, so a reversed pair would fail every
    // row that uses this.
    const Writes kBothDark = { { 1, 0 }, { 0, 0 } };

    struct WayOutRow
    {
        const char *name;
        Plug plug;
        // Drives a fresh Ending into its way out, and may make EXPECT checks on the panel as it
        // goes.
        void (*bringAbout)(Ending &);
        Writes lamps; // written after the way out began
        std::vector<std::string> said;
        ExitStatus status;
        bool atOnce; // the process ended there and then, without its event loop
    };

    // Each name also becomes its test's name, so it uses only letters, digits and underscores, as
    // gtest requires.
    const WayOutRow kWaysOut[] = {
        { "END", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.form.dispatch(&Form1::Command5_Click);
                },
                kBothDark, {}, ExitStatus::Ended, false },
        { "OFF_then_END", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    // OFF darkens both lamps and END darkens them again: four writes, as two pairs
                    // in the kBothDark order.
                    e.panel.form.dispatch(&Form1::Command4_Click);
                    e.panel.form.dispatch(&Form1::Command5_Click);
                },
                { { 1, 0 }, { 0, 0 }, { 1, 0 }, { 0, 0 } }, {}, ExitStatus::Ended, false },
        { "the_close_control", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.form.dispatch(&Form1::Form_Unload);
                },
                kBothDark, {}, ExitStatus::Ended, false },
        { "SIGINT_SIGTERM_or_SIGHUP", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.ways.requestEnd();
                },
                kBothDark, {}, ExitStatus::Ended, false },
        { "a_signal_whose_first_write_fails", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.board->failOnCall(BoardOperation::SetOutputLevel);
                    e.ways.requestEnd();
                },
                kBothDark, { "error: SetOutputLevel(1, 0) failed: injected failure" },
                ExitStatus::RunTimeError, false },
        { "a_signal_while_the_board_opens", Plug::Attached,
                [](Ending &e) {
                    // The factory is what opens the board, so requestEnd here ends the program
                    // mid-opening. It still returns the board built in Ending, and the row expects
                    // no writes and an exit at once.
                    e.panel.factory = [&e] {
                        e.ways.requestEnd();
                        return std::move(e.panel.owned);
                    };
                    e.ways.start();
                },
                {}, { "line: ended while the board was opening; nothing was written to it" },
                ExitStatus::Ended, true },
        { "a_signal_with_the_no_board_message_up", Plug::Unplugged,
                [](Ending &e) {
                    // Runs while the no-board box is shown. The box must be dismissed once, and
                    // the status stays NoBoard rather than Ended.
                    e.panel.desktop.whileShown = [&e] { e.ways.requestEnd(); };
                    e.ways.start();
                    EXPECT_EQ(e.panel.desktop.dismissed, 1);
                },
                {}, { "box: THE PHIDGET CONTROLLER IS NOT PLUGGED IN" }, ExitStatus::NoBoard,
                false },
        { "a_signal_with_an_errors_report_up", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.desktop.whileReported = [&e] { e.ways.requestEnd(); };
                    // The injected failure on Timer2's tick at 100 ms raises the errors report.
                    // The signal arrives while the report is up, and the row expects RunTimeError
                    // rather than Ended.
                    e.panel.board->failOnCall(BoardOperation::SetOutputLevel);
                    e.panel.clock.advance(100ms); // Timer2's tick
                    EXPECT_EQ(e.panel.desktop.dismissed, 1);
                },
                kBothDark, { "error: SetOutputLevel(1, 0) failed: injected failure" },
                ExitStatus::RunTimeError, false },
        { "the_display_lost", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    // Losing the display ends the process at once. Because this row has lamp
                    // writes, the test also checks that the board was released before the exit.
                    e.ways.loseDisplay();
                },
                kBothDark, { "line: the display was lost; both lamps darkened as END does" },
                ExitStatus::DisplayLost, true },
        { "the_display_lost_while_the_board_opens", Plug::Attached,
                [](Ending &e) {
                    e.panel.factory = [&e] {
                        e.ways.loseDisplay();
                        return std::move(e.panel.owned);
                    };
                    e.ways.start();
                },
                {}, { "line: the display was lost" }, ExitStatus::DisplayLost, true },
        { "the_display_lost_with_an_errors_report_up", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.desktop.whileReported = [&e] { e.ways.loseDisplay(); };
                    e.panel.board->failOnCall(BoardOperation::SetOutputLevel);
                    e.panel.clock.advance(100ms);
                },
                kBothDark,
                { "error: SetOutputLevel(1, 0) failed: injected failure",
                        "line: the display was lost" },
                ExitStatus::DisplayLost, true },
        { "a_run_time_error", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    e.panel.board->failOnCall(BoardOperation::SetOutputLevel);
                    e.panel.clock.advance(100ms);
                },
                kBothDark, { "error: SetOutputLevel(1, 0) failed: injected failure" },
                ExitStatus::RunTimeError, false },
        { "the_board_lost", Plug::Attached,
                [](Ending &e) {
                    e.leftLit();
                    // Once the board is unplugged, the tick's write fails and so do both darkening
                    // writes. Nothing is recorded in written, and three messages are said.
                    e.panel.board->unplug();
                    e.panel.clock.advance(100ms);
                },
                {},
                { "error: SetOutputLevel(1, 0) failed: the simulated board has gone: it was "
                  "unplugged",
                        "line: while darkening the lamps: SetOutputLevel(1, 0) failed: the "
                        "simulated board has gone: it was unplugged",
                        "line: while darkening the lamps: SetOutputLevel(0, 0) failed: the "
                        "simulated board has gone: it was unplugged" },
                ExitStatus::RunTimeError, false },
        { "no_board_at_start", Plug::Unplugged, [](Ending &e) { EXPECT_FALSE(e.ways.start()); }, {},
                { "box: THE PHIDGET CONTROLLER IS NOT PLUGGED IN" }, ExitStatus::NoBoard, false },
    };

    // Lets gtest print a row by its name rather than its bytes.
    void PrintTo(const WayOutRow &row, std::ostream *out)
    {
        *out << row.name;
    }

    class WaysOutTable : public ::testing::TestWithParam<WayOutRow>
    {
    };

    // Each test is named after its row's name field.
    INSTANTIATE_TEST_SUITE_P(EveryWay, WaysOutTable, ::testing::ValuesIn(kWaysOut),
            [](const auto &row) { return std::string(row.param.name); });

    // Each way out: what it wrote to the lamps, what it said, its status; and, since the panel
    // has darkened the lamps itself, the guardian released and the board released before the end.
    TEST_P(WaysOutTable, DarkensTheLampsSaysWhatItMustAndEndsWithItsStatus)
    {
        const WayOutRow &row = GetParam();
        Ending ending(row.plug);
        row.bringAbout(ending);
        const ExitStatus status = ending.end();
        EXPECT_THAT(ending.written, ElementsAreArray(row.lamps));
        EXPECT_THAT(ending.said(), ElementsAreArray(row.said));
        EXPECT_EQ(status, row.status);
        // Rows marked atOnce must have ended through exitNow; every other row must not have.
        EXPECT_EQ(ending.process.exitedNow.has_value(), row.atOnce);
        EXPECT_TRUE(ending.process.guardianReleased);
        // boardReleasedFirst means something only when exitNow ran. Rows that wrote nothing to the
        // lamps are left out of this check.
        if (row.atOnce && row.lamps != Writes {}) {
            EXPECT_TRUE(ending.process.boardReleasedFirst);
        }
    }

    // A panel that goes without any of its ways out (SIGKILL, a crash) never released its
    // guardian, which then darkens the lamps itself (the guardian's own tests).
    TEST(WaysOutKilled, APanelThatNeverEndedKeepsItsGuardian)
    {
        // No way out is taken and end() is never called, so nothing releases the guardian.
        Ending ending(Plug::Attached);
        ending.leftLit();
        EXPECT_FALSE(ending.process.guardianReleased);
    }

} // namespace
} // namespace meridan::testing
