#pragma once

// Mono test material shared by the tests and the benchmarks.

#include "engine/dsp/Biquad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsignals
{
// Programme-like material: white noise shaped into body, mids and a bright top, band-limited
// at 18 kHz as real masters are, with loud bursts so that the peaks are rare and sharp.
// Peaks land around 0.6 at 48 kHz.
inline std::vector<double> programme(int n, std::uint32_t seed, double sampleRate = 48000.0)
{
    std::vector<double> out(static_cast<size_t>(n));
    Biquad top1, top2;
    top1.c = top2.c = designBiquad(BiquadType::lowPass, sampleRate, 18000.0, 0.7071, 0.0);
    double a = 0.0, b = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double white = static_cast<double>(seed) / 4294967296.0 - 0.5;
        a = 0.97 * a + white; // low, warm body
        b = 0.5 * b + white;  // mids
        c = -0.6 * c + white; // bright top
        const double burst = (i % 4000) < 200 ? 3.0 : 1.0;
        out[static_cast<size_t>(i)] = top2.process(top1.process(burst * (0.02 * a + 0.1 * b + 0.12 * c)));
    }
    return out;
}

// Deterministic noise (xorshift32, uniform) alternating loud and quiet passages of 1024 samples.
inline std::vector<double> noiseBursts(std::size_t length)
{
    std::vector<double> x(length);
    unsigned state = 0x9e3779b9u;
    for (std::size_t i = 0; i < length; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double u = (state >> 8) * (1.0 / 16777216.0) - 0.5;
        x[i] = u * (i % 2048 < 1024 ? 1.6 : 0.2);
    }
    return x;
}
} // namespace testsignals
