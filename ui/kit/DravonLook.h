#pragma once

#include "ui/kit/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zui
{
// The one look of the editor window: flat rounded shapes in the palette's roles. A theme
// change fills the palette and pushes the framework colour IDs, so the framework's own
// components (labels, combo boxes, menus, tooltips, alert windows, scroll bars, bar-style
// sliders) follow it too. Popup menus and alert windows only use it when it is set on
// them explicitly.
//
// Component properties steer the drawing: "primary" on a button (the one main action),
// "bipolar" on a knob's slider (the value arc starts at the middle), and "dravon" (an int)
// on a slider for its accent, a band colour by index.
class DravonLook : public juce::LookAndFeel_V4
{
public:
    DravonLook();
    ~DravonLook() override;

    // Fills the palette for theme `index` (0 "Vesk", 1 "Studio", 2 "Paper", 3 "Mono"; any
    // other index shows theme 0 but is stored as given) and sets the framework colour IDs.
    // Repaints nothing: the caller repaints its window.
    void setTheme(int index);

    // Band colour "dravon" (clamped to 0..5) of a component that has that property, else the
    // theme's accent.
    juce::Colour getAccentColour(const juce::Component& component) const;

    // The palette of the look a component draws with; theme 0's when that is not a DravonLook.
    static const Palette& paletteOf(const juce::Component& component);

    // The height from which a toggle whose label does not fit beside its switch shows the
    // label under the switch (15 px switch, 3 px gap, 14 px label row).
    static constexpr int stackedToggleHeight = 32;

    // The theme index given last to setTheme.
    int theme = 0;
    Palette palette;

    //==============================================================================
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    // The file dialog's button to the parent folder: its arrow in the theme's text colour.
    juce::Button* createFileBrowserGoUpButton() override;

private:
    bool isPaperTheme() const noexcept { return theme == 2; }
    // The bar styles: the framework's value bar over a faint track.
    void drawBarSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                       float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&);
    void applyColourIds();
};
} // namespace zui
