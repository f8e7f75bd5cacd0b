#include "board/firmata/firmata_session.h"

#include "board/line_setting.h"

#include <algorithm>
#include <set>
#include <utility>

namespace meridan {

namespace {

    constexpr std::uint16_t kSamplingIntervalMs = 1;
    // Bytes that are not Firmata, this many of them, mean the other end speaks at another speed.
    constexpr std::size_t kGarbled = 3;

    std::uint8_t portOf(std::uint8_t pin)
    {
        return static_cast<std::uint8_t>(pin / 8);
    }
    std::uint8_t bitOf(std::uint8_t pin)
    {
        return static_cast<std::uint8_t>(1u << (pin % 8));
    }

    bool offers(const std::vector<std::uint8_t> &modes, std::uint8_t mode)
    {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    }

    std::string whatItOffers(const std::vector<std::uint8_t> &modes)
    {
        if (modes.empty())
            return "no mode at all (on an Uno, D0 and D1 carry the serial line to the PC)";
        std::string text;
        for (const std::uint8_t mode : modes)
            text += (text.empty() ? "" : ", ") + firmata::modeName(mode);
        return text;
    }

    std::string seenText(std::size_t bytes, std::size_t stray, const std::string &strayStart)
    {
        if (bytes == 0)
            return "heard nothing";
        if (stray == 0)
            return "heard " + std::to_string(bytes) + " bytes of Firmata, but no version report";
        return "heard " + std::to_string(stray) + " bytes that are not Firmata (\"" + strayStart
                + (stray > 24 ? "...\")" : "\")");
    }

