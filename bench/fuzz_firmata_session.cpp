// libFuzzer target for the Firmata session: a board on the network can send anything, in any
// pieces, at any moments. Whatever it sends while the board opens and while it runs, the session
// must not crash or read out of bounds, must keep its memory and its writes bounded, and once every
// deadline has passed must have ended as a refusal or a loss told once, never still opening nor
// running on a board that has stopped answering.
//
// The first byte chooses the setting (pull-ups, out-active-low, a board on the network, debounce,
// an analog pin); the rest is pieces, each a head byte and up to 63 bytes from the board. The
// head's bit 6 lets 50 ms pass after the piece (1 ms otherwise), and bit 7, on a running board,
// writes an output.

#include "board/firmata/firmata_session.h"
#include "tests/virtual_clock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace meridan;

namespace {

class CountingLink : public FirmataLink
{
public:
    bool write(const std::vector<std::uint8_t> &bytes) override
    {
        written += bytes.size();
        return true;
    }
    std::string failure() const override { return "no failure"; }
    void setSpeed(std::int32_t) override {}

    std::size_t written = 0;
};

FirmataSetting settingFrom(std::uint8_t options)
{
    FirmataSetting setting;
    if (options & 0x04) {
        setting.host = "192.0.2.7";
        setting.tcpPort = 3030;
    } else {
        setting.port = "/dev/ttyACM0";
    }
    setting.pins = { FirmataPin { false, 13 }, FirmataPin { false, 12 }, FirmataPin { false, 2 },
        FirmataPin { (options & 0x10) != 0, 3 } };
    if (options & 0x01)
        setting.bias = Bias::PullUp;
    setting.outActiveLow = (options & 0x02) != 0;
    setting.debounceMs = (options & 0x08) ? 20 : 0;
    return setting;
}

// Lets `span` of virtual time pass, the session's moments kept as the event loop keeps them.
void pass(testing::VirtualClock &clock, FirmataSession &session, Duration span)
{
    const TimePoint end = clock.now() + span;
    for (auto next = session.nextDeadline(); next && *next <= end; next = session.nextDeadline()) {
        clock.stall(std::max(Duration(0), *next - clock.now()));
        session.tick();
    }
    clock.stall(std::max(Duration(0), end - clock.now()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    testing::VirtualClock clock;
    CountingLink link;
    int losses = 0;
    FirmataSession session(settingFrom(data[0]), link, clock,
            { [](std::int16_t, Boolean) {},
                    [&losses](const std::string &, FirmataSession::Loss) { ++losses; } });
    session.open();
    Duration elapsed {};
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t head = data[at++];
        if (head & 0x80) {
            if (session.state() == FirmataSession::State::Running)
                session.setOutput(head & 1, (head & 2) != 0);
        } else {
            const std::size_t count = std::min<std::size_t>(head & 0x3F, size - at);
            session.heard(data + at, count);
            at += count;
        }
        const Duration step = (head & 0x40) ? Duration(std::chrono::milliseconds(50))
                                            : Duration(std::chrono::milliseconds(1));
        pass(clock, session, step);
        elapsed += step;
    }
    // Its writes bounded by what it heard and the time that passed: questions twice a second,
    // set-ups bounded in number.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (link.written > 4096 + 64 * size + 16 * static_cast<std::size_t>(seconds))
        std::abort();
    // Then the board says nothing more: every deadline passes.
    pass(clock, session, std::chrono::seconds(30));
    switch (session.state()) {
    case FirmataSession::State::Opening:
    case FirmataSession::State::Running:
        std::abort(); // stuck, or running on a board that stopped answering
    case FirmataSession::State::Refused:
        if (session.refusal().empty() || losses != 0)
            std::abort();
        break;
    case FirmataSession::State::Gone:
        if (losses != 1)
            std::abort();
        break;
    }
    if (!session.darkBytes().empty())
        std::abort(); // nothing is written to a board that has ended
    return 0;
}
