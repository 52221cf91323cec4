#pragma once

#include "processor/TrackSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Plays loaded tracks at the host's rate on the audio thread: the song player (play, pause,
// seek, loop and end) and the endlessly looping reference reader. At the host's own rate the
// samples are copied unchanged; otherwise they pass a high-quality resampler (libsoxr, flat
// within 0.01 dB to 20 kHz, images far below audibility) that pulls them straight from the
// track. Nothing here allocates, locks or frees on the audio thread: each conversion is made
// and run in to its working size on the message thread and handed over ready.
//
// The resampler reads ahead of what it puts out; the player accounts for that, so the position
// it reports is the track sample being heard, to the sample, and a seek, a loop or a new track
// is heard at once (the samples read ahead for the old place are dropped).
class TrackPlayer
{
public:
    // The song transport, shared with the message thread as atomics.
    struct SongTransport
    {
        std::atomic<bool>& playing;
        std::atomic<bool>& loop;
        std::atomic<double>& position;    // song samples: the one heard next
        std::atomic<double>& seekRequest; // seconds, -1 for none; consumed here
    };

    enum class Role
    {
        song,
        reference
    };

    TrackPlayer();
    ~TrackPlayer();
    TrackPlayer(const TrackPlayer&) = delete;
    TrackPlayer& operator=(const TrackPlayer&) = delete;

    // Sizes the buffers for blocks of up to maxBlockSize samples and drops every conversion
    // (offer them again for the new sizes). Message thread, while processing is suspended.
    void prepare(int maxBlockSize);

    // Readies the conversion of a track at trackRate to hostRate for the song or the reference,
    // so that the audio thread finds it when the track arrives (allocates). Nothing is needed
    // when the rates are equal. Message thread; call it before the track is installed and
    // again from prepareToPlay for the tracks already there.
    void prepareConversion(Role role, double trackRate, double hostRate);

    // Frees conversions the audio thread has finished with. Message thread.
    void freeFinishedConversions();

    // Writes n samples of the song (or silence while paused) into left and right. A
    // generation different from the last one seen means a new song was installed. While no
    // conversion for the song's rate has been readied, the block is silent.
    void playSong(const TrackSlot& song, std::uint64_t generation, const SongTransport& transport, double hostRate,
                  float* left, float* right, int n) noexcept;

    // Writes n samples of the reference into left and right; it loops without end. A new
    // generation starts the reference from its first sample.
    void playReference(const TrackSlot& reference, std::uint64_t generation, std::atomic<double>& position,
                       double hostRate, float* left, float* right, int n) noexcept;

    int getMaxBlockSize() const noexcept { return maxBlock.load(); }

    class Conversion; // one resampler with its reading state (TrackPlayer.cpp)

private:
    // The conversion of one role: the one in use (audio thread), the one offered by the
    // message thread, and the ones handed back to be freed.
    struct Lane
    {
        Conversion* active = nullptr;
        std::atomic<Conversion*> offered { nullptr };
        std::array<std::atomic<Conversion*>, 4> finished {};
        std::array<Conversion*, 8> waitingToGoBack {}; // while every finished slot is full
        std::uint64_t generationSeen = 0;
        bool restartPending = true; // the next block starts the track afresh
    };

    Lane& lane(Role role) noexcept { return role == Role::song ? songLane : referenceLane; }
    Conversion* conversionFor(Lane& l, double trackRate, double hostRate) noexcept;
    void giveBack(Lane& l, Conversion* c) noexcept;
    void freeLane(Lane& l) noexcept;

    static void copyUnchanged(const TrackSlot& track, std::int64_t from, float* left, float* right, int n,
                              bool holdLastSample) noexcept;

    std::atomic<int> maxBlock { 512 };
    Lane songLane, referenceLane;
};