    std::optional<TimePoint> earliest(std::initializer_list<std::optional<TimePoint>> moments)
    {
        std::optional<TimePoint> first;
        for (const auto &moment : moments)
            if (moment && (!first || *moment < *first))
                first = moment;
        return first;
    }

} // namespace

FirmataSession::FirmataSession(
        FirmataSetting chosen, FirmataLink &to, const Clock &time, Events told)
    : setting(std::move(chosen)),
      link(to),
      clock(time),
      events(std::move(told))
{
}

std::string FirmataSession::where() const
{
    return (setting.onNetwork() ? "at " : "on ") + setting.where();
}

std::string FirmataSession::remedy() const
{
    if (setting.onNetwork())
        return "check that the board runs StandardFirmataWiFi, StandardFirmataEthernet or "
               "ConfigurableFirmata built for the network, and that nothing else is connected to "
               "it";
    return "upload StandardFirmata to the board (Arduino IDE: File > Examples > Firmata > "
           "StandardFirmata) and plug it in again; 57600 baud (StandardFirmata's speed) and "
           "115200 (ConfigurableFirmata's example's) are tried, and a Firmata at another speed "
           "needs baud=";
}

void FirmataSession::open()
{
    if (stage != Stage::Closed)
        return;
    // The speed given, or the ones a Firmata runs at, StandardFirmata's first; a connection has
    // none.
    if (!setting.onNetwork()) {
        speeds = setting.baud != 0
                ? std::vector<std::int32_t> { setting.baud }
                : std::vector<std::int32_t> { kStandardFirmataBaud, kConfigurableFirmataBaud };
        useSpeed(0);
    }
    stage = Stage::Version;
    const TimePoint now = clock.now();
    // The first question once a board that resets has had time to start; a board on the network
    // sends nothing until asked.
    Looking &look = during.emplace<Looking>();
    look.versionDeadline = now + kVersionDeadline;
    look.askAt = setting.onNetwork() ? now : now + kAskAfter;
}

void FirmataSession::useSpeed(std::size_t candidate)
{
    if (!heardAt.empty() || candidate != 0) {
        // What the last speed gave is kept for the error that says what was heard.
        Heard &last = heardAt.emplace_back();
        last.baud = speeds[speed];
        last.bytes = parser.bytesSeen();
        last.stray = parser.strayBytes();
        last.strayStart = parser.strayStart();
    }
    speed = candidate;
    link.setSpeed(speeds[speed]);
    versionsAsked = 0; // a question at another speed is not answered
    parser = firmata::Parser {};
}

void FirmataSession::askVersion()
{
    // Not through send(): a question that cannot be written is no error of its own; what does
    // not answer it says what happened.
    link.write(firmata::reportVersion());
    ++versionsAsked;
    looking().askedHere = true;
    looking().heardBeforeAsking = parser.bytesSeen();
}

void FirmataSession::askAtOtherSpeed()
{
    useSpeed((speed + 1) % speeds.size());
    askVersion();
}

void FirmataSession::heard(const std::uint8_t *bytes, std::size_t count)
{
    if (stage == Stage::Closed || stage == Stage::Ended)
        return;
    parser.feed(bytes, count, [this](const firmata::Message &message) {
        if (stage != Stage::Ended)
            received(message);
    });
    // Bytes, once the line is quiet, that are no Firmata at all: the board speaks at another
    // speed (a board at 115200 heard at 57600 gives about half its bytes, nearly all above 0x7F).
    if (stage == Stage::Version)
        looking().quietAt = clock.now() + kQuiet;
}

void FirmataSession::received(const firmata::Message &message)
{
    if (const auto *report = std::get_if<firmata::VersionReport>(&message))
        return versionReported(*report);
    if (std::holds_alternative<firmata::FirmwareReport>(message)) {
        // Sent only as the firmware starts, right after its version report, which may have been
        // taken for a late answer: never asked for once the board runs.
        if (stage == Stage::Running)
            restarted();
        return;
    }
    if (const auto *pinState = std::get_if<firmata::PinStateReport>(&message))
        return pinStateReported(*pinState);
    if (const auto *digital = std::get_if<firmata::DigitalReport>(&message))
        return portReported(*digital);
    // Taken only while asked for: the pins are resolved against the reports they were asked for,
    // and one heard later must not change what they index.
    if (stage != Stage::Describing)
        return;
    SettingUp &up = settingUp();
    if (const auto *pinModes = std::get_if<firmata::CapabilityReport>(&message))
        up.capabilities = *pinModes;
    else if (const auto *analog = std::get_if<firmata::AnalogMappingReport>(&message))
        up.mapping = *analog;
    if (up.capabilities && up.mapping) {
        resolvePins();
        if (stage == Stage::Describing)
            askPinStates();
    }
}

void FirmataSession::versionReported(const firmata::VersionReport &report)
{
    // An answer to a question asked while the board was looked for, while any is unanswered;
    // unasked, the firmware has started.
    const bool answer = versionsAsked > 0;
    if (answer)
        --versionsAsked;
    if (stage == Stage::Version) {
        version = report;
        describe();
    } else if (answer) {
        return;
    } else if (stage == Stage::Running) {
        restarted();
    } else if (pinsFound) {
        // Started again while it was being set up, which it has forgotten: its lamps dark at
        // once, then set up again.
        darkenAfterRestart();
        if (++restarts > kMostRestarts)
            refuse("the board " + where() + " started again " + std::to_string(restarts)
                    + " times while it was being set up; " + remedy());
        else
            describe();
    }
}

void FirmataSession::pinStateReported(const firmata::PinStateReport &report)
{
    if (stage == Stage::Running && watching().pinStatesAsked > 0) {
        // The answer to the question whether it still answers.
        --watching().pinStatesAsked;
        watching().silentAfter = clock.now() + kSilenceLimit;
    }
    if (stage != Stage::PinStates)
        return;
    SettingUp &up = settingUp();
    for (std::size_t l = 0; l < kInputSlot; ++l)
        if (report.pin == pins[l])
            up.lampPinModes[l] = report.mode;
    if (up.lampPinModes[0] && up.lampPinModes[1])
        configure();
}

void FirmataSession::portReported(const firmata::DigitalReport &report)
{
    if (report.port >= reported.size())
        return;
    reported[report.port] = report.bits;
    reportedOnce[report.port] = true;
    if (stage == Stage::FirstStates && reportedOnce[portOf(pins[kInputSlot])]
            && reportedOnce[portOf(pins[kInputSlot + 1])])
        start();
    else if (stage == Stage::Running)
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (portOf(pins[kInputSlot + i]) == report.port)
                switchReported(i, switchState(i, report.bits));
}

void FirmataSession::describe()
{
    stage = Stage::Describing;
    during.emplace<SettingUp>().deadline = clock.now() + kReplyDeadline;
    if (send(firmata::capabilityQuery()))
        send(firmata::analogMappingQuery());
}

void FirmataSession::resolvePins()
{
    const auto &modes = settingUp().capabilities->modes;
    const auto &channels = settingUp().mapping->channels;
    std::array<std::string, 4> identities;
    for (std::size_t l = 0; l < pins.size(); ++l) {
        const FirmataPin &given = setting.pins[l];
        std::size_t digital = given.number;
        if (given.analog) {
            const auto found = std::find(channels.begin(), channels.end(), given.number);
            const auto count = std::count_if(channels.begin(), channels.end(),
                    [](std::uint8_t c) { return c != firmata::kNoAnalogChannel; });
            if (found == channels.end())
                return refuse("there is no " + given.name() + " on the board " + where()
                        + (count > 0 ? ", whose analog pins are A0 to A" + std::to_string(count - 1)
                                     : ", which has no analog pins"));
            digital = static_cast<std::size_t>(found - channels.begin());
        }
        if (digital >= modes.size())
            return refuse("there is no pin " + given.name() + " on the board " + where()
                    + ", which has pins D0 to D" + std::to_string(modes.size() - 1));
        const bool output = l < kInputSlot;
        if (!offers(modes[digital], output ? firmata::kOutput : firmata::kInput))
            return refuse("pin " + given.name() + " (for " + std::string(kLineKeys[l])
                    + ") cannot be a digital " + (output ? "output" : "input") + ": it offers "
                    + whatItOffers(modes[digital]));
        pins[l] = static_cast<std::uint8_t>(digital);
        identities[l] = FirmataPin { false, static_cast<std::uint8_t>(digital) }.name();
    }
    if (const auto twice = lineGivenTwice(identities, "pin"))
        return refuse(*twice);
    pinsFound = true;
}

void FirmataSession::askPinStates()
{
    // Which of the lamps' pins are outputs already (every pin is, once the firmware has started):
    // those are not set again, since some firmware drives a pin low as it becomes an output,
    // which would flash a lamp that lights on low. A firmware that does not say is not waited
    // for long: its pins are then set.
    stage = Stage::PinStates;
    settingUp().deadline = clock.now() + kPinStateDeadline;
    for (std::size_t l = 0; l < kInputSlot; ++l)
        if (!send(firmata::pinStateQuery(pins[l])))
            return;
}

void FirmataSession::configure()
{
    stage = Stage::FirstStates;
    settingUp().deadline = clock.now() + kReplyDeadline;
    std::vector<std::vector<std::uint8_t>> messages = switchesAsInputs();
    // The lamps dark: low, or high where they light on low.
    for (std::size_t l = 0; l < kInputSlot; ++l)
        setBit(pins[l], setting.outActiveLow);
    std::set<std::uint8_t> written;
    for (const std::uint8_t pin : pins)
        written.insert(portOf(pin));
    // The dark level is written before the pins become outputs and again once they are: a pin
    // that is already an output (as every pin is after the firmware starts) goes dark at once,
    // and one that is not holds the level its mode allows until it becomes one.
    for (const std::uint8_t p : written)
        messages.push_back(firmata::digitalMessage(p, shadow[p]));
    for (std::size_t l = 0; l < kInputSlot; ++l)
        if (settingUp().lampPinModes[l] != firmata::kOutput)
            messages.push_back(firmata::setPinMode(pins[l], firmata::kOutput));
    for (const std::uint8_t p : written)
        messages.push_back(firmata::digitalMessage(p, shadow[p]));
    // Switch changes reported within a millisecond or two, whichever firmware reads them.
    messages.push_back(firmata::samplingInterval(kSamplingIntervalMs));
    // The switches' ports are read from the answers to these requests: a board that kept a
    // previous host's reporting may have sent reports of its own before the pins were set.
    std::set<std::uint8_t> watched;
    for (std::size_t l = kInputSlot; l < pins.size(); ++l)
        watched.insert(portOf(pins[l]));
    for (const std::uint8_t p : watched) {
        reportedOnce[p] = false;
        messages.push_back(firmata::reportDigital(p, true));
    }
    for (const auto &message : messages)
        if (!send(message))
            return;
}

std::vector<std::vector<std::uint8_t>> FirmataSession::switchesAsInputs()
{
    const auto &modes = settingUp().capabilities->modes;
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t l = kInputSlot; l < pins.size(); ++l) {
        const std::uint8_t pin = pins[l];
        const bool pullUpMode =
                setting.bias == Bias::PullUp && offers(modes[pin], firmata::kPullUp);
        messages.push_back(
                firmata::setPinMode(pin, pullUpMode ? firmata::kPullUp : firmata::kInput));
        // Every later write to this port keeps the pull-up on; on Firmata 2.4 this turns it on.
        if (setting.bias == Bias::PullUp)
            setBit(pin, true);
    }
    return messages;
}

