#pragma once

// Counts what a control sends to one parameter: gesture begins and ends and value changes,
// as the host would see them.

#include <juce_audio_processors/juce_audio_processors.h>

namespace uitest
{
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter(juce::AudioProcessorParameter& watched) : parameter(watched)
    {
        parameter.addListener(this);
    }
    ~GestureCounter() override { parameter.removeListener(this); }

    int begins = 0;
    int ends = 0;
    int changes = 0;

private:
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};
} // namespace uitest
