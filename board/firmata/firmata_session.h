#pragma once

#include "board/firmata/firmata_protocol.h"
#include "board/firmata/firmata_setting.h"
#include "signal/boolean.h"
#include "signal/clock.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace meridan {

// Where a Firmata session's bytes go: a serial port or a connection. It never waits.
class FirmataLink
{
public:
    virtual ~FirmataLink() = default;
    // Hands `bytes` over to be written; false if the link refused them (`failure` says why).
    virtual bool write(const std::vector<std::uint8_t> &bytes) = 0;
    virtual std::string failure() const = 0;
    // A serial line's speed; a connection has none.
    virtual void setSpeed(std::int32_t baud) = 0;
};

// Two lamps and two switches on a board running Firmata, as the conversation with its firmware:
// what is said, what is heard and when, with no port of its own and no Qt. Its link writes; its
// owner hands it what the board sent (`heard`), tells it of the link failing (`linkFailed`), and
// calls `tick` at the moment `nextDeadline` names, by the session's clock.
//
// Opening: the session waits a few seconds for the firmware's version report, asking for it if
// none comes (a board that did not reset, a board on the network, which sends nothing until
// asked). Without a speed in the setting it listens at StandardFirmata's 57600 baud first and goes
// over to ConfigurableFirmata's 115200 when what it hears is not Firmata or when a question at
// 57600 goes unanswered: a question at 115200 reaches a board at 57600 as a reset, so it is asked
// only once that board has had its chance to answer. It then reads the capability report and the
// analog mapping, refuses a pin that does not exist or cannot be what it is given for, makes the
// output pins outputs driven dark (low, or high for out-active-low, written before they become
// outputs and again once they are; a pin the firmware reports as an output already is not set
// again) and the switch pins inputs (with the chip's pull-ups for bias=pull-up: the pull-up mode
// where the firmware offers it, or an input with a 1 written to it where it does not), and asks
// for reports of the switches' ports, whose first report it waits for. A board that starts again
// (its version report once more) after being set up is set up again.
//
// Running: an output is written with its whole port at once, over a shadow that keeps the pull-up
// bits. A switch's state is the one the board last reported, once it has held for the setting's
// debounce time; each such change is told to `switchChanged`. The board is asked for a lamp pin's
// state twice a second and is gone when nothing has answered for kSilenceLimit. A board that
// starts again (its version report, or the firmware's name, which it sends only as it starts) has
// restarted: both lamps' pins are made outputs driven dark on it at once, before
// it is told gone, with its link still up; so are they when it restarts while being set up. Loss,
// told once to `lost`, ends the session: nothing is written or told after it.
class FirmataSession
{
public:
    // Whether the link still carries bytes once the board is gone: a board that restarted is
    // still on the line; one unplugged, or whose line failed, is not.
    enum class Loss { LinkUp, LinkDown };
    struct Events
    {
        std::function<void(std::int16_t input, Boolean state)> switchChanged;
        std::function<void(const std::string &cause, Loss link)> lost;
    };
    enum class State { Opening, Running, Refused, Gone };

    static constexpr std::chrono::milliseconds kAskAfter { 2500 };
    static constexpr std::chrono::milliseconds kAskAgain { 500 };
    static constexpr std::chrono::milliseconds kVersionDeadline { 6000 };
    static constexpr std::chrono::milliseconds kReplyDeadline { 2000 };
    static constexpr std::chrono::milliseconds kPinStateDeadline { 500 };
    static constexpr std::chrono::milliseconds kLivenessPeriod { 500 };
    // Gone once nothing has answered for this long: reported within 3 s of its last answer, and
    // longer than a StandardFirmata takes to speak again after a restart (at most 2.13 s after
    // the reset, which comes within 0.5 s of its last answer), so that a restart is heard as one.
    static constexpr std::chrono::milliseconds kSilenceLimit { 2750 };
    // The line is quiet once nothing has come for this long: what came is all there is for now.
    static constexpr std::chrono::milliseconds kQuiet { 30 };
    // How often a board may start again while it is being set up before it is refused.
    static constexpr int kMostRestarts = 3;

    FirmataSession(FirmataSetting setting, FirmataLink &link, const Clock &clock, Events events);

    // Starts looking for the firmware, at the first speed.
    void open();
    void heard(const std::uint8_t *bytes, std::size_t count);
    void linkFailed(const std::string &cause);
    void tick();
    std::optional<TimePoint> nextDeadline() const;

    State state() const { return stage == Stage::Running ? State::Running : outcome; }
    // Why the board was refused, once it was.
    const std::string &refusal() const { return refused; }
    // Where the board is, for messages: "on /dev/ttyACM0", "at tcp://...".
    std::string where() const;

