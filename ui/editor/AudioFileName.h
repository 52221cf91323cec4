#pragma once

#include <juce_core/juce_core.h>

// True when the path ends, ignoring case, in ".wav", ".aif", ".aiff", ".flac", ".mp3" or
// ".ogg": the files Vesk offers to open and accepts when they are dropped on the window.
bool isAudioFileName(const juce::String& path);
