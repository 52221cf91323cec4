#pragma once

#include <juce_core/juce_core.h>

// The audio files the window tests load and check: songs they write, masters the app wrote.

// A stereo WAV file of a few seconds of two tones, which the app decodes and analyses.
bool writeSong(const juce::File& file, double frequency);

// A WAV file of two channels at 24 bits with audio in it.
bool isTwentyFourBitMaster(const juce::File& file);
