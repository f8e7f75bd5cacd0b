/*
 * Tests a Guardian, a forked process that holds the latest darkening plan handed to it and carries
 * it out only if the panel abandons it. Each test's fixture forks the guardian with standard error
 * pointed at a file in a fresh temporary directory. Plans go in through guard, and the guardian
 * ends through abandon or release. The record file and the captured standard error show what it
 * did and said. Here abandon returns 0 when the plan ran or there was none, 1 when a step failed,
 * and -1 after release.
 */
#include "system/guardian.h"

#include "board/guarded_board.h"
#include "board/simulated/simulated_board.h"
#include "tests/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace meridan::testing {
namespace {

    using ::testing::ElementsAre;
    using ::testing::HasSubstr;

    // Copies the file's whole stream buffer, so comparisons see every byte written, newlines
    // included.
    std::string contents(const std::string &path)
    {
        std::ifstream file(path);
        std::stringstream all;
        all << file.rdbuf();
        return all.str();
    }

    // A guardian forked by the test, its standard error a file of the test's, and a record file
    // for the plans to write to; everything removed afterwards.
    class GuardianTest : public ::testing::Test
    {
    protected:
        GuardianTest()
        {
            // mkdtemp rewrites the X's in place, so the pattern must be a writable array rather
            // than a literal.
            char pattern[] = "/tmp/meridan-guardian-XXXXXX";
            directory = ::mkdtemp(pattern);
            record = directory + "/record";
            // Appending keeps each write at the end; the descriptor test expects this file inside
            // the guardian once a plan names it.
            recordFile = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            // The guardian's standard error is the one it is forked with.
            const int saved = ::dup(STDERR_FILENO);
            const int errors =
                    ::open((directory + "/stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ::dup2(errors, STDERR_FILENO);
            guardian = std::make_unique<Guardian>();
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            ::close(errors);
        }
        ~GuardianTest() override
        {
            // The guardian ends first, before its record is closed and the directory is removed.
            guardian.reset();
            ::close(recordFile);
            std::filesystem::remove_all(directory);
        }

        DarkeningPlan writeToRecord(const std::string &text) const
        {
            // A single Write step of the text's bytes to the record, described by the name the
            // guardian's messages quote.
            return { "the test's record",
                { { DarkeningStep::Kind::Write, recordFile, 0, { text.begin(), text.end() } } } };
        }
        std::string said() const { return contents(directory + "/stderr"); }

        std::string directory, record;
        int recordFile = -1;
        std::unique_ptr<Guardian> guardian;
    };

    TEST_F(GuardianTest, ThePanelGoneWithoutAWordItCarriesOutThePlanAndSaysSo)
    {
        ASSERT_GT(guardian->process(), 0);
        guardian->guard(writeToRecord("first plan\n"));
        // This second plan replaces the first, which must never reach the record.
        guardian->guard(writeToRecord("SetOutputLevel(1, 0)\nSetOutputLevel(0, 0)\n"));
        EXPECT_EQ(contents(record), "") << "nothing done while the panel is there";
        EXPECT_EQ(guardian->abandon(), 0);
        // The guardian's message names the plan's description after "wrote both dark on".
        EXPECT_EQ(contents(record), "SetOutputLevel(1, 0)\nSetOutputLevel(0, 0)\n")
                << "the latest plan, once";
        EXPECT_EQ(said(),
                "meridan: the panel ended without darkening the lamps; its guardian wrote both "
                "dark on the test's record\n");
    }

    TEST_F(GuardianTest, ReleasedItEndsWithoutTouchingTheBoard)
    {
        const pid_t process = guardian->process();
        guardian->guard(writeToRecord("SetOutputLevel(1, 0)\n"));
        guardian->release();
        // After release the process is -1 and the former child no longer answers signal 0.
        EXPECT_EQ(guardian->process(), -1);
        EXPECT_NE(::kill(process, 0), 0) << "still there";
        EXPECT_EQ(contents(record), "");
        EXPECT_EQ(said(), "");
        // Plans given after release go nowhere, and abandon reports -1.
        guardian->guard(writeToRecord("late\n")); // released for good
        EXPECT_EQ(guardian->abandon(), -1);
        EXPECT_EQ(contents(record), "");
    }

    TEST_F(GuardianTest, WithoutAPlanThePanelsEndChangesNothing)
    {
        EXPECT_EQ(guardian->abandon(), 0);
        EXPECT_EQ(said(), "");
    }

    TEST_F(GuardianTest, HoldsOnlyTheStandardDescriptorsItsSocketAndThePlans)
    {
        // Opened without close-on-exec and never put in a plan, this must not appear among the
        // guardian's descriptors.
        const int unrelated = ::open("/dev/zero", O_RDONLY); // not close-on-exec, and not given
        guardian->guard(writeToRecord("x\n"));
        std::vector<std::string> held;
        for (const auto &entry : std::filesystem::directory_iterator(
                     "/proc/" + std::to_string(guardian->process()) + "/fd"))
            held.push_back(std::filesystem::read_symlink(entry.path()).string());
        // Sorting makes the expected order fixed: both /dev/null entries, record, stderr, then the
        // socket.
        std::sort(held.begin(), held.end());
        ::close(unrelated);
        EXPECT_THAT(held,
                ElementsAre("/dev/null", "/dev/null", directory + "/record", directory + "/stderr",
                        ::testing::StartsWith("socket:")));
    }

    TEST_F(GuardianTest, AControlStepGivesItsArgumentAndAFailedStepIsSaid)
    {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        winsize size { 24, 80, 0, 0 };
        // The Control step carries the raw bytes of the winsize struct as the ioctl's argument.
        const auto *argument = reinterpret_cast<const std::uint8_t *>(&size);
        const int readOnly = ::open("/dev/null", O_RDONLY);
        guardian->guard({ "a terminal and a file it cannot write",
                { { DarkeningStep::Kind::Control, slave, TIOCSWINSZ,
                          { argument, argument + sizeof size } },
                        { DarkeningStep::Kind::DrainTerminal, slave, 0, {} },
                        { DarkeningStep::Kind::Write, readOnly, 0, { 'x' } } } });
        // The Write to a read-only descriptor fails, so abandon returns 1, yet the steps before it
        // still took effect.
        EXPECT_EQ(guardian->abandon(), 1);
        winsize set {};
        // Reading the size back from the master side shows the guardian's TIOCSWINSZ reached the
        // terminal: 24 rows, 80 columns.
        ASSERT_EQ(::ioctl(master, TIOCGWINSZ, &set), 0);
        EXPECT_EQ(set.ws_row, 24);
        EXPECT_EQ(set.ws_col, 80);
        EXPECT_THAT(said(),
                HasSubstr("its guardian could not darken them on a terminal and a file it cannot "
                          "write: Bad file descriptor"));
        for (const int fd : { master, slave, readOnly })
            ::close(fd);
    }

    // The simulated board's record, as a panel with MERIDAN_BOARD=sim,record=FILE keeps it: the
    // guardian writes both outputs dark there as END would, and only with a record.
    TEST_F(GuardianTest, TheSimulatedBoardsRecordShowsWhatTheGuardianWrote)
    {
        VirtualClock clock;
        // The scheduler given to the board discards every task, so nothing runs behind the test's
        // back.
        SimulatedBoard board(clock, [](std::function<void()>) {});
        EXPECT_TRUE(darkeningPlanOf(board).empty()) << "without a record, nothing real";
        // The board gets its own duplicate, so closing it leaves the fixture's descriptor open.
        board.recordWritesTo(
                FileDescriptor(LinuxSystemCalls::instance(), ::dup(recordFile)), record);
        board.OpenBoard(0, 0);
        board.SetOutputLevel(1, 100);
        guardian->guard(darkeningPlanOf(board));
        EXPECT_EQ(guardian->abandon(), 0);
        // The board's own write comes first, then the guardian's two dark writes, output 1 before
        // output 0.
        EXPECT_EQ(contents(record),
                "SetOutputLevel(1, 100)\nSetOutputLevel(1, 0)\nSetOutputLevel(0, 0)\n");
        EXPECT_THAT(said(), HasSubstr("wrote both dark on the simulated board (its record "));
        // Once unplugged, the board yields an empty plan again.
        board.unplug();
        EXPECT_TRUE(darkeningPlanOf(board).empty()) << "unplugged: nothing to darken";
    }

} // namespace
} // namespace meridan::testing