void FirmataSession::start()
{
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = levels[i] = switchState(i, reported[portOf(pins[kInputSlot + i])]);
    stage = Stage::Running;
    // Nothing tells the host that a board on the network has lost its power or its WiFi, or that
    // the firmware hangs behind a USB bridge that keeps its port open: writes go on succeeding. A
    // question every Firmata answers finds out.
    during = Watching { clock.now() + kLivenessPeriod, clock.now() + kSilenceLimit };
    // A question asked while the board was looked for is answered within milliseconds: a version
    // report from now on is the firmware starting again, never a late answer.
    versionsAsked = 0;
}

void FirmataSession::darkenAfterRestart()
{
    // The firmware makes every digital pin an output driven low as it starts: a lamp that lights
    // on low is lit. Each lamp's port is written with the lamps' bits dark and every other bit
    // low, as the firmware has just left them, for a 1 written to a switch's pin, which is now an
    // output, would drive it against a closed switch.
    for (std::size_t l = 0; l < kInputSlot; ++l)
        link.write(firmata::setPinMode(pins[l], firmata::kOutput));
    for (const auto &message : lampPortsDark({}))
        link.write(message);
}

std::vector<std::vector<std::uint8_t>> FirmataSession::lampPortsDark(
        std::array<std::uint8_t, 16> ports) const
{
    std::set<std::uint8_t> lampPorts;
    for (std::size_t l = 0; l < kInputSlot; ++l) {
        std::uint8_t &bits = ports[portOf(pins[l])];
        bits = static_cast<std::uint8_t>(
                setting.outActiveLow ? bits | bitOf(pins[l]) : bits & ~bitOf(pins[l]));
        lampPorts.insert(portOf(pins[l]));
    }
    std::vector<std::vector<std::uint8_t>> messages;
    messages.reserve(lampPorts.size());
    for (const std::uint8_t p : lampPorts)
        messages.push_back(firmata::digitalMessage(p, ports[p]));
    return messages;
}

