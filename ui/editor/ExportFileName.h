#pragma once

#include <juce_core/juce_core.h>

// The file an export proposes for a song: beside it, its name without the extension plus
// " (Vesk master).wav" (Mix.flac gives "Mix (Vesk master).wav" in the same folder).
juce::File proposedExportFile(const juce::File& song);

// The file an export writes for a name chosen in the save dialog. The exports are WAV files: a
// name ending in ".wav" (in any case) stays as it is ("master.WAV"), the extension of another
// audio format, typed out of habit, becomes ".wav" ("master.mp3" gives "master.wav"), and any
// other name gets ".wav" added ("master" gives "master.wav"). A dot is as much a part of a name
// as any other letter: "Song v1.2" gives "Song v1.2.wav", "Mix 3. Final" gives "Mix 3. Final.wav".
juce::File withWavExtension(const juce::File& chosen);

// True when `extension` (with its dot, in any case) is that of an audio file: the formats Vesk
// reads (see isAudioFileName) and the other ones in common use, which a user may type by habit
// (".m4a", ".aac", ".opus", ".wma", ".caf", ".w64", ...). A name's own dots ("v1.2") are not.
bool isAudioFileExtension(const juce::String& extension);

// True when both name the same file: the same path, or (for files that exist) the same file
// reached through another path, a link or a second hard link.
bool isSameFile(const juce::File& a, const juce::File& b);
