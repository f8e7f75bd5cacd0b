#pragma once

#include <cstdint>
#include <string>

namespace meridan {

// A byte as two upper-case hexadecimal digits, e.g. "1B", for the text a person reads.
inline std::string hexByte(std::uint8_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return { kDigits[value >> 4], kDigits[value & 0x0F] };
}

} // namespace meridan