void FirmataSession::restarted()
{
    darkenAfterRestart();
    lose("it restarted: its firmware started again, most likely because its power dipped as a "
         "lamp or a relay switched on the same supply (both lamps were written dark on it as it "
         "came back). Give the lamps and relays a supply of their own, and put a flyback diode "
         "across each relay coil",
            Loss::LinkUp);
}

void FirmataSession::tick()
{
    switch (stage) {
    case Stage::Version:
        return tickLooking();
    case Stage::Describing:
        if (due(settingUp().deadline))
            refuse("the firmware " + where() + " (Firmata " + std::to_string(version->major) + "."
                    + std::to_string(version->minor) + ") did not report what its pins can do; "
                    + remedy());
        return;
    case Stage::PinStates:
        if (due(settingUp().deadline))
            configure();
        return;
    case Stage::FirstStates:
        if (due(settingUp().deadline))
            refuse("the board " + where() + " did not report its switches' pins");
        return;
    case Stage::Running:
        return tickRunning();
    case Stage::Closed:
    case Stage::Ended:
        return;
    }
}

void FirmataSession::tickLooking()
{
    Looking &look = looking();
    if (due(look.versionDeadline))
        return refuse("no Firmata answered " + where() + " within "
                + std::to_string(kVersionDeadline.count() / 1000) + " s: " + heardText() + "; "
                + remedy());
    if (due(look.quietAt)) {
        look.quietAt.reset();
        if (speeds.size() > 1 && parser.strayBytes() >= kGarbled)
            askAtOtherSpeed();
    }
    if (due(look.askAt)) {
        // Another question every half second. One that got nothing at all at one speed is asked
        // at the other next: the board did not reset, or is still starting.
        look.askAt = clock.now() + kAskAgain;
        if (speeds.size() > 1 && look.askedHere && parser.bytesSeen() == look.heardBeforeAsking)
            askAtOtherSpeed();
        else
            askVersion();
    }
}

void FirmataSession::tickRunning()
{
    Watching &watch = watching();
    for (std::size_t i = 0; i < watch.settleAt.size(); ++i) {
        if (due(watch.settleAt[i])) {
            watch.settleAt[i].reset();
            settled(i);
        }
    }
    if (due(watch.silentAfter))
        return lose("it stopped answering (no answer for " + std::to_string(kSilenceLimit.count())
                        + " ms: its power, its " + (setting.onNetwork() ? "network" : "USB link")
                        + " or its firmware gone). Its lamps may still be lit: a board that does "
                          "not answer cannot be told to darken them",
                Loss::LinkDown);
    if (due(watch.nextQuestion)) {
        // A lamp's pin's state, which every Firmata answers and none sends unasked, so that a
        // version report is always the firmware starting again. Not through send(): a question
        // that cannot be written is no error of its own; the silence that follows says what
        // happened.
        watch.nextQuestion = clock.now() + kLivenessPeriod;
        link.write(firmata::pinStateQuery(pins[0]));
        ++watch.pinStatesAsked;
    }
}

