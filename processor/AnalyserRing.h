#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Single-producer single-consumer FIFO of stereo output samples for the editor's spectrum.
// The audio thread appends, the message thread reads; neither side allocates, locks or
// waits. A reader that falls behind makes the writer drop new samples, never block.
//
// The samples are allocated once, with the ring. A new host rate or block size only asks for
// a reset, which the reader carries out itself: a host may prepare on a thread of its own
// while the window reads, so nothing but the reader ever moves the read position.
class AnalyserRing
{
public:
    static constexpr int capacity = 65536;

    AnalyserRing();

    // Asks the reader to drop every sample written so far: what follows comes from the new
    // preparation. Called while the writer is idle (prepareToPlay), from any thread; it
    // touches neither the samples nor the read position.
    void requestReset() noexcept;

    // Appends up to the free space; later samples of the call are dropped. Audio thread.
    void write(const float* left, const float* right, int numSamples) noexcept;

    // Reader: copies up to maxSamples of the oldest unread samples; returns the count. A
    // reset asked for meanwhile is carried out first.
    int read(float* left, float* right, int maxSamples) noexcept;

    // Reader: drops every unread sample (a window that opens does not show old audio);
    // returns how many were dropped.
    int discard() noexcept;

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    // Moves both indices to `position` with the ring empty; lets tests reach the wrap. Only
    // while neither side is active.
    void resetTo(int position) noexcept;

private:
    // Drops the samples written before the last reset request, if one is waiting.
    void honourResetRequest() noexcept;

    juce::AbstractFifo fifo { capacity };
    std::vector<float> leftSamples;
    std::vector<float> rightSamples;
    // Samples ever written (the writer's count) and ever taken by the reader (the reader's
    // own): a reset request is the written count it was made at, -1 while none waits.
    std::atomic<std::int64_t> samplesWritten { 0 };
    std::int64_t samplesTaken = 0;
    std::atomic<std::int64_t> resetMark { -1 };
};
