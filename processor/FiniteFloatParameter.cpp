#include "processor/FiniteFloatParameter.h"

#include <cmath>

FiniteFloatParameter::FiniteFloatParameter(const juce::ParameterID& parameterID, const juce::String& parameterName,
                                           juce::NormalisableRange<float> normalisableRange, float defaultValue,
                                           const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat(parameterID, parameterName, normalisableRange, defaultValue, attributes),
      lastFiniteValue(normalisableRange.convertTo0to1(defaultValue))
{
}

void FiniteFloatParameter::valueChanged(float newValue)
{
    // Called by the framework's setValue right after it stored the value.
    auto& parameter = static_cast<juce::AudioProcessorParameter&>(*this);
    if (std::isfinite(newValue))
    {
        lastFiniteValue = parameter.getValue();
        return;
    }
    // Stores the last finite value through the framework's own setValue; this function then
    // runs again with that value.
    parameter.setValue(lastFiniteValue.load());
}
