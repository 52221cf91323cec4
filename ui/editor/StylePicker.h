#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The style of music Master It aims at ("as_genre"): a combo box with "No style (neutral)"
// above a separator and the eighteen styles below it. It follows the parameter through its
// attachment (automation, restored state) without writing back; a choice of the user is
// written as one complete gesture.
class StylePicker : public juce::Component
{
public:
    explicit StylePicker(juce::AudioProcessorValueTreeState& state);
    ~StylePicker() override;

    void resized() override;

    // The combo box's item ID of a style index (18 is no style), and back.
    static int itemIdForStyle(int styleIndex);
    static int styleForItemId(int itemId);

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

private:
    void showStyle(float value);

    juce::ComboBox comboBox;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StylePicker)
};