    // Lights or darkens output 0 or 1; a write that fails loses the board.
    void setOutput(std::size_t output, bool lit);
    bool anyLit() const { return lit(pins[0]) || lit(pins[1]); }
    // What writes both lamps dark on the running board, their ports' other pins as they are
    // (the switches' pull-ups kept), for whoever darkens them when the panel cannot; empty unless
    // the board runs.
    std::vector<std::uint8_t> darkBytes() const;
    Boolean input(std::size_t index) const { return inputs[index]; }

private:
    enum class Stage { Closed, Version, Describing, PinStates, FirstStates, Running, Ended };

    // What was heard at one speed while the board was looked for.
    struct Heard
    {
        std::int32_t baud = 0;
        std::size_t bytes = 0, stray = 0;
        std::string strayStart;
    };

    void received(const firmata::Message &message);
    void versionReported(const firmata::VersionReport &report);
    void pinStateReported(const firmata::PinStateReport &report);
    void portReported(const firmata::DigitalReport &report);
    void tickLooking();
    void tickRunning();
    void useSpeed(std::size_t candidate);
    void askVersion();
    void askAtOtherSpeed();
    void describe();
    void resolvePins();
    void askPinStates();
    void configure();
    // The switches' pins made inputs (with the pull-ups the setting asks for), as messages.
    std::vector<std::vector<std::uint8_t>> switchesAsInputs();
    void start();
    bool send(const std::vector<std::uint8_t> &bytes);
    void refuse(const std::string &why);
    void lose(const std::string &cause, Loss how);
    // Makes both lamps' pins outputs driven dark on a board whose firmware has just started.
    void darkenAfterRestart();
    // The messages that write each lamp's port as `ports` has it, with the lamps' bits dark.
    std::vector<std::vector<std::uint8_t>> lampPortsDark(std::array<std::uint8_t, 16> ports) const;
    void restarted();
    void switchReported(std::size_t input, Boolean state);
    void settled(std::size_t input);
    void setBit(std::uint8_t pin, bool high);
    bool lit(std::uint8_t output) const;
    Boolean switchState(std::size_t input, std::uint16_t portBits) const;
    bool due(const std::optional<TimePoint> &at) const { return at && *at <= clock.now(); }
    bool due(TimePoint at) const { return at <= clock.now(); }
    std::string heardText() const;
    std::string remedy() const;

    FirmataSetting setting;
    FirmataLink &link;
    const Clock &clock;
    Events events;
    firmata::Parser parser;
    Stage stage = Stage::Closed;
    State outcome = State::Opening;
    std::string refused;
    int restarts = 0;

    // Looking for the firmware.
    std::vector<std::int32_t> speeds; // the speeds tried
    std::size_t speed = 0; // the one in use
    std::vector<Heard> heardAt; // what each speed tried gave, in the order tried
    int versionsAsked = 0; // the version asked for while the board was looked for, unanswered
    std::optional<firmata::VersionReport> version;
    bool pinsFound = false; // the pins have been found on the board, once

    std::array<std::uint8_t, 4> pins {}; // out0, out1, in0, in1, as digital pins
    std::array<std::uint8_t, 16> shadow {}; // what was last written to each port
    std::array<std::uint16_t, 16> reported {}; // what each port last reported
    std::array<bool, 16> reportedOnce {};
    std::array<Boolean, 2> levels {}; // the switches' states as last reported
    std::array<Boolean, 2> inputs {}; // and as told, once they have held

    // What one stage alone needs, held while it lasts.
    struct Looking // Stage::Version
    {
        TimePoint versionDeadline;
        std::optional<TimePoint> askAt; // the next question
        std::optional<TimePoint> quietAt; // when what came so far is all there is for now
        bool askedHere = false; // asked at the speed in use
        std::size_t heardBeforeAsking = 0;
    };
    struct SettingUp // Stage::Describing, PinStates and FirstStates
    {
        TimePoint deadline; // for the answers the stage under way waits for
        std::optional<firmata::CapabilityReport> capabilities;
        std::optional<firmata::AnalogMappingReport> mapping;
        // The lamps' pins' modes, as the firmware reported them; empty until it has.
        std::array<std::optional<std::uint8_t>, 2> lampPinModes {};
    };
    struct Watching // Stage::Running
    {
        // Whether the board still answers: the next question, the questions not yet answered (a
        // board that stalled answers them in a burst), and when its silence has lasted too long.
        TimePoint nextQuestion;
        TimePoint silentAfter;
        int pinStatesAsked = 0;
        std::array<std::optional<TimePoint>, 2> settleAt {}; // a change, until it has held
    };
    std::variant<std::monostate, Looking, SettingUp, Watching> during;
    // The stage's own state; the stage under way says which one is held.
    Looking &looking() { return std::get<Looking>(during); }
    SettingUp &settingUp() { return std::get<SettingUp>(during); }
    Watching &watching() { return std::get<Watching>(during); }
};

} // namespace meridan
