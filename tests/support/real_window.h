#pragma once

// The real-window tests' harness: the real meridan binary started as a child process, the screens
// it shows on (an X server, a headless Wayland compositor), and what is read off them: windows,
// pixels, lamp boxes watched over time.

#include "tests/support/child_process.h"
#include "tests/support/displays.h"
#include "tests/support/screens.h"
#include "tests/window_pixels.h"

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace meridan::e2e {

// Whether the screen is green at each point, read in one picture so that all are seen at the same
// moment, and when the screen showed that picture.
struct Sample
{
    Clock::time_point shown;
    std::vector<bool> green;
};
Sample green(Screen &screen, const Window &window, const std::vector<std::pair<int, int>> &points);

// A change seen on screen, in milliseconds from the start of a watch: after the last picture that
// did not show it, by the first that did (each dated as the screen showed it). A stall of the
// watcher between two pictures widens the gap; it does not move the change.
struct Edge
{
    double after = 0, by = 0;
};

// The moments each point turned green and back, and the number of pictures in which the points
// disagreed.
struct Trace
{
    std::vector<std::vector<Edge>> rises, falls;
    int samples = 0, disagreements = 0;
};

// Every rise and fall of each point, for a failure's message.
std::ostream &operator<<(std::ostream &out, const Trace &trace);

// A watch lasts `duration`, then goes on until its points agree, for at most kAgreeWithin
// besides: the panel paints its boxes one after the other, and a watch that ended between the two
// paints of a hazard's edge would count a rise in one box and not in the other.
inline constexpr std::chrono::milliseconds kAgreeWithin { 300 };

Trace watch(Screen &screen, const Window &window, const std::vector<std::pair<int, int>> &points,
        std::chrono::milliseconds duration);

// The shortest and the longest time between two edges that the pictures allow.
struct Span
{
    double least = 0, most = 0;
};
Span between(const Edge &from, const Edge &to);

// The period as each pair of rises gives it (the time between them over the periods between), and
// the time from each rise to the fall after it. One late edge then moves a few of the periods, and
// the median of them not at all; the time from each rise to the next would have two of four moved.
std::pair<std::vector<Span>, std::vector<Span>> periodsAndLitTimes(
        const std::vector<Edge> &rises, const std::vector<Edge> &falls);

// The median, over the spans, of how far `ms` lies outside each (0 inside it); infinite for none.
double medianMiss(const std::vector<Span> &spans, double ms);

// How far apart the pictures allow two edges to be, at the least.
double leastApart(const Edge &one, const Edge &other);

// Design places in the window, in logical pixels: the centres of the controls.
inline constexpr std::pair<int, int> kPicture1 { 35 + 46, 42 + 25 };
inline constexpr std::pair<int, int> kPicture2 { 245 + 46, 42 + 25 };
inline constexpr std::pair<int, int> kLeft { 42 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kOff { 147 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kRight { 252 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kHazard { 126 + 60, 182 + 18 };
inline constexpr std::pair<int, int> kEnd { 168 + 25, 231 + 14 };

} // namespace meridan::e2e
