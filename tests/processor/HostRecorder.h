#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Counts parameter changes and gestures per parameter index, as a host would see them.
struct HostRecorder : juce::AudioProcessorListener
{
    std::map<int, int> gestureStarts, gestureEnds, changes;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++gestureStarts[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++gestureEnds[index]; }
};
