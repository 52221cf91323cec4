/*
 * Two pure steps with no window involved: screenFor picks the user area, then boundsIn fits a
 * window of a given size into it.
 */
#include "ui/editor/StandaloneWindowPlace.h"

#include <algorithm>

std::optional<juce::Rectangle<int>> StandaloneWindowPlace::screenFor(const ScreenLayout& screens,
                                                                     std::optional<juce::Point<int>> storedTopLeft)
{
    // A stored top left picks its screen; without one the pointer does.
    return screens.userAreaAt(storedTopLeft.value_or(screens.pointer));
}

juce::Rectangle<int> StandaloneWindowPlace::boundsIn(juce::Rectangle<int> userArea, juce::Point<int> windowSize,
                                                     std::optional<juce::Point<int>> storedTopLeft)
{
    const auto wanted =
        storedTopLeft.value_or(userArea.getCentre() - juce::Point<int>(windowSize.x / 2, windowSize.y / 2));
    // Moved, never shrunk: a window larger than the screen keeps its title bar on it.
    const int x = std::max(userArea.getX(), std::min(wanted.x, userArea.getRight() - windowSize.x));
    const int y = std::max(userArea.getY(), std::min(wanted.y, userArea.getBottom() - windowSize.y));
    return { x, y, windowSize.x, windowSize.y };
}
