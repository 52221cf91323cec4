#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The content's popup menus and the ids their items answer with; the content shows them and
// handles the answers. Each menu and its submenus draw with the look they are given (popup
// menus do not take the look of the component they are shown at). A dismissed menu answers 0.
class ContentMenus
{
public:
    // The settings cog: the "Look" submenu (a theme, its index added to firstThemeId; the
    // current one ticked), "Window size" (a percentage added to firstSizeId; none ticked) and
    // "Reset loudness meters".
    static constexpr int resetMetersId = 1;
    static constexpr int firstThemeId = 100;
    static constexpr int firstSizeId = 200;
    static constexpr std::array<int, 6> windowSizePercents { 75, 90, 100, 115, 130, 150 };
    static juce::PopupMenu settingsMenu(int currentTheme, juce::LookAndFeel& look);

    // The reference card while a reference is loaded.
    static constexpr int loadAnotherReferenceId = 1;
    static constexpr int removeReferenceId = 2;
    static juce::PopupMenu referenceMenu(juce::LookAndFeel& look);

    // The Export button: the bit depth.
    static constexpr int export24BitId = 1;
    static constexpr int export16BitId = 2;
    static juce::PopupMenu exportMenu(juce::LookAndFeel& look);
};
