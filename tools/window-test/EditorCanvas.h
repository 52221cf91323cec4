#pragma once

#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/ScreenShot.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>

// The editor's canvas as the window tests see it on the screen: every point a step clicks or
// looks at is given on the 1280 x 820 canvas and found on the screen at the editor's size.
namespace EditorCanvas
{
constexpr int width = 1280;
constexpr int height = 820;

// The loaded song's name in the transport card.
const juce::Rectangle<int> songNameLine { 496, 27, 202, 22 };

// A canvas point on the screen for an editor shown at `editor`.
inline juce::Point<int> onScreen(juce::Rectangle<int> editor, juce::Point<float> point)
{
    const float scale = static_cast<float>(editor.getWidth()) / static_cast<float>(width);
    return { editor.getX() + static_cast<int>(std::floor(point.x * scale)),
             editor.getY() + static_cast<int>(std::floor(point.y * scale)) };
}

inline juce::Point<int> onScreen(juce::Rectangle<int> editor, float x, float y)
{
    return onScreen(editor, juce::Point<float>(x, y));
}

inline juce::Rectangle<int> onScreen(juce::Rectangle<int> editor, juce::Rectangle<int> area)
{
    const auto topLeft = onScreen(editor, area.getTopLeft().toFloat());
    const auto bottomRight = onScreen(editor, area.getBottomRight().toFloat());
    return juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

// Runs `step`, then says whether the loaded song's name changed on the screen.
inline bool songNameChangesAfter(juce::Rectangle<int> editor, const juce::File& shotFile,
                                 const std::function<void()>& step)
{
    const auto before = ScreenShot::capture(shotFile);
    step();
    return before.has_value()
           && eventually(
               [&] {
                   const auto shot = ScreenShot::capture(shotFile);
                   return shot.has_value()
                          && ScreenShot::countDifferences(*before, *shot, onScreen(editor, songNameLine)) > 20;
               },
               40);
}
} // namespace EditorCanvas
