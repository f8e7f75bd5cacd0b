#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meridan {

// What darkens both lamps of an open board without the panel: system calls on the board's own
// descriptors, made in order by the guardian once the panel has gone without darkening them itself
// (guardian.h). A board that has nothing real to darken gives an empty plan.
struct DarkeningStep
{
    enum class Kind : std::uint8_t {
        Write, // write(2) `bytes`
        Control, // ioctl(2) `request`, its argument `bytes`
        DrainTerminal, // until the terminal has sent what it was given (TIOCOUTQ is 0)
        DrainSocket, // until the far end has acknowledged what it was sent (SIOCOUTQ is 0)
    };
    Kind kind = Kind::Write;
    int descriptor = -1;
    unsigned long request = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const DarkeningStep &) const = default;
};

struct DarkeningPlan
{
    // What is darkened, for the line the guardian writes: "the Firmata board on /dev/ttyACM0".
    std::string board;
    std::vector<DarkeningStep> steps;

    bool empty() const { return steps.empty(); }
    bool operator==(const DarkeningPlan &) const = default;
};

} // namespace meridan
