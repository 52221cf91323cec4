#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zui
{
// A rotary dial bound to one parameter by ID, with its label and value text under it. The
// bottom 30 px (less on a smaller knob) hold a 14 px label row and the value row; the dial is
// the largest square above them. Double-click or Alt-click returns the parameter to its
// default. A knob whose ID is not in the state draws "--" and cannot be turned.
class Knob : public juce::Component
{
public:
    // accent -1 keeps the theme's accent; 0..5 picks a band colour. A bipolar knob's value arc
    // starts at the middle of its range.
    Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
         bool bipolar, int accent);
    ~Knob() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    // The label and value rows are dimmed while the knob (or a parent) is disabled.
    void enablementChanged() override;

    // The dial itself (pages give it a tooltip).
    juce::Slider slider;

private:
    juce::String label;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
} // namespace zui
