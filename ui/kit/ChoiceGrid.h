#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zui
{
// A grid of buttons for a choice parameter: the button of the current choice is toggled on
// (the look fills it with the accent). A click writes its choice as one complete gesture; the
// buttons follow the parameter only through the attachment, so automation, restored state
// and Undo show at once and call onChange.
class ChoiceGrid : public juce::Component
{
public:
    // labels empty: the choice names of the parameter.
    ChoiceGrid(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::StringArray labels);
    ~ChoiceGrid() override;

    void resized() override;

    // Called with the new index whenever the parameter changes (not for the initial state).
    std::function<void(int)> onChange;

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton& getButton(int index) { return *buttons[index]; }

private:
    void showChoice(float value);

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

public:
    // Buttons per row and the pixels between cells; call resized() after changing them. A
    // column count below 1 lays the buttons out in one column.
    int columns = 3;
    int gap = 4;
    // The index of the current choice.
    int selected = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceGrid)
};
} // namespace zui
