#include "ui/editor/MinutesSeconds.h"

#include <cmath>
#include <cstdint>

juce::String formatMinutesSeconds(double seconds)
{
    // A billion years is the most a time text ever needs; beyond it the conversion to an
    // integer would be undefined.
    constexpr double longest = 3.0e16;
    if (!(std::isfinite(seconds) && seconds > 0.0))
        seconds = 0.0;
    if (seconds > longest)
        seconds = longest;

    const auto whole = static_cast<std::int64_t>(seconds);
    const auto minutes = whole / 60;
    const auto rest = static_cast<int>(whole % 60);
    return juce::String(minutes) + ":" + juce::String(rest).paddedLeft('0', 2);
}
