#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Single-producer single-consumer FIFO of stereo output samples for the editor's spectrum.
// The audio thread appends, the message thread reads; neither side allocates, locks or
// waits. A reader that falls behind makes the writer drop new samples, never block.
class AnalyserRing
{
public:
    static constexpr int capacity = 65536;

    AnalyserRing();

    // Sizes both channels to `capacity` zeros and empties the ring. Only while neither
    // side is active (prepareToPlay).
    void reset();

    // Appends up to the free space; later samples of the call are dropped. Audio thread.
    void write(const float* left, const float* right, int numSamples) noexcept;

    // Copies up to maxSamples of the oldest unread samples; returns the count.
    int read(float* left, float* right, int maxSamples) noexcept;

    int getNumReady() const noexcept { return fifo.getNumReady(); }

    // Moves both indices to `position` with the ring empty; lets tests reach the wrap.
    void resetTo(int position) noexcept;

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<float> leftSamples;
    std::vector<float> rightSamples;
};
