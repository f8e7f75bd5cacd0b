#include "board/firmata/firmata_session.h"
#include "tests/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace meridan::testing {
namespace {

    using namespace std::chrono_literals;
    using ::testing::HasSubstr;
    using Bytes = std::vector<std::uint8_t>;
    using State = FirmataSession::State;

    constexpr std::uint8_t kPins = 20; // an Uno: D0 to D19, A0 to A5 on D14 to D19

    // A board running Firmata, as a script of what it answers: the session's link. What it sends
    // waits until the test delivers it, in pieces of `split` bytes (0: as it was sent).
    class ScriptedBoard : public FirmataLink
    {
    public:
        int minor = 5; // 2.4 offers no pull-up mode, 2.5 does
        std::int32_t baud = 57600;
        // The firmware's own version and name, and a message it sends as it starts.
        std::array<std::uint8_t, 2> firmware { 2, 5 };
        std::string name = "StandardFirmata.ino";
        std::string bootText;
        std::size_t split = 0;
        bool answers = true; // false: hears everything and says nothing
        int resetsWhenAskedForReports = 0; // starts again instead of answering, this many times
        std::optional<int> failFromWrite; // writes from this one on fail

        std::int32_t lineSpeed = 0;
        std::array<std::uint8_t, kPins> modes {};
        std::array<std::uint8_t, 3> ports {}; // what the host last wrote to each port
        int samplingMs = 19; // how often the firmware reads its inputs, where it reads them so
        std::array<bool, kPins> levels {}; // the switches' pins, as the board reads them
        std::vector<Bytes> written;
        std::deque<std::uint8_t> toHost;

        bool write(const Bytes &bytes) override
        {
            if (failFromWrite && static_cast<int>(written.size()) + 1 >= *failFromWrite)
                return false;
            written.push_back(bytes);
            if (lineSpeed != baud) {
                // At the wrong speed the board hears noise and answers nothing the host can read.
                return true;
            }
            hear(bytes);
            return true;
        }
        std::string failure() const override { return "Input/output error"; }
        void setSpeed(std::int32_t speed) override { lineSpeed = speed; }

        // The firmware starting: its version report and its name, then any text of its own; heard
        // as noise by a host at another speed.
        void start()
        {
            modes.fill(firmata::kOutput);
            ports = {};
            reporting = {};
            if (lineSpeed != baud)
                return garble();
            say({ 0xF9, 2, static_cast<std::uint8_t>(minor) });
            say(sysex(0x79, { firmware[0], firmware[1] }, name));
            if (!bootText.empty())
                say(sysex(0x71, {}, bootText));
        }
        // ConfigurableFirmata 3.3: Firmata 2.7, at 115200 baud, saying that it boots.
        void beConfigurableFirmata()
        {
            minor = 7;
            firmware = { 3, 3 };
            name = "ConfigurableFirmata";
            bootText = "Booting device. Stand by...";
            baud = 115200;
        }
        // The other end hears bytes as a board at another speed sends them: not Firmata.
        void garble() { say({ 0xFE, 0x80, 0xE6, 0x98, 0xFF, 0x86 }); }
        void setSwitch(std::uint8_t pin, bool high)
        {
            levels[pin] = high;
            if (reporting[pin / 8])
                reportPort(static_cast<std::uint8_t>(pin / 8));
        }
        void reportPort(std::uint8_t port)
        {
            unsigned bits = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (port * 8u + b < kPins && levels[port * 8u + b])
                    bits |= 1u << b;
            say({ static_cast<std::uint8_t>(0x90 | port), static_cast<std::uint8_t>(bits & 0x7F),
                    static_cast<std::uint8_t>(bits >> 7) });
        }
        void say(const Bytes &bytes) { toHost.insert(toHost.end(), bytes.begin(), bytes.end()); }
        // A sysex message: its command, its bytes, then text as 7-bit pairs.
        static Bytes sysex(std::uint8_t command, const Bytes &bytes, const std::string &text)
        {
            // Written into a vector of its final size: GCC 12 and 14 at -O3 warn falsely
            // (array-bounds, free-nonheap-object) when a vector this small grows.
            Bytes message(3 + bytes.size() + 2 * text.size());
            auto out = message.begin();
            *out++ = 0xF0;
            *out++ = command;
            out = std::copy(bytes.begin(), bytes.end(), out);
            for (const char c : text) {
                *out++ = static_cast<std::uint8_t>(c & 0x7F);
                *out++ = 0;
            }
            *out = 0xF7;
            return message;
        }

