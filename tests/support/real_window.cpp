/*
 * Reads lamp boxes off a screen and turns what is seen into bounds on time. green grabs one
 * picture spanning all the points and tells, for each, whether it is bright green. watch takes
 * such pictures over and over and records each point's rises and falls as Edges, bracketed by the
 * picture before a change and the picture that showed it. between, periodsAndLitTimes, medianMiss
 * and leastApart turn those edges into ranges of milliseconds and compare them with an expected
 * value.
 */
#include "tests/support/real_window.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace meridan::e2e {

Sample green(Screen &screen, const Window &window, const std::vector<std::pair<int, int>> &points)
{
    // The box bounding the points, so that one grab covers them all; e.g. (81,67) and (291,67)
    // give left 81, top 67, width 211, height 1.
    int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
    for (auto [x, y] : points) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
    }
    const Pixels pixels = screen.grab(window, { left, top, right - left + 1, bottom - top + 1 });
    // A failed grab dates the sample now and reads every point as not green.
    Sample result { pixels.rgb.empty() ? Clock::now() : pixels.shown, {} };
    for (auto [x, y] : points) {
        if (pixels.rgb.empty()) {
            result.green.push_back(false);
            continue;
        }
        const std::uint32_t pixel = pixels.at(x - left, y - top);
        const std::uint32_t red = pixel >> 16 & 0xFF, greenPart = pixel >> 8 & 0xFF,
                            blue = pixel & 0xFF;
        // Green means a green channel above 200 with red and blue both under 60: 0x00FF00 counts,
        // 0x80FF80 does not.
        result.green.push_back(greenPart > 200 && red < 60 && blue < 60);
    }
    return result;
}

Trace watch(Screen &screen, const Window &window, const std::vector<std::pair<int, int>> &points,
        std::chrono::milliseconds duration)
{
    Trace trace;
    trace.rises.resize(points.size());
    trace.falls.resize(points.size());
    std::vector<bool> last(points.size(), false);
    const auto start = Clock::now();
    double before = 0; // when the last picture was shown
    bool split = false; // its points disagreed
    for (;;) {
        const auto watched = Clock::now() - start;
        // At `duration` the watch stops if the last picture's points agreed; otherwise it runs on,
        // but never past duration plus kAgreeWithin.
        if (watched >= duration + kAgreeWithin || (watched >= duration && !split))
            break;
        const auto [shown, now] = green(screen, window, points);
        const double ms = std::chrono::duration<double, std::milli>(shown - start).count();
        // A point that differs from the previous picture changed between `before` and this
        // picture; `last` starts all false, so a point green in the first picture gives a rise
        // after 0.
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (now[i] != last[i])
                (now[i] ? trace.rises : trace.falls)[i].push_back({ before, ms });
        }
        ++trace.samples;
        // Any two neighbouring points that differ make the picture split.
        split = std::adjacent_find(now.begin(), now.end(), std::not_equal_to<>()) != now.end();
        if (split)
            ++trace.disagreements;
        last = now;
        before = ms;
        std::this_thread::sleep_for(1ms);
    }
    return trace;
}

std::ostream &operator<<(std::ostream &out, const Trace &trace)
{
    for (std::size_t point = 0; point < trace.rises.size(); ++point) {
        out << "\n  point " << point << ":";
        for (const auto &[edges, name] : { std::pair { &trace.rises[point], " rises" },
                     { &trace.falls[point], "; falls" } }) {
            out << name;
            for (const Edge &edge : *edges)
                out << " " << static_cast<long>(edge.after) << ".." << static_cast<long>(edge.by);
        }
    }
    return out << "\n  " << trace.samples << " pictures, " << trace.disagreements
               << " with the points apart";
}

Span between(const Edge &from, const Edge &to)
{
    // least is the later edge's earliest minus the earlier edge's latest, most the reverse; from
    // {100,110} to {600,605} gives {490,505}.
    return { to.after - from.by, to.by - from.after };
}

std::pair<std::vector<Span>, std::vector<Span>> periodsAndLitTimes(
        const std::vector<Edge> &rises, const std::vector<Edge> &falls)
{
    std::vector<Span> periods, litTimes;
    // Each pair of rises, over the periods between them; rises at {0,10} and {1000,1010} two apart
    // give {495,505}.
    for (std::size_t i = 0; i < rises.size(); ++i)
        for (std::size_t j = i + 1; j < rises.size(); ++j) {
            const Span span = between(rises[i], rises[j]);
            const auto count = static_cast<double>(j - i);
            periods.push_back({ span.least / count, span.most / count });
        }
    for (const Edge &rise : rises) {
        // The first fall seen after the rise; a rise with no later fall gives no lit time.
        const auto fall = std::find_if(falls.begin(), falls.end(),
                [&rise](const Edge &edge) { return edge.by > rise.by; });
        if (fall != falls.end())
            litTimes.push_back(between(rise, *fall));
    }
    return { periods, litTimes };
}

double medianMiss(const std::vector<Span> &spans, double ms)
{
    std::vector<double> misses;
    for (const Span &span : spans)
        misses.push_back(std::max({ 0.0, span.least - ms, ms - span.most }));
    std::sort(misses.begin(), misses.end());
    // No span at all allows nothing: a check on it fails, as it did on a median of nothing.
    return misses.empty() ? std::numeric_limits<double>::infinity() : misses[misses.size() / 2];
}

double leastApart(const Edge &one, const Edge &other)
{
    // The gap between the two brackets, 0 where they overlap: {100,110} and {130,140} are at least
    // 20 apart.
    return std::max(0.0, std::max(one.after, other.after) - std::min(one.by, other.by));
}

} // namespace meridan::e2e
