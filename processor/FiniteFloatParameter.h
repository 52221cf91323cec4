#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The framework's float parameter, kept finite where a host's value enters. A host may set
// a parameter to NaN or infinity; the framework stores it and reports it back, and every
// later reader would get it. Here such a value is replaced at once by the last finite value
// (the default until there was another), so the host, the parameter state and the engine
// only ever see numbers.
class FiniteFloatParameter : public juce::AudioParameterFloat
{
public:
    FiniteFloatParameter(const juce::ParameterID& parameterID, const juce::String& parameterName,
                         juce::NormalisableRange<float> normalisableRange, float defaultValue,
                         const juce::AudioParameterFloatAttributes& attributes = {});

protected:
    void valueChanged(float newValue) override;

private:
    std::atomic<float> lastFiniteValue; // normalised
};
