/*
 * Reads a Firmata board setting from text. The first comma-separated word names either a serial
 * port or, after the network prefix, a TCP address. The rest gives the pins of the four lines and
 * the options. Each reader fills the setting and returns a message on the first thing wrong, or
 * nothing, and `parseFirmataSetting` passes that message on or returns the finished setting.
 * `where` turns a setting back into the address text used in messages.
 */
#include "board/firmata/firmata_setting.h"

#include <algorithm>
#include <optional>

namespace meridan {

namespace {

    // The speeds a Firmata sketch is built with (Firmata.begin), as serial ports take them.
    constexpr std::array<std::uint32_t, 9> kBaudRates = { 1200, 2400, 4800, 9600, 19200, 38400,
        57600, 115200, 230400 };

    // Firmata numbers pins with one 7-bit byte.
    constexpr std::uint32_t kHighestPin = 127;

    // A bare port name: at least one character, only letters, digits, '_', '-' and '.', and not
    // the directory names "." or "..".
    bool isPortName(std::string_view name)
    {
        return !name.empty()
                && std::all_of(name.begin(), name.end(),
                        [](char c) {
                            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                                    || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
                        })
                && name != "." && name != "..";
    }

    // "13" and "D13" give digital pin 13, and "A0" gives analog pin 0 with `analog` set. The
    // number after any one-letter prefix must be a whole number of at most 127, so "D128" is
    // refused.
    std::optional<FirmataPin> pinNamed(std::string_view word)
    {
        FirmataPin pin;
        if (word.starts_with('D')) {
            word.remove_prefix(1);
        } else if (word.starts_with('A')) {
            pin.analog = true;
            word.remove_prefix(1);
        }
        const auto number = wholeNumber(word);
        if (!number || *number > kHighestPin)
            return std::nullopt;
        pin.number = static_cast<std::uint8_t>(*number);
        return pin;
    }

    bool isHostName(std::string_view name)
    {
        return !name.empty() && name.size() <= 253
                && std::all_of(name.begin(), name.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                               || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
                   });
    }
    // Checks characters only: hex digits, colons and dots (dots for an IPv4 tail), with at least
    // one colon.
    bool isIpv6Address(std::string_view address)
    {
        return address.find(':') != std::string_view::npos
                && std::all_of(address.begin(), address.end(), [](char c) {
                       return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                               || (c >= '0' && c <= '9') || c == ':' || c == '.';
                   });
    }

    const std::string kAddressForm = " (tcp://HOST:PORT, e.g. tcp://192.168.1.50:3030 or "
                                     "tcp://[fe80::1%wlan0]:3030)";

