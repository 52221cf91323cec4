#pragma once

#include <juce_core/juce_core.h>

// The file an export proposes for a song: beside it, its name without the extension plus
// " (Vesk master).wav" (Mix.flac gives "Mix (Vesk master).wav" in the same folder).
juce::File proposedExportFile(const juce::File& song);

// The file an export writes for a name chosen in the save dialog: the exports are WAV files,
// so any other extension becomes ".wav" and a missing one is added ("master" and "master.mp3"
// give "master.wav"; "master.WAV" stays).
juce::File withWavExtension(const juce::File& chosen);

// True when both name the same file: the same path, or (for files that exist) the same file
// reached through another path, a link or a second hard link.
bool isSameFile(const juce::File& a, const juce::File& b);
