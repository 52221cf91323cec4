#pragma once

#include "engine/measure/SongAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One decoded audio file: held by std::shared_ptr and never changed once installed, so a
// reader that holds a copy needs no lock.
struct TrackSlot
{
    juce::String path;              // full path of the file
    juce::AudioBuffer<float> audio; // always two channels
    double sampleRate = 44100.0;    // the file's rate
    SongAnalysis analysis;          // whole-file measurement
};
