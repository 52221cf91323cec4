#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The loudness target of Master It ("as_loud"): "Gentle", "Balanced" and "Loud" as buttons,
// the five other choices (streaming, Apple Music, broadcast, the reference, custom) in the
// menu of a fourth button whose text names the choice when it is one of them. The buttons
// light only through the parameter; a choice of the user is written as one complete gesture.
class LoudnessPicker : public juce::Component
{
public:
    explicit LoudnessPicker(juce::AudioProcessorValueTreeState& state);
    ~LoudnessPicker() override;

    void resized() override;

    // Called with the new choice index after every update from the parameter (not for the
    // state at construction).
    std::function<void(int)> onChange;

    // The choice the parameter holds (1, "Balanced", until the first update).
    int getCurrentChoice() const noexcept { return currentChoice; }

    // 0 "Gentle", 1 "Balanced", 2 "Loud", 3 the menu button.
    juce::TextButton& getButton(int index) { return *buttons[index]; }

    // The menu of the fourth button, the current choice ticked, drawn with this picker's look;
    // and what its result does (0, a dismissed menu, does nothing).
    juce::PopupMenu createMoreMenu();
    void handleMoreMenuResult(int result);

    // The text of the fourth button for a choice: "More ▾" for the three buttoned choices,
    // else the choice's short name and " ▾".
    static juce::String moreButtonText(int choice);

private:
    void showChoice(float value);
    void showMoreMenu();
    void writeChoice(int choice);

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int currentChoice = 1;
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoudnessPicker)
};
