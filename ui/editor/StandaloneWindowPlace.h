#pragma once

#include "ui/editor/ScreenLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the Standalone app's window opens: on the screen it was closed on, the one that holds
// the place stored then (or, that screen gone, the nearest one there is), and the first time on
// the screen under the mouse pointer. The editor's scale is fitted to that same screen, and the
// whole window, title bar included, lies inside its user area.
struct StandaloneWindowPlace
{
    // The user area of the screen the window opens on; nullopt when there is no screen.
    static std::optional<juce::Rectangle<int>> screenFor(const ScreenLayout& screens,
                                                         std::optional<juce::Point<int>> storedTopLeft);

    // The window's bounds inside `userArea`: at the stored place, moved as little as it takes to
    // lie inside (a place stored partly off the screen, or on a larger one), or else centred. A
    // window larger than the area keeps its top left (and its title bar) inside.
    static juce::Rectangle<int> boundsIn(juce::Rectangle<int> userArea, juce::Point<int> windowSize,
                                         std::optional<juce::Point<int>> storedTopLeft);
};
