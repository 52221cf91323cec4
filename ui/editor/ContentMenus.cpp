/*
 * Builds the content's three popup menus; each item answers with an id from ContentMenus, so the
 * caller can tell the answers apart, and every menu and submenu is given the look to draw with.
 */
#include "ui/editor/ContentMenus.h"

#include "ui/kit/Palette.h"

juce::PopupMenu ContentMenus::settingsMenu(int currentTheme, juce::LookAndFeel& look)
{
    juce::PopupMenu themes;
    themes.setLookAndFeel(&look);
    // Theme ids follow the theme index: theme 2 answers firstThemeId + 2 = 102, and only the
    // current theme is ticked.
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
        themes.addItem(firstThemeId + theme, zui::Palette::themeName(theme), true, theme == currentTheme);

    juce::PopupMenu sizes;
    sizes.setLookAndFeel(&look);
    // Size ids carry the percentage itself: 115% answers 200 + 115 = 315, and the smallest, 75%,
    // gives 275, which is above every theme id while there are fewer than 175 themes.
    for (const int percent : windowSizePercents)
        sizes.addItem(firstSizeId + percent, juce::String(percent) + "%");

    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    menu.addSectionHeader("Vesk");
    menu.addSubMenu("Look", themes);
    menu.addSubMenu("Window size", sizes);
    menu.addSeparator();
    menu.addItem(resetMetersId, "Reset loudness meters");
    return menu;
}

juce::PopupMenu ContentMenus::referenceMenu(juce::LookAndFeel& look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    menu.addItem(loadAnotherReferenceId, "Load another reference...");
    menu.addItem(removeReferenceId, "Remove reference (use the style target)");
    return menu;
}

juce::PopupMenu ContentMenus::exportMenu(juce::LookAndFeel& look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    menu.addItem(export24BitId, "Export 24-bit WAV");
    menu.addItem(export16BitId, "Export 16-bit WAV (dithered)");
    return menu;
}
