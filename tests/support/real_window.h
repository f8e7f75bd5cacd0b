#pragma once

// The real-window tests' harness: the real meridan binary started as a child process, the screens
// it shows on (an X server, a headless Wayland compositor), and what is read off them: windows,
// pixels, lamp boxes watched over time.

#include "tests/support/child_process.h"
#include "tests/support/displays.h"
#include "tests/support/screens.h"
#include "tests/window_pixels.h"

#include <chrono>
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

// The moments each point turned green and back, in milliseconds from the start of the watch: the
// first picture that showed the change, as the screen dated it. And the number of samples where
// the points disagreed.
struct Trace
{
    std::vector<std::vector<double>> rises, falls;
    int samples = 0, disagreements = 0;
};

Trace watch(Screen &screen, const Window &window, const std::vector<std::pair<int, int>> &points,
        std::chrono::milliseconds duration);

double median(std::vector<double> values);

// The time from each rise to the next, and from each rise to the fall after it.
std::pair<std::vector<double>, std::vector<double>> periodsAndLitTimes(
        const std::vector<double> &rises, const std::vector<double> &falls);

// Design places in the window, in logical pixels: the centres of the controls.
inline constexpr std::pair<int, int> kPicture1 { 35 + 46, 42 + 25 };
inline constexpr std::pair<int, int> kPicture2 { 245 + 46, 42 + 25 };
inline constexpr std::pair<int, int> kLeft { 42 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kOff { 147 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kRight { 252 + 39, 119 + 21 };
inline constexpr std::pair<int, int> kHazard { 126 + 60, 182 + 18 };
inline constexpr std::pair<int, int> kEnd { 168 + 25, 231 + 14 };

} // namespace meridan::e2e
