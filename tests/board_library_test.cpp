/*
 * Tests how BoardLibrary picks its board from the MERIDAN_BOARD environment variable. Unset, empty
 * or "sim" give an attached simulated board whose window goes to the view's opener, and
 * "sim-unplugged" gives an absent one. "sim,record=PATH" appends each output write to a file, a
 * Firmata setting with an unreachable TCP address gives an absent board and one line through the
 * system calls, and any other value throws. The fixture's library is built before a test sets the
 * variable, so the choice is made at OpenBoard, not at construction. Input changes reach the
 * handler only once the Qt event loop runs.
 */
#include "app/simulated_board_view.h"
#include "board/board_library.h"
#include "board/simulated/simulated_board.h"
#include "signal/run_time_error.h"
#include "tests/stub_system_calls.h"
#include "tests/virtual_clock.h"
#include "window/simulated/simulated_board_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace meridan::testing {
namespace {

    using ::testing::HasSubstr;
    using ::testing::IsEmpty;
    using ::testing::ThrowsMessage;

    // Sets MERIDAN_BOARD for one test and puts back what was there.
    class BoardSetting
    {
    public:
        explicit BoardSetting(const char *value)
        {
            if (const char *old = std::getenv("MERIDAN_BOARD"))
                saved = old;
            // A null value unsets the variable rather than setting it empty, so the unset and
            // empty cases can be tested apart.
            if (value != nullptr)
                ::setenv("MERIDAN_BOARD", value, 1);
            else
                ::unsetenv("MERIDAN_BOARD");
        }
        // Runs when the test's scope ends, so later tests see the environment as it was. With
        // nothing saved, the variable is removed, not left empty.
        ~BoardSetting()
        {
            if (saved)
                ::setenv("MERIDAN_BOARD", saved->c_str(), 1);
            else
                ::unsetenv("MERIDAN_BOARD");
        }

    private:
        // Stays empty when the variable was unset at construction, which the destructor tells
        // apart from a value that was set but empty.
        std::optional<std::string> saved;
    };

    class BoardChoice : public ::testing::Test
    {
    protected:
        VirtualClock clock;
        QWidget *shown = nullptr;
        // The opener this view hands to BoardLibrary calls the lambda with the window it shows, so
        // `shown` stays null when no window appears.
        SimulatedBoardView view { [this](QWidget &window) { shown = &window; } };
        BoardLibrary library { clock, view.opener() };
    };

