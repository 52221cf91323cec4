#pragma once

#include <atomic>

// The song transport and the output switches. The editor sets them, the loaders reset them
// when a track is installed, and the audio thread follows them; no lock, each value atomic.
struct TransportState
{
    std::atomic<bool> songMode { false }; // the song player replaces the live input
    std::atomic<bool> songPlaying { false };
    std::atomic<bool> loopSong { false };
    std::atomic<bool> compareOriginal { false };    // the level-matched unprocessed signal is heard
    std::atomic<bool> referenceAudition { false };  // the level-matched reference is heard
    std::atomic<double> songPosition { 0.0 };       // read position in song samples
    std::atomic<double> songSampleRate { 44100.0 }; // the loaded song's rate, for the time display
    std::atomic<double> seekRequest { -1.0 };       // seconds; -1 for none; taken by the next block
    std::atomic<double> referencePosition { 0.0 };  // read position in reference samples
};
