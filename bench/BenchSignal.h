#pragma once

#include <cstddef>
#include <vector>

// Deterministic noise with loud and quiet passages (xorshift32), shared by the benchmarks.
inline std::vector<double> benchSignal(std::size_t length)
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