        // Hands what the board has said to the session, piece by piece.
        void deliverTo(FirmataSession &session)
        {
            while (!toHost.empty()) {
                const std::size_t size =
                        split == 0 ? toHost.size() : std::min(split, toHost.size());
                const Bytes piece(toHost.begin(), toHost.begin() + static_cast<long>(size));
                toHost.erase(toHost.begin(), toHost.begin() + static_cast<long>(size));
                session.heard(piece.data(), piece.size());
            }
        }

        bool wrote(const Bytes &bytes) const
        {
            return std::find(written.begin(), written.end(), bytes) != written.end();
        }
        // Whether output `pin` is driven high.
        bool high(std::uint8_t pin) const { return (ports[pin / 8] >> (pin % 8)) & 1; }

    private:
        void hear(const Bytes &m)
        {
            if (!answers)
                return;
            if (m[0] == 0xF9) {
                say({ 0xF9, 2, static_cast<std::uint8_t>(minor) });
            } else if (m.size() >= 2 && m[0] == 0xF0 && m[1] == 0x6B) {
                Bytes report { 0xF0, 0x6C };
                for (std::uint8_t pin = 0; pin < kPins; ++pin) {
                    if (pin >= 2) {
                        report.insert(report.end(), { firmata::kInput, 1, firmata::kOutput, 1 });
                        if (minor >= 5)
                            report.insert(report.end(), { firmata::kPullUp, 1 });
                    }
                    report.push_back(0x7F);
                }
                report.push_back(0xF7);
                say(report);
            } else if (m.size() >= 2 && m[0] == 0xF0 && m[1] == 0x69) {
                Bytes report { 0xF0, 0x6A };
                for (std::uint8_t pin = 0; pin < kPins; ++pin)
                    report.push_back(pin >= 14 ? static_cast<std::uint8_t>(pin - 14) : 0x7F);
                report.push_back(0xF7);
                say(report);
            } else if (m.size() >= 4 && m[0] == 0xF0 && m[1] == 0x7A) {
                samplingMs = m[2] | (m[3] << 7);
            } else if (m.size() >= 3 && m[0] == 0xF0 && m[1] == 0x6D) {
                say({ 0xF0, 0x6E, m[2], modes[m[2]], 0, 0xF7 });
            } else if (m[0] == 0xF4) {
                modes[m[1]] = m[2];
            } else if ((m[0] & 0xF0) == 0x90) {
                ports[m[0] & 0x0F] = static_cast<std::uint8_t>(m[1] | (m[2] << 7));
            } else if ((m[0] & 0xF0) == 0xD0 && resetsWhenAskedForReports > 0) {
                --resetsWhenAskedForReports;
                start(); // the pins' modes and the reporting forgotten
            } else if ((m[0] & 0xF0) == 0xD0) {
                reporting[m[0] & 0x0F] = m[1] != 0;
                if (m[1] != 0)
                    reportPort(m[0] & 0x0F);
            }
        }

        std::array<bool, 3> reporting {};
    };

    FirmataSetting uno()
    {
        FirmataSetting setting;
        setting.port = "/dev/ttyACM0";
        setting.pins = { FirmataPin { false, 13 }, FirmataPin { false, 12 },
            FirmataPin { false, 2 }, FirmataPin { false, 3 } };
        return setting;
    }

    // A session on a scripted board, under virtual time; what it told, in order.
    struct Conversation
    {
        explicit Conversation(FirmataSetting chosen = uno()) : setting(std::move(chosen)) {}

