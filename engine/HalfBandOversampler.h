#pragma once

#include <array>

// Runs one channel at twice the rate and back: a linear-phase half-band low-pass of 128
// taps (Kaiser window, beta 7) in polyphase form. Up and back down delays the signal by
// exactly 63 input samples; flat within 0.001 dB to 0.4 x the input rate and at least
// 75 dB down from 0.56 x the input rate, so a shaper run in between aliases far less.
class HalfBandOversampler
{
public:
    static constexpr int tapCount = 64;     // the odd-offset coefficients; the centre is 0.5
    static constexpr int latencySamples = 63;

    HalfBandOversampler();

    void reset() noexcept;

    // Two oversampled samples, in time order, for one input sample.
    void upsample(double x, double& first, double& second) noexcept;

    // One output sample for two oversampled samples given in time order.
    double downsample(double first, double second) noexcept;

private:
    static constexpr int upSize = 128;
    static constexpr int downSize = 258;

    std::array<double, tapCount> taps {};
    std::array<double, upSize> upHistory {};
    int upIndex = 0;
    std::array<double, downSize> downHistory {};
    int downIndex = 0;
};