    // "[IPV6]" or "[IPV6]:PORT", a link-local address with its interface after %: its host and
    // port. What is wrong if it is malformed.
    std::optional<std::string> splitBracketed(
            std::string_view address, std::string_view &host, std::optional<std::string_view> &port)
    {
        // The caller has already seen the opening '[', so the host is everything between it and
        // the first ']'.
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos)
            return "the address " + quoted(address) + " opens a bracket it does not close"
                    + kAddressForm;
        // Worked example: "[fe80::1%wlan0]:3030" gives host "fe80::1%wlan0", `after` ":3030" and
        // port "3030".
        host = address.substr(1, close - 1);
        const std::string_view after = address.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return "the address " + quoted(address) + " has " + quoted(after)
                    + " after its IPv6 address" + kAddressForm;
        if (!after.empty())
            port = after.substr(1);
        // The interface's name: letters, digits, and the separators interface names use.
        const std::size_t percent = host.find('%');
        const bool zoneGiven = percent != std::string_view::npos;
        // With no '%', `substr(0, npos)` is the whole host. Otherwise the address part and the
        // zone are checked apart, the zone by the host-name character rules.
        if (!isIpv6Address(host.substr(0, percent))
                || (zoneGiven && !isHostName(host.substr(percent + 1))))
            return "the address " + quoted(address) + " has no IPv6 address in its brackets"
                    + kAddressForm;
        return std::nullopt;
    }

    // "HOST" or "HOST:PORT", HOST a name or an IPv4 address: its host and port. What is wrong if
    // it is malformed.
    std::optional<std::string> splitPlain(
            std::string_view address, std::string_view &host, std::optional<std::string_view> &port)
    {
        // Only the first colon splits. So "fe80::1:3030" gives host "fe80" and port ":1:3030",
        // whose colon sends the reader to the bracket form.
        const std::size_t colon = address.find(':');
        host = address.substr(0, colon);
        if (colon != std::string_view::npos)
            port = address.substr(colon + 1);
        if (port && port->find(':') != std::string_view::npos)
            return "the address " + quoted(address)
                    + " has more than one colon: an IPv6 address goes in brackets" + kAddressForm;
        if (!isHostName(host))
            return "the address " + quoted(address) + " names no host" + kAddressForm;
        return std::nullopt;
    }

    // "HOST:PORT" after "tcp://", HOST a name, an IPv4 address or an IPv6 one in brackets; the
    // port StandardFirmataWiFi listens on where none is given. What is wrong if it is malformed.
    std::optional<std::string> readAddress(std::string_view address, FirmataSetting &setting)
    {
        std::string_view host;
        std::optional<std::string_view> port;
        if (auto wrong = address.starts_with('[') ? splitBracketed(address, host, port)
                                                  : splitPlain(address, host, port))
            return wrong;
        setting.host = std::string(host);
        // The default port is set first, so it stays whenever the address names none.
        setting.tcpPort = kFirmataTcpPort;
        if (port) {
            const auto number = wholeNumber(*port);
            // Port 0 and ports above 65535 are refused, as is a port that is not a whole number.
            if (!number || *number < 1 || *number > 65535)
                return "the TCP port of " + quoted(address) + " is a number from 1 to 65535, not "
                        + quoted(*port) + kAddressForm;
            setting.tcpPort = static_cast<std::uint16_t>(*number);
        }
        return std::nullopt;
    }

    // The first word: a serial port or a board on the network. What is wrong, if anything.
    std::optional<std::string> readPort(std::string_view port, FirmataSetting &setting)
    {
        // The prefix is stripped and the rest is read as an address. The port fields of the
        // setting are then left untouched.
        if (port.starts_with(FirmataSetting::kNetworkPrefix))
            return readAddress(port.substr(FirmataSetting::kNetworkPrefix.size()), setting);
        auto path = devicePath(port, isPortName);
        if (!path)
            return "the serial port " + quoted(port)
                    + " is neither a port name like ttyACM0, nor an absolute path like "
                      "/dev/ttyACM0, nor a board on the network like tcp://192.168.1.50:3030";
        setting.port = std::move(*path);
        return std::nullopt;
    }

    std::optional<std::string> readBias(std::string_view word, FirmataSetting &setting)
    {
        const auto bias = biasNamed(word);
        // An empty optional never equals `Bias::PullDown`, so an unknown word falls through to the
        // next check. Only pull-down gets its own advice.
        if (bias == Bias::PullDown)
            return std::string("bias=pull-down: an Arduino's pins have no pull-down resistor; "
                               "wire one from the pin to ground and give bias=none");
        if (!bias)
            return "bias is pull-up or none, not " + quoted(word);
        setting.bias = *bias;
        return std::nullopt;
    }

    std::optional<std::string> readBaud(std::string_view word, FirmataSetting &setting)
    {
        const auto baud = wholeNumber(word);
        // For example, "56000" is refused with the list of every rate in `kBaudRates`.
        if (!baud || std::find(kBaudRates.begin(), kBaudRates.end(), *baud) == kBaudRates.end()) {
            std::vector<std::string> rates;
            rates.reserve(kBaudRates.size());
            for (const std::uint32_t rate : kBaudRates)
                rates.push_back(std::to_string(rate));
            return "baud is a standard serial speed (" + listed(rates) + "), not " + quoted(word);
        }
        // This check works because `parseFirmataSetting` reads the port before the options, so
        // `onNetwork` already knows whether there is a host.
        if (setting.onNetwork())
            return "baud=" + std::string(word)
                    + " is for a serial port; a board on the network has no speed to set";
        setting.baud = static_cast<std::int32_t>(*baud);
        return std::nullopt;
    }

    // bias=, active-low, out-active-low, baud= and debounce=. What is wrong, if anything.
    std::optional<std::string> readOptions(const LineWords &words, FirmataSetting &setting)
    {
        if (words.bias)
            if (auto wrong = readBias(*words.bias, setting))
                return wrong;
        // The two active-low flags are copied as given, with no check.
        setting.activeLow = words.activeLow;
        setting.outActiveLow = words.outActiveLow;
        if (words.baud)
            if (auto wrong = readBaud(*words.baud, setting))
                return wrong;
        // Debounce is read last, and its result is this function's result.
        return readDebounce(words.debounce, setting.debounceMs);
    }

} // namespace

std::string FirmataSetting::where() const
{
    // For example, an IPv6 host "fe80::1" with port 3030 comes out as the network prefix followed
    // by "[fe80::1]:3030".
    if (!onNetwork())
        return port;
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(kNetworkPrefix) + (v6 ? "[" + host + "]" : host) + ":"
            + std::to_string(tcpPort);
}

std::variant<FirmataSetting, std::string> parseFirmataSetting(std::string_view text)
{
    FirmataSetting setting;
    // The port word runs up to the first comma, or is the whole text when there is none. A '=' in
    // it means the text opens with an option and names no port.
    const std::string_view port = text.substr(0, text.find(','));
    if (port.empty() || port.find('=') != std::string_view::npos)
        return std::string("MERIDAN_BOARD names no serial port after \"firmata:\"");
    // The port is read before the words are split, so its errors come first.
    if (auto wrong = readPort(port, setting))
        return std::move(*wrong);
    auto split = splitLineSetting(text, "Firmata", true, true);
    if (auto *wrong = std::get_if<std::string>(&split))
        return std::move(*wrong);
    const LineWords &words = std::get<LineWords>(split);
    std::array<std::string, 4> identities;
    // Each line key's word must name a pin. Its name is kept so that two lines on the same pin can
    // be found.
    for (std::size_t l = 0; l < kLineKeys.size(); ++l) {
        const auto pin = pinNamed(words.lines[l]);
        if (!pin)
            return "the pin of " + std::string(kLineKeys[l])
                    + " is a pin as the board prints it (13, D13, A0), not "
                    + quoted(words.lines[l]);
        setting.pins[l] = *pin;
        identities[l] = pin->name();
    }
    // Options are read after the pins, so a pin's error is reported before an option's.
    if (auto wrong = readOptions(words, setting))
        return std::move(*wrong);
    // The duplicate check comes last, after every word has been read and found well formed.
    if (auto twice = lineGivenTwice(identities, "pin"))
        return std::move(*twice);
    return setting;
}

} // namespace meridan