        // Runs for `span` of virtual time: the board's words delivered as soon as said, and the
        // session's moments kept, as the event loop would.
        void run(Duration span)
        {
            const TimePoint end = clock.now() + span;
            for (;;) {
                board.deliverTo(session);
                const auto next = session.nextDeadline();
                if (!next || *next > end)
                    break;
                clock.stall(std::max(Duration(0), *next - clock.now()));
                session.tick();
            }
            clock.stall(std::max(Duration(0), end - clock.now()));
        }
        void open(Duration span = 10s)
        {
            session.open();
            run(span);
        }
        // Opens as a board that resets when its port opens: it starts as the session listens.
        void openStarting()
        {
            session.open();
            board.start();
            run(10s);
        }

        FirmataSetting setting;
        VirtualClock clock;
        ScriptedBoard board;
        std::vector<std::string> lost;
        std::optional<TimePoint> lostAt;
        bool linkUp = false;
        std::size_t writtenWhenLost = 0;
        std::vector<std::pair<std::int16_t, Boolean>> changes;
        FirmataSession session { setting, board, clock,
            { [this](std::int16_t input, Boolean state) { changes.emplace_back(input, state); },
                    [this](const std::string &cause, FirmataSession::Loss link) {
                        lost.push_back(cause);
                        lostAt = clock.now();
                        linkUp = link == FirmataSession::Loss::LinkUp;
                        writtenWhenLost = board.written.size();
                    } } };
    };

    // How a board comes up, row by row; each must end set up, lamps dark and switches read.
    struct OpeningCase
    {
        const char *name;
        int minor;
        std::size_t split;
        bool pullUp;
        // Done to the board when the session has opened its port, before anything else.
        void (*before)(ScriptedBoard &board);
        // Starts again once, instead of answering the request for the switches' reports.
        bool resetAfterSetUp;
    };

    class Opening : public ::testing::TestWithParam<OpeningCase>
    {
    };

    TEST_P(Opening, EndsWithTheLampsDarkAndTheSwitchesRead)
    {
        const OpeningCase &row = GetParam();
        FirmataSetting setting = uno();
        if (row.pullUp) {
            setting.bias = Bias::PullUp;
            setting.activeLow = true;
        }
        Conversation talk(setting);
        talk.board.minor = row.minor;
        talk.board.split = row.split;
        talk.board.levels[2] = true; // the left switch's pin high: open, with the pull-up
        talk.session.open();
        if (row.before)
            row.before(talk.board);
        talk.board.resetsWhenAskedForReports = row.resetAfterSetUp ? 1 : 0;
        talk.board.start();
        talk.run(10s);

        ASSERT_EQ(talk.session.state(), State::Running) << talk.session.refusal();
        EXPECT_EQ(talk.board.modes[13], firmata::kOutput);
        EXPECT_EQ(talk.board.modes[12], firmata::kOutput);
        EXPECT_FALSE(talk.board.high(13));
        EXPECT_FALSE(talk.board.high(12));
        const std::uint8_t inputMode =
                row.pullUp && row.minor >= 5 ? firmata::kPullUp : firmata::kInput;
        EXPECT_EQ(talk.board.modes[2], inputMode);
        EXPECT_EQ(talk.board.modes[3], inputMode);
        // Firmata 2.4's pull-up: a 1 written to the input's pin, kept by every later write.
        EXPECT_EQ(talk.board.high(2), row.pullUp);
        EXPECT_EQ(talk.session.input(0), row.pullUp ? kFalse : kTrue);
        EXPECT_EQ(talk.session.input(1), row.pullUp ? kTrue : kFalse);
        EXPECT_TRUE(talk.lost.empty());
        // A firmware that reads its inputs once per sampling interval reports a switch within 1 ms.
        EXPECT_EQ(talk.board.samplingMs, 1);
        EXPECT_EQ(talk.board.lineSpeed, talk.board.baud);

        talk.session.setOutput(0, true);
        EXPECT_TRUE(talk.board.high(13));
        EXPECT_EQ(talk.board.high(2), row.pullUp) << "the pull-up kept";
        EXPECT_TRUE(talk.session.anyLit());
        talk.session.setOutput(0, false);
        EXPECT_FALSE(talk.session.anyLit());
    }

