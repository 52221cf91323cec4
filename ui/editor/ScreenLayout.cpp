/*
 * Holds a list of displays and a point: either the desktop's displays with the mouse position, or
 * one made-up screen centred on a given area. userAreaAt finds the usable area of the display that
 * contains a point, or failing that, of the nearest display.
 */
#include "ui/editor/ScreenLayout.h"

#include <limits>

ScreenLayout ScreenLayout::ofDesktop()
{
    return { juce::Desktop::getInstance().getDisplays().displays, juce::Desktop::getMousePosition() };
}

ScreenLayout ScreenLayout::ofOneScreen(std::optional<juce::Rectangle<int>> userArea)
{
    // No area gives an empty layout, in which userAreaAt finds nothing.
    if (!userArea.has_value())
        return {};
    juce::Displays::Display screen {};
    screen.isMain = true;
    screen.totalArea = *userArea;
    screen.userArea = *userArea;
    screen.scale = 1.0;
    screen.dpi = 96.0;
    return { { screen }, userArea->getCentre() };
}

std::optional<juce::Rectangle<int>> ScreenLayout::userAreaAt(juce::Point<int> point) const
{
    const juce::Displays::Display* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    const auto at = point.toDouble();
    for (const auto& display : displays)
    {
        // The first display containing the point wins; otherwise the display whose edge is closest
        // wins, with ties going to the one listed first.
        if (display.totalArea.contains(point))
            return display.userArea;
        const double distance = display.totalArea.toDouble().getConstrainedPoint(at).getDistanceFrom(at);
        if (distance < nearestDistance)
        {
            nearest = &display;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr)
        return std::nullopt;
    return nearest->userArea;
}
