/*
 * Reads a hardware board's setting into words and checks its shape, with helpers each board uses
 * to read those words in its own terms. splitLineSetting cuts the text at commas and takes the
 * first part as the device unless it holds '='. It hands every other part to a WordReader, which
 * files each value into a LineWords and refuses a key seen twice; missing then names the first
 * line not given. LineWords only views the text, so the text must outlive it.
 */
#include "board/line_setting.h"

#include <charconv>
#include <utility>
#include <vector>

namespace meridan {

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// For {"a","b","c"}, "a" comes first, then ", b" because 2 is not the size, then " and c" as the
// last; an empty list gives an empty string.
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::optional<std::uint32_t> wholeNumber(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits pass: "12ms" stops early, "-1" and "+1" do not parse into an unsigned type, and
    // a value past 32 bits reports an error; empty text is refused by itself.
    if (text.empty() || error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> devicePath(std::string_view word, bool (*isName)(std::string_view))
{
    if (isName(word))
        return "/dev/" + std::string(word);
    // An absolute path may not climb: "/dev/../etc" and "/dev/.." are refused, while
    // "/dev/ttyACM0" is kept as written.
    if (word.starts_with('/') && word.find("/../") == std::string_view::npos
            && !word.ends_with("/.."))
        return std::string(word);
    return std::nullopt;
}

std::optional<Bias> biasNamed(std::string_view word)
{
    if (word == "pull-up")
        return Bias::PullUp;
    if (word == "pull-down")
        return Bias::PullDown;
    // none turns bias off as Bias::Disabled; Bias::AsIs is never returned here.
    if (word == "none")
        return Bias::Disabled;
    return std::nullopt;
}

std::optional<std::string> readDebounce(std::optional<std::string_view> word, std::uint32_t &ms)
{
    // No word leaves ms as it was, and so does a wrong one such as "1001" or "fast", which only
    // returns the message.
    if (!word)
        return std::nullopt;
    const auto number = wholeNumber(*word);
    if (!number || *number > kLongestDebounceMs)
        return "debounce is a whole number of milliseconds from 0 to "
                + std::to_string(kLongestDebounceMs) + ", not " + quoted(*word);
    ms = *number;
    return std::nullopt;
}

namespace {

    std::vector<std::string_view> commaParts(std::string_view text)
    {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;) {
            const std::size_t comma = text.find(',', start);
            // Every comma yields a part, so "a,,b" gives "a", "" and "b", and empty text gives one
            // empty part; at npos the length wraps, but substr stops at the end.
            parts.push_back(text.substr(start, comma - start));
            if (comma == std::string_view::npos)
                return parts;
            start = comma + 1;
        }
    }

    // Takes a setting's words one at a time, each line and each option at most once.
    class WordReader
    {
    public:
        WordReader(std::string_view board, bool debounce, bool baud)
            : boardName(board),
              option("the " + std::string(board) + " option "),
              takesDebounce(debounce),
              takesBaud(baud)
        {
        }

        // What is wrong with `part`, if anything.
        std::optional<std::string> take(std::string_view part)
        {
            const std::size_t equals = part.find('=');
            const std::string_view key = part.substr(0, equals);
            // A part with no '=' has the whole part as its key and an empty value.
            const std::string_view value = equals == std::string_view::npos
                    ? std::string_view {}
                    : part.substr(equals + 1);
            for (std::size_t l = 0; l < kLineKeys.size(); ++l)
                if (key == kLineKeys[l]) {
                    // l is the same slot in words.lines and in given, in kLineKeys order.
                    words.lines[l] = value;
                    return once(given[l], key);
                }
            if (key == "bias") {
                words.bias = value;
                return once(biasGiven, key);
            }
            // Flags match the whole part, so "active-low=1" is not an option; both spellings share
            // one seen flag, so giving both counts as a repeat.
            if (part == "active-low" || part == "in-active-low") {
                words.activeLow = true;
                if (once(polarityGiven, key))
                    return "the inputs' polarity (active-low, or in-active-low) is given twice";
                return std::nullopt;
            }
            if (part == "out-active-low") {
                words.outActiveLow = true;
                return once(outPolarityGiven, key);
            }
            // On a board that takes no debounce or baud, these keys fall through to "not an
            // option".
            if (key == "debounce" && takesDebounce) {
                words.debounce = value;
                return once(debounceGiven, key);
            }
            if (key == "baud" && takesBaud) {
                words.baud = value;
                return once(baudGiven, key);
            }
            return quoted(part) + " is not a " + std::string(boardName) + " option";
        }

        // The first line not given, as what is wrong.
        std::optional<std::string> missing() const
        {
            // Lines are checked in kLineKeys order, so with in0 and in1 both missing, in0 is
            // named.
            for (std::size_t l = 0; l < kLineKeys.size(); ++l)
                if (!given[l])
                    return "the " + std::string(boardName)
                            + " board needs out0, out1, in0 and "
                              "in1, and "
                            + std::string(kLineKeys[l]) + " is missing";
            return std::nullopt;
        }

        LineWords words;

    private:
        // Marks `key` seen; what is wrong if it was seen before.
        std::optional<std::string> once(bool &seen, std::string_view key) const
        {
            // std::exchange sets seen and returns its old value, so only a second sighting
            // reports.
            if (std::exchange(seen, true))
                return option + quoted(key) + " is given twice";
            return std::nullopt;
        }

        std::string_view boardName;
        std::string option;
        bool takesDebounce;
        bool takesBaud;
        std::array<bool, 4> given {};
        bool biasGiven = false, polarityGiven = false, outPolarityGiven = false,
             debounceGiven = false, baudGiven = false;
    };

} // namespace

std::variant<LineWords, std::string> splitLineSetting(
        std::string_view text, std::string_view board, bool debounce, bool baud)
{
    const std::vector<std::string_view> parts = commaParts(text);
    WordReader reader(board, debounce, baud);
    // Where the first word is a key=value pair, the setting names no device (a board that finds
    // its device by itself).
    const bool deviceGiven = parts.front().find('=') == std::string_view::npos;
    // Empty text gives one empty part without '=', so the device is empty and missing then names
    // out0.
    if (deviceGiven)
        reader.words.device = parts.front();
    for (std::size_t i = deviceGiven ? 1 : 0; i < parts.size(); ++i) {
        // Parts count from 1 including the device, so "chip,,out0=1" reports part 2.
        if (parts[i].empty())
            return "MERIDAN_BOARD has an empty part between commas (part " + std::to_string(i + 1)
                    + ")";
        if (auto wrong = reader.take(parts[i]))
            return std::move(*wrong);
    }
    if (auto wrong = reader.missing())
        return std::move(*wrong);
    return reader.words;
}

std::optional<std::string> lineGivenTwice(
        const std::array<std::string, 4> &identities, std::string_view noun)
{
    // Pairs are tried with a before b, so {"5","6","5","6"} reports 5 for out0 and in0 before 6;
    // an empty identity matches none.
    for (std::size_t a = 0; a < identities.size(); ++a)
        for (std::size_t b = a + 1; b < identities.size(); ++b)
            if (!identities[a].empty() && identities[a] == identities[b])
                return std::string(noun) + " " + identities[a] + " is given for both "
                        + std::string(kLineKeys[a]) + " and " + std::string(kLineKeys[b]);
    return std::nullopt;
}

} // namespace meridan