    INSTANTIATE_TEST_SUITE_P(Rows, Opening,
            ::testing::Values(OpeningCase { "Firmata25", 5, 0, false, nullptr, false },
                    OpeningCase { "Firmata25PullUp", 5, 0, true, nullptr, false },
                    OpeningCase { "Firmata24PullUpByAOne", 4, 0, true, nullptr, false },
                    OpeningCase { "AReportBeforeTheVersion", 5, 0, false,
                            [](ScriptedBoard &board) {
                                // A previous host's reporting: the left switch closed, then.
                                board.levels[2] = false;
                                board.reportPort(0);
                                board.levels[2] = true;
                            },
                            false },
                    OpeningCase { "AResetOnceSetUp", 5, 0, false, nullptr, true },
                    // Firmata 2.7 at 115200, a text while it boots: heard garbled at 57600 first.
                    OpeningCase { "ConfigurableFirmata", 7, 0, true,
                            [](ScriptedBoard &board) { board.beConfigurableFirmata(); }, false },
                    OpeningCase { "ConfigurableFirmataInSevens", 7, 7, false,
                            [](ScriptedBoard &board) { board.beConfigurableFirmata(); }, true },
                    OpeningCase { "BytesOneByOne", 5, 1, true, nullptr, false },
                    OpeningCase { "BytesInTwos", 4, 2, false, nullptr, true },
                    OpeningCase { "BytesInSevens", 5, 7, true, nullptr, false }),
            [](const auto &row) { return std::string(row.param.name); });

    TEST(FirmataSession, NothingIsWrittenToALampsPinBeforeItsDarkLevel)
    {
        FirmataSetting setting = uno();
        setting.outActiveLow = true; // a relay module: dark is high
        Conversation talk(setting);
        talk.session.open();
        talk.board.start();
        talk.board.modes[13] = firmata::kInput; // a pin that is not yet an output
        talk.run(10s);
        ASSERT_EQ(talk.session.state(), State::Running);
        // The dark level goes before the pin becomes an output: it never drives low.
        const auto mode = std::find(talk.board.written.begin(), talk.board.written.end(),
                Bytes { 0xF4, 13, firmata::kOutput });
        ASSERT_NE(mode, talk.board.written.end());
        const auto firstPortWrite = std::find_if(talk.board.written.begin(),
                talk.board.written.end(), [](const Bytes &m) { return m[0] == 0x91; });
        EXPECT_LT(firstPortWrite, mode);
        EXPECT_EQ((*firstPortWrite)[1] & 0x20, 0x20) << "D13 high in the first write";
        EXPECT_FALSE(talk.board.wrote({ 0xF4, 12, firmata::kOutput })) << "already an output";
        EXPECT_TRUE(talk.board.high(13));
        talk.session.setOutput(0, true);
        EXPECT_FALSE(talk.board.high(13));
    }