    TEST_F(BoardChoice, TheSimulatedBoardIsTheDefaultAttachedAndShowsItsWindow)
    {
        // Each value gets its own view and library, built after the variable is set, so nothing
        // carries over from the previous value.
        for (const char *value : { static_cast<const char *>(nullptr), "", "sim" }) {
            SCOPED_TRACE(value == nullptr ? "unset" : value);
            BoardSetting setting(value);
            SimulatedBoardView boardView([this](QWidget &window) { shown = &window; });
            BoardLibrary board(clock, boardView.opener());
            // Cleared after construction so that only a window shown by OpenBoard itself counts.
            shown = nullptr;
            board.OpenBoard(0, 0);
            ASSERT_NE(board.boardAs<SimulatedBoard>(), nullptr);
            EXPECT_EQ(board.BoardPresent(), kTrue);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->windowTitle(), "Meridan simulated board");
            // Fixed, so that a tiling compositor floats it, and wide enough for its title.
            EXPECT_EQ(shown->minimumSize(), shown->maximumSize());
            // The window must be at least 100 pixels wider than its title's text in the
            // application font.
            EXPECT_GE(shown->minimumWidth(),
                    QFontMetrics(QApplication::font()).horizontalAdvance(shown->windowTitle())
                            + 100);
        }
    }

    TEST_F(BoardChoice, SimUnpluggedReportsNoBoardAndShowsNoWindow)
    {
        BoardSetting setting("sim-unplugged");
        library.OpenBoard(0, 0);
        EXPECT_EQ(library.BoardPresent(), kFalse);
        EXPECT_EQ(shown, nullptr);
    }

    // The record outlives the program: each write is in the file as soon as it is made.
    TEST_F(BoardChoice, SimRecordAppendsEveryOutputWriteToTheFileAsItIsMade)
    {
        // mkdtemp replaces the XXXXXX in this array in place, so `folder` names the made directory
        // afterwards.
        char folder[] = "/tmp/meridan-record-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/writes";
        {
            BoardSetting setting(("sim,record=" + path).c_str());
            library.OpenBoard(0, 0);
            library.SetOutputLevel(1, 100);
            library.SetOutputLevel(0, 0);
            // Read while the library still holds the record open, which shows that each write
            // reached the file without a close or flush at exit.
            std::ifstream file(path);
            const std::string recorded { std::istreambuf_iterator<char>(file), {} };
            EXPECT_EQ(recorded, "SetOutputLevel(1, 100)\nSetOutputLevel(0, 0)\n");
        }
        {
            // `path` is now a regular file, so nothing can be made beneath it and the open fails
            // with "Not a directory".
            BoardSetting setting(("sim,record=" + path + "/not-a-folder/writes").c_str());
            BoardLibrary other(clock, nullptr);
            EXPECT_THAT([&] { other.OpenBoard(0, 0); },
                    ThrowsMessage<RunTimeError>(HasSubstr("to record the output writes in: Not a "
                                                          "directory")));
        }
        std::filesystem::remove_all(folder);
    }

    TEST_F(BoardChoice, AnyOtherValueFailsOpenBoardAndNamesTheAcceptedValues)
    {
        BoardSetting setting("phidget-888");
        EXPECT_THAT([&] { library.OpenBoard(0, 0); },
                ThrowsMessage<RunTimeError>(
                        AllOf(HasSubstr("OpenBoard(0, 0) failed"), HasSubstr("\"phidget-888\""),
                                HasSubstr("sim"), HasSubstr("sim-unplugged"))));
        // A failed OpenBoard leaves no board, so later calls throw rather than answering.
        EXPECT_THAT([&] { library.BoardPresent(); },
                ThrowsMessage<RunTimeError>(HasSubstr("board not opened")));
    }

    // A port on this machine that nothing listens on: bound, read, and closed again.
    std::uint16_t closedPort()
    {
        // Port 0 in the zeroed address lets bind choose a free port, and getsockname reads which
        // one. After the close, nothing listens there, so a connection to it is refused.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), size), 0);
        EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size), 0);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    // A network board that refuses the connection is not plugged in, and one line says why.
    TEST_F(BoardChoice, ANetworkBoardOutOfReachIsAbsentAndSaysWhyOnStandardError)
    {
        const std::string where = "tcp://127.0.0.1:" + std::to_string(closedPort());
        BoardSetting setting(("firmata:" + where + ",out0=13,out1=12,in0=2,in1=3").c_str());
        // The stub keeps each line passed to say() in `said`, so the test reads the reason there
        // instead of on standard error.
        StubSystemCalls calls;
        library.setSystemCalls(calls);
        library.OpenBoard(0, 0);
        EXPECT_EQ(library.BoardPresent(), kFalse);
        EXPECT_THAT(calls.said,
                ::testing::ElementsAre("the Firmata board at " + where
                        + " cannot be reached: Connection refused"));
    }

    TEST_F(BoardChoice, InputChangesArriveThroughTheEventLoop)
    {
        BoardSetting setting("sim");
        std::vector<std::pair<std::int16_t, Boolean>> received;
        library.setInputChangeHandler(
                [&](std::int16_t index, Boolean state) { received.emplace_back(index, state); });
        library.OpenBoard(0, 0);
        // The handler is not called from setInput. The change is delivered through the event loop,
        // so `received` stays empty until processEvents runs.
        library.boardAs<SimulatedBoard>()->setInput(0, true);
        EXPECT_THAT(received, IsEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(received, (std::vector<std::pair<std::int16_t, Boolean>> { { 0, kTrue } }));
    }

    TEST_F(BoardChoice, TheBoardWindowFlipsSwitchesAndShowsTheLamps)
    {
        BoardSetting setting("sim");
        library.OpenBoard(0, 0);
        auto *window = dynamic_cast<SimulatedBoardWindow *>(shown);
        ASSERT_NE(window, nullptr);
        SimulatedBoard &board = *library.boardAs<SimulatedBoard>();

        // Each click toggles input 1 and the switch's text follows it.
        window->rightSwitch->click();
        EXPECT_EQ(board.input(1), kTrue);
        EXPECT_EQ(window->rightSwitch->text(), "Right switch: on");
        window->rightSwitch->click();
        EXPECT_EQ(board.input(1), kFalse);

        // As assistive technology reads them.
        const auto state = [](QWidget *lamp) {
            // A lamp's accessible description is its state as a word, "lit" or "dark", and its
            // name says which lamp it is.
            return QAccessible::queryAccessibleInterface(lamp)->text(QAccessible::Description);
        };
        EXPECT_EQ(state(window->leftLamp), "dark");
        board.SetOutputLevel(1, 100); // output 1 is the left lamp
        EXPECT_EQ(state(window->leftLamp), "lit");
        EXPECT_EQ(state(window->rightLamp), "dark");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window->leftLamp)->text(QAccessible::Name),
                "Left lamp");

        // Unplugging from the window detaches the board. BoardPresent then answers false, while
        // output writes throw and name the unplugging.
        window->unplug->click();
        EXPECT_FALSE(board.attached());
        EXPECT_EQ(library.BoardPresent(), kFalse);
        EXPECT_THAT([&] { library.SetOutputLevel(1, 0); },
                ThrowsMessage<RunTimeError>(HasSubstr("it was unplugged")));
    }

} // namespace
} // namespace meridan::testing
