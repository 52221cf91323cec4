#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zui
{
// A vertical fader for one tone-match band, bound to its parameter by ID: the value with one
// decimal in a 14 px strip above, the label in a 14 px strip below. Double-click or Alt-click
// returns it to 0.0 dB (flat), not to the parameter's default.
class Fader : public juce::Component
{
public:
    // accent 0..5: the band colour of the value bar and thumb outline.
    Fader(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
          int accent);
    ~Fader() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::Slider slider;

private:
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Fader)
};
} // namespace zui