    // Ways an opening fails, each with what it says.
    TEST(FirmataSession, RefusesOrLosesTheBoardSayingWhy)
    {
        {
            SCOPED_TRACE("a write failing while it is set up");
            Conversation talk;
            talk.board.failFromWrite = 4;
            talk.openStarting();
            EXPECT_EQ(talk.session.state(), State::Gone);
            EXPECT_THAT(talk.lost,
                    ::testing::ElementsAre(HasSubstr("writing to it failed (Input/output error)")));
        }
        {
            SCOPED_TRACE("the board gone while it is set up");
            Conversation talk;
            talk.session.open();
            talk.board.start();
            talk.board.deliverTo(talk.session); // the version: the pins are asked for next
            talk.session.linkFailed("the board was unplugged or reset (its port hung up)");
            talk.session.linkFailed("again");
            talk.run(10s);
            EXPECT_EQ(talk.session.state(), State::Gone);
            EXPECT_THAT(talk.lost, ::testing::ElementsAre(HasSubstr("its port hung up")));
            EXPECT_EQ(talk.session.nextDeadline(), std::nullopt) << "nothing more to wait for";
        }
        {
            SCOPED_TRACE("a pin the board does not have");
            FirmataSetting setting = uno();
            setting.pins[3] = FirmataPin { true, 6 };
            Conversation talk(setting);
            talk.openStarting();
            EXPECT_EQ(talk.session.state(), State::Refused);
            EXPECT_THAT(talk.session.refusal(),
                    HasSubstr("there is no A6 on the board on /dev/ttyACM0, whose analog pins are "
                              "A0 to A5"));
        }
        {
            SCOPED_TRACE("silence at both speeds");
            Conversation talk;
            talk.board.answers = false;
            talk.open(5999ms);
            EXPECT_EQ(talk.session.state(), State::Opening);
            talk.run(1ms);
            EXPECT_EQ(talk.session.state(), State::Refused) << "refused at the deadline";
            EXPECT_THAT(talk.session.refusal(),
                    HasSubstr("no Firmata answered on /dev/ttyACM0 within 6 s: at 57600 baud heard "
                              "nothing, at 115200 baud heard nothing"));
        }
        {
            SCOPED_TRACE("a board that keeps starting again");
            Conversation talk;
            talk.board.resetsWhenAskedForReports = FirmataSession::kMostRestarts + 1;
            talk.openStarting();
            EXPECT_EQ(talk.session.state(), State::Refused);
            EXPECT_THAT(talk.session.refusal(), HasSubstr("started again 4 times"));
        }
    }

    TEST(FirmataSession, FindsABoardAtTheOtherSpeed)
    {
        {
            SCOPED_TRACE("one that starts at 115200: heard as noise at 57600");
            Conversation talk;
            talk.board.baud = 115200;
            talk.session.open();
            talk.board.garble();
            talk.run(10s);
            ASSERT_EQ(talk.session.state(), State::Running);
            EXPECT_EQ(talk.board.lineSpeed, 115200);
            EXPECT_LT(talk.clock.now() - at(0), 11s);
        }
        {
            SCOPED_TRACE("one that kept running at 115200: silent, asked at 57600 first");
            Conversation talk;
            talk.board.baud = 115200;
            talk.session.open();
            talk.run(2600ms);
            EXPECT_EQ(talk.board.written.size(), 1u);
            EXPECT_EQ(talk.board.lineSpeed, 57600) << "asked at 57600 first";
            talk.run(10s);
            ASSERT_EQ(talk.session.state(), State::Running);
            EXPECT_EQ(talk.board.lineSpeed, 115200);
        }
    }

    TEST(FirmataSession, ASwitchCountsOnceItHasHeldForTheDebounceTime)
    {
        FirmataSetting setting = uno();
        setting.debounceMs = 20;
        Conversation talk(setting);
        talk.openStarting();
        ASSERT_EQ(talk.session.state(), State::Running);
        for (int bounce = 0; bounce < 3; ++bounce) {
            talk.board.setSwitch(2, true);
            talk.run(5ms);
            talk.board.setSwitch(2, false);
            talk.run(5ms);
        }
        talk.board.setSwitch(2, true);
        talk.run(19ms);
        EXPECT_TRUE(talk.changes.empty());
        talk.run(1ms);
        EXPECT_THAT(talk.changes,
                ::testing::ElementsAre(std::pair<std::int16_t, Boolean> { 0, kTrue }));
        EXPECT_EQ(talk.session.input(0), kTrue);
    }

