#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 75 host parameters as the framework's parameter objects, made from the
// parameter table, with the ranges, value texts and name lists they use.

// The 75 parameters in host order, as declared in the parameter table.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A continuous frequency range, mapped logarithmically from start to end.
juce::NormalisableRange<float> makeLogFrequencyRange(float start, float end);

// Label `unit` and a value text with `decimals` decimals followed by the unit.
juce::AudioParameterFloatAttributes makeUnitAttributes(const char* unit, int decimals);

// Label "Hz" and a text in Hz below 1 kHz and in kHz from there on.
juce::AudioParameterFloatAttributes makeFrequencyAttributes();

// The low-cut text: "Off" at the bottom of the range (10.5 Hz or less), whole Hz above.
juce::AudioParameterFloatAttributes makeLowCutAttributes();

// The bass-mono text: "Off" below 20 Hz, whole Hz from there on.
juce::AudioParameterFloatAttributes makeBassMonoAttributes();

// "tb_" and the band number: the ID of a tone band.
juce::String toneBandParamId(int band);

// "Tone " and the band centre ("Tone 31.5", "Tone 1k").
juce::String toneBandParamName(int band);

// "eq_b1_f" style IDs of the three bells; `field` is "f", "g" or "q".
juce::String bellParamId(int bell, const char* field);

// "mb_lo_thr" style IDs of the multiband bands (0 low, 1 mid, 2 high); `field` is "thr",
// "ratio", "att", "rel" or "gain".
juce::String bandParamId(int band, const char* field);

juce::StringArray styleChoiceNames();
juce::StringArray spaceModeNames();
juce::StringArray loudnessChoiceNames();
juce::StringArray warmthTypeNames();
juce::StringArray ditherChoiceNames();
juce::StringArray characterChoiceNames();

// Texts shared by the value texts and their inverse.
juce::String formatFrequencyText(float hz);
juce::String formatWholeHzText(float hz);
