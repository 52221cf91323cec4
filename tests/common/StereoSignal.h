#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Stereo test material for the modules that process a left/right pair.
struct Stereo
{
    std::vector<double> left, right;
    std::size_t size() const { return left.size(); }
};

// A sine in both channels, the right one shifted by rightPhase radians.
inline Stereo stereoSine(double frequencyHz, double amplitude, double sampleRate, std::size_t samples,
                         double rightPhase)
{
    constexpr double pi = 3.14159265358979323846;
    Stereo s;
    for (std::size_t n = 0; n < samples; ++n)
    {
        const double t = static_cast<double>(n) / sampleRate;
        s.left.push_back(amplitude * std::sin(2.0 * pi * frequencyHz * t));
        s.right.push_back(amplitude * std::sin(2.0 * pi * frequencyHz * t + rightPhase));
    }
    return s;
}

// Reproducible uniform noise in -amplitude..amplitude from a 64-bit linear congruential
// generator (independent of the engine's own generators), left and right drawn in turn.
inline Stereo stereoNoise(double amplitude, std::size_t samples, std::uint64_t seed)
{
    std::uint64_t state = seed;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    Stereo s;
    for (std::size_t n = 0; n < samples; ++n)
    {
        s.left.push_back(amplitude * next());
        s.right.push_back(amplitude * next());
    }
    return s;
}

inline Stereo stereoSilence(std::size_t samples)
{
    return { std::vector<double>(samples, 0.0), std::vector<double>(samples, 0.0) };
}
