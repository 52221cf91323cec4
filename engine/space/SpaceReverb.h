#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The small room of the Space stage: four delay lines with a Householder feedback matrix
// and a one-pole damping low-pass in each loop. Lines 0 and 2 take the left input, 1 and 3
// the right; the left output sums lines 0 and 2, the right 1 and 3.
class SpaceReverb
{
public:
    SpaceReverb() { prepare(48000.0); }

    // Sizes the lines for the rate (a quarter second each) and clears them.
    void prepare(double newSampleRate);

    // Room size 0..1 sets the delay lengths and the decay time; damping 0..0.99 the
    // high-frequency loss per pass. Clears nothing.
    void setRoom(double size, double newDamping) noexcept;

    void clear() noexcept;

    void process(double inLeft, double inRight, double& outLeft, double& outRight) noexcept;

    std::int32_t getLineSize() const noexcept { return lineSize; }
    const std::array<std::int32_t, 4>& getLineLengths() const noexcept { return lineLength; }

private:
    double sampleRate = 48000.0;
    std::array<std::vector<double>, 4> lines {};
    std::array<std::int32_t, 4> lineLength { 1000, 1200, 1400, 1600 };
    std::array<double, 4> decay { 0.0, 0.0, 0.0, 0.0 };
    std::array<double, 4> dampState { 0.0, 0.0, 0.0, 0.0 };
    double damping = 0.5;
    std::int32_t position = 0;
    std::int32_t lineSize = 0;
};