std::optional<TimePoint> FirmataSession::nextDeadline() const
{
    switch (stage) {
    case Stage::Version: {
        const auto &look = std::get<Looking>(during);
        return earliest({ look.versionDeadline, look.quietAt, look.askAt });
    }
    case Stage::Describing:
    case Stage::PinStates:
    case Stage::FirstStates:
        return std::get<SettingUp>(during).deadline;
    case Stage::Running: {
        const auto &watch = std::get<Watching>(during);
        return earliest(
                { watch.settleAt[0], watch.settleAt[1], watch.nextQuestion, watch.silentAfter });
    }
    case Stage::Closed:
    case Stage::Ended:
        break;
    }
    return std::nullopt;
}

void FirmataSession::linkFailed(const std::string &cause)
{
    lose(cause, Loss::LinkDown);
}

bool FirmataSession::send(const std::vector<std::uint8_t> &bytes)
{
    if (stage == Stage::Ended)
        return false;
    if (link.write(bytes))
        return true;
    lose("writing to it failed (" + link.failure() + ")", Loss::LinkDown);
    return false;
}

void FirmataSession::refuse(const std::string &why)
{
    stage = Stage::Ended;
    outcome = State::Refused;
    refused = why;
}

void FirmataSession::lose(const std::string &cause, Loss how)
{
    if (stage == Stage::Ended)
        return;
    stage = Stage::Ended;
    outcome = State::Gone;
    if (events.lost)
        events.lost(cause, how);
}

void FirmataSession::setOutput(std::size_t output, bool lit)
{
    const std::uint8_t pin = pins[output];
    setBit(pin, lit != setting.outActiveLow);
    send(firmata::digitalMessage(portOf(pin), shadow[portOf(pin)]));
}

std::vector<std::uint8_t> FirmataSession::darkBytes() const
{
    if (stage != Stage::Running)
        return {};
    std::vector<std::uint8_t> bytes;
    for (const auto &message : lampPortsDark(shadow))
        bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

void FirmataSession::switchReported(std::size_t input, Boolean state)
{
    if (state == levels[input])
        return;
    levels[input] = state;
    // A change counts once it has held for the debounce time: each change starts it again.
    if (setting.debounceMs > 0)
        watching().settleAt[input] = clock.now() + std::chrono::milliseconds(setting.debounceMs);
    else
        settled(input);
}

void FirmataSession::settled(std::size_t input)
{
    const Boolean state = levels[input];
    if (state == inputs[input])
        return;
    inputs[input] = state;
    if (events.switchChanged)
        events.switchChanged(static_cast<std::int16_t>(input), state);
}

void FirmataSession::setBit(std::uint8_t pin, bool high)
{
    std::uint8_t &bits = shadow[portOf(pin)];
    bits = static_cast<std::uint8_t>(high ? bits | bitOf(pin) : bits & ~bitOf(pin));
}

bool FirmataSession::lit(std::uint8_t output) const
{
    return ((shadow[portOf(output)] & bitOf(output)) != 0) != setting.outActiveLow;
}

Boolean FirmataSession::switchState(std::size_t input, std::uint16_t portBits) const
{
    const bool high = (portBits & bitOf(pins[kInputSlot + input])) != 0;
    return high != setting.activeLow ? kTrue : kFalse;
}

std::string FirmataSession::heardText() const
{
    // One speed, or none on the network: what it gave.
    if (speeds.size() <= 1)
        return seenText(parser.bytesSeen(), parser.strayBytes(), parser.strayStart());
    std::string text;
    const auto add = [&](std::int32_t baud, const std::string &what) {
        text += text.empty() ? "at " : ", at ";
        text += std::to_string(baud);
        text += " baud ";
        text += what;
    };
    // A speed tried twice says what it gave the first time it gave anything.
    for (const std::int32_t baud : speeds) {
        std::string first;
        for (const Heard &h : heardAt)
            if (h.baud == baud && first.empty() && h.bytes > 0)
                first = seenText(h.bytes, h.stray, h.strayStart);
        if (speeds[speed] == baud && first.empty())
            first = seenText(parser.bytesSeen(), parser.strayBytes(), parser.strayStart());
        const bool tried = speeds[speed] == baud
                || std::any_of(heardAt.begin(), heardAt.end(),
                        [baud](const Heard &h) { return h.baud == baud; });
        if (tried)
            add(baud, first.empty() ? "heard nothing" : first);
    }
    return text;
}

} // namespace meridan