    // A board that stops answering, on the network and behind a USB port that stays open.
    TEST(FirmataSession, ABoardThatStopsAnsweringIsGoneWithinThreeSeconds)
    {
        for (const bool network : { true, false }) {
            SCOPED_TRACE(network ? "on the network" : "on a serial port");
            FirmataSetting setting = uno();
            if (network) {
                setting.port.clear();
                setting.host = "192.0.2.7";
                setting.tcpPort = 3030;
            }
            Conversation talk(setting);
            if (network) {
                talk.board.baud = 0; // a connection has no speed
                talk.open(); // asked at once: a board on the network says nothing first
            } else {
                talk.openStarting();
            }
            ASSERT_EQ(talk.session.state(), State::Running) << talk.session.refusal();
            talk.session.setOutput(0, true);
            talk.run(5s);
            EXPECT_TRUE(talk.lost.empty()) << "answering every question";
            const TimePoint silentFrom = talk.clock.now();
            talk.board.answers = false;
            talk.run(5s);
            ASSERT_THAT(talk.lost,
                    ::testing::ElementsAre(::testing::AllOf(HasSubstr("it stopped answering"),
                            HasSubstr("Its lamps may still be lit"))));
            EXPECT_EQ(talk.session.state(), State::Gone);
            EXPECT_FALSE(talk.linkUp);
            const auto writes = talk.board.written.size();
            talk.session.setOutput(0, false);
            EXPECT_EQ(talk.board.written.size(), writes) << "nothing written once gone";
            ASSERT_TRUE(talk.lostAt);
            EXPECT_GE(*talk.lostAt - silentFrom, 1500ms);
            EXPECT_LE(*talk.lostAt - silentFrom, 3s);
        }
    }

    // A board whose firmware starts again while the panel runs (its power dipped): both lamps'
    // pins outputs driven dark on it before it is told gone, and nothing written after.
    struct RestartCase
    {
        const char *name;
        bool outActiveLow;
        bool lampLit;
        bool whileAsked; // its version report taken for the answer to a question under way
        // Heard restarting after this long without an answer, as a StandardFirmata 2.5 is after a
        // brown-out: it blinks its version for 2.13 s first.
        Duration silentFor;
        bool switchOnTheLampsPort; // the right switch on D8, beside the lamps on D12 and D13
        bool versionLost = false; // its version report garbled: only its name is heard
    };

    class Restart : public ::testing::TestWithParam<RestartCase>
    {
    };

    TEST_P(Restart, WritesBothLampsDarkBeforeTheBoardIsToldGone)
    {
        const RestartCase &row = GetParam();
        FirmataSetting setting = uno();
        setting.outActiveLow = row.outActiveLow;
        if (row.switchOnTheLampsPort) {
            setting.pins[3] = FirmataPin { false, 8 };
            setting.bias = Bias::PullUp;
        }
        Conversation talk(setting);
        talk.openStarting();
        ASSERT_EQ(talk.session.state(), State::Running) << talk.session.refusal();
        if (row.lampLit)
            talk.session.setOutput(0, true);
        if (row.whileAsked) {
            talk.board.answers = false; // a question is asked, not yet answered
            talk.run(FirmataSession::kLivenessPeriod);
            talk.board.answers = true;
        }
        talk.board.answers = row.silentFor == Duration(0);
        talk.run(row.silentFor);
        talk.board.answers = true;
        const std::size_t before = talk.board.written.size();
        const TimePoint restartedAt = talk.clock.now();
        if (row.versionLost)
            talk.board.say({ 0x80 }); // a byte of noise where the version report began
        talk.board.start(); // every pin an output driven low, and its version and name sent
        if (row.versionLost)
            talk.board.toHost.erase(talk.board.toHost.begin() + 1, talk.board.toHost.begin() + 4);
        talk.run(20ms);

        ASSERT_THAT(talk.lost,
                ::testing::ElementsAre(::testing::AllOf(HasSubstr("it restarted"),
                        HasSubstr("power dipped"), HasSubstr("flyback diode"))));
        EXPECT_TRUE(talk.linkUp) << "the link still carries bytes";
        ASSERT_TRUE(talk.lostAt);
        EXPECT_LE(*talk.lostAt - restartedAt, 20ms);
        const std::vector<Bytes> dark(talk.board.written.begin() + static_cast<long>(before),
                talk.board.written.begin() + static_cast<long>(talk.writtenWhenLost));
        EXPECT_THAT(dark, ::testing::Contains(Bytes { 0xF4, 13, firmata::kOutput }));
        EXPECT_THAT(dark, ::testing::Contains(Bytes { 0xF4, 12, firmata::kOutput }));
        EXPECT_EQ(talk.board.high(13), row.outActiveLow) << "dark";
        EXPECT_EQ(talk.board.high(12), row.outActiveLow) << "dark";
        EXPECT_FALSE(talk.board.high(8)) << "a switch's pin, now an output, never driven high";
        const auto writes = talk.board.written.size();
        talk.session.setOutput(0, false);
        talk.run(5s);
        EXPECT_EQ(talk.board.written.size(), writes) << "nothing written once gone";
        EXPECT_EQ(talk.lost.size(), 1u);
    }

