#pragma once

#include "processor/TrackSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Plays loaded tracks at the host's rate on the audio thread: the song player (play,
// pause, seek, loop and end) and the endlessly looping reference reader. Source samples
// are copied into preallocated scratch and converted with the framework's windowed-sinc
// interpolator; nothing here allocates, locks or frees after prepare.
//
// Whatever the ratio between track and host rate, a block is produced in pieces whose
// source need fits the scratch, so a track far above the host rate (or a host rate
// lowered after a track was installed) never reads beyond it.
class TrackPlayer
{
public:
    // The song transport, shared with the message thread as atomics.
    struct SongTransport
    {
        std::atomic<bool>& playing;
        std::atomic<bool>& loop;
        std::atomic<double>& position;    // read position in song samples
        std::atomic<double>& seekRequest; // seconds, -1 for none; consumed here
    };

    // Sizes the scratch for blocks of up to maxBlockSize samples (8 x maxBlockSize + 64 per
    // channel: a whole block at ratios up to eight) and resets all four resamplers.
    // Message thread, while processing is suspended.
    void prepare(int maxBlockSize);

    // Writes n samples of the song (or silence while paused) into left and right. A
    // generation different from the last one seen means a new song was installed: its
    // conversion starts afresh.
    void playSong(const TrackSlot& song, std::uint64_t generation, const SongTransport& transport, double hostRate,
                  float* left, float* right, int n) noexcept;

    // Writes n samples of the reference into left and right; it loops without end. A new
    // generation starts the reference from its first sample with fresh resamplers.
    void playReference(const TrackSlot& reference, std::uint64_t generation, std::atomic<double>& position,
                       double hostRate, float* left, float* right, int n) noexcept;

    int scratchSize() const noexcept { return static_cast<int>(scratchLeft.size()); }

private:
    struct ResamplerPair
    {
        juce::Interpolators::WindowedSinc left, right;
        void reset() noexcept
        {
            left.reset();
            right.reset();
        }
    };

    // Output samples per piece at this ratio so that ceil(m x ratio) + 8 fits the scratch.
    int pieceLength(double ratio, int wanted) const noexcept;
    static int sourceNeed(double ratio, int outputSamples) noexcept;

    // Copies need source samples from p on; past the end zeros (song) or the last sample
    // (reference).
    void fillScratch(const TrackSlot& track, std::int64_t p, int need, bool holdLastSample) noexcept;

    // Converts scratch to m output samples; returns the source samples consumed.
    int convert(ResamplerPair& resamplers, double ratio, float* left, float* right, int m) noexcept;

    std::vector<float> scratchLeft, scratchRight;
    ResamplerPair songResampler, referenceResampler;
    std::uint64_t songGenerationSeen = 0, referenceGenerationSeen = 0;
};
