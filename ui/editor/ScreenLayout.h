#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The screens of the desktop and where the mouse pointer is: what decides the screen a window
// opens on and is fitted to.
struct ScreenLayout
{
    juce::Array<juce::Displays::Display> displays;
    juce::Point<int> pointer;

    // The desktop's screens and the pointer as they are now (no screens without a display).
    static ScreenLayout ofDesktop();

    // One screen whose usable area is `userArea`, the pointer in its middle; none for nullopt.
    static ScreenLayout ofOneScreen(std::optional<juce::Rectangle<int>> userArea);

    // The user area (the part the task bar leaves free) of the screen that holds `point`, or
    // else of the one nearest to it; nullopt when there is no screen.
    std::optional<juce::Rectangle<int>> userAreaAt(juce::Point<int> point) const;

    // The user area of the screen under the pointer, where the user has just clicked to open a
    // window (or the nearest one).
    std::optional<juce::Rectangle<int>> userAreaUnderPointer() const { return userAreaAt(pointer); }
};