    INSTANTIATE_TEST_SUITE_P(Rows, Restart,
            ::testing::Values(RestartCase { "Idle", false, false, false, {}, false },
                    RestartCase { "Blinking", false, true, false, {}, false },
                    RestartCase { "IdleOutActiveLow", true, false, false, {}, false },
                    RestartCase { "BlinkingOutActiveLow", true, true, false, {}, false },
                    RestartCase { "WhileAskedWhetherItAnswers", true, true, true, {}, false },
                    RestartCase { "AfterItsVersionBlinking", true, true, false, 2130ms, false },
                    RestartCase { "ASwitchOnTheLampsPort", true, true, false, {}, true },
                    RestartCase { "OnlyItsNameHeard", true, true, false, {}, false, true }),
            [](const auto &row) { return std::string(row.param.name); });

    // What the guardian writes should the panel die: the lamps' port dark, a switch's pull-up on
    // that port kept; nothing before the board runs.
    TEST(FirmataSession, ItsDarkBytesDarkenTheLampsAndKeepTheSwitchesPullUps)
    {
        for (const bool outActiveLow : { false, true }) {
            SCOPED_TRACE(outActiveLow ? "out-active-low" : "lamps lit high");
            FirmataSetting setting = uno();
            setting.outActiveLow = outActiveLow;
            setting.pins[3] = FirmataPin { false, 8 };
            setting.bias = Bias::PullUp;
            Conversation talk(setting);
            EXPECT_TRUE(talk.session.darkBytes().empty());
            talk.openStarting();
            ASSERT_EQ(talk.session.state(), State::Running) << talk.session.refusal();
            talk.session.setOutput(0, true);
            talk.session.setOutput(1, true);
            const std::uint8_t lamps = outActiveLow ? 0x30 : 0x00;
            EXPECT_EQ(talk.session.darkBytes(),
                    (Bytes { 0x91, static_cast<std::uint8_t>(lamps | 0x01), 0x00 }));
        }
    }

    TEST(FirmataSession, ARestartWhileBeingSetUpDarkensTheLampsAtOnce)
    {
        FirmataSetting setting = uno();
        setting.outActiveLow = true;
        Conversation talk(setting);
        talk.board.resetsWhenAskedForReports = 1;
        talk.openStarting();
        ASSERT_EQ(talk.session.state(), State::Running) << talk.session.refusal();
        // Right after the request for reports that restarted it: the lamps' pins dark, before
        // the board is described again.
        const auto &w = talk.board.written;
        const auto asked =
                std::find_if(w.begin(), w.end(), [](const Bytes &m) { return m[0] == 0xD0; });
        ASSERT_NE(asked, w.end());
        const auto describedAgain = std::find(asked, w.end(), firmata::capabilityQuery());
        ASSERT_NE(describedAgain, w.end());
        EXPECT_NE(std::find(asked, describedAgain, Bytes { 0xF4, 13, firmata::kOutput }),
                describedAgain);
        EXPECT_NE(std::find(asked, describedAgain, Bytes { 0x91, 0x30, 0x00 }), describedAgain)
                << "D12 and D13 high: dark on a relay module";
        EXPECT_TRUE(talk.lost.empty());
    }

} // namespace
} // namespace meridan::testing
