#pragma once

// Programme-like test material: pink-ish stereo noise with a section and beat envelope, a bass
// line and kick drums. Deterministic (fixed-seed generator), so tests and benchmarks repeat.

#include <cmath>
#include <cstdint>
#include <vector>

struct SyntheticSong
{
    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = 44100.0;
};

inline SyntheticSong makeProgrammeSong(double seconds, double sampleRate, double gain = 1.0)
{
    constexpr double pi = 3.14159265358979323846;
    const auto n = static_cast<size_t>(seconds * sampleRate);
    SyntheticSong song;
    song.sampleRate = sampleRate;
    song.left.resize(n);
    song.right.resize(n);

    std::uint32_t state = 0x12345678u;
    auto white = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) * (1.0 / 8388608.0) - 1.0;
    };

    // Pink-ish noise: three one-pole low-passes of white noise summed (a gentle downward tilt).
    struct Pink
    {
        double b0 = 0, b1 = 0, b2 = 0;
        double next(double w, double c0, double c1, double c2)
        {
            b0 = c0 * b0 + (1 - c0) * w;
            b1 = c1 * b1 + (1 - c1) * w;
            b2 = c2 * b2 + (1 - c2) * w;
            return 2.0 * b0 + 0.8 * b1 + 0.25 * b2 + 0.08 * w;
        }
    } mid, side;
    const double c0 = std::exp(-2 * pi * 80.0 / sampleRate);
    const double c1 = std::exp(-2 * pi * 700.0 / sampleRate);
    const double c2 = std::exp(-2 * pi * 5000.0 / sampleRate);

    const double bassNotes[4] = { 55.0, 73.42, 82.41, 61.74 };
    const double beat = 0.5; // seconds
    double bassPhase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        // Quieter verse, louder chorus, 8 s each.
        const double section = (static_cast<int>(t / 8.0) % 2 == 0) ? 0.5 : 1.0;
        const double beatTime = std::fmod(t, beat);
        const double pulse = 0.6 + 0.4 * std::exp(-beatTime * 12.0);

        const double m = mid.next(white(), c0, c1, c2);
        const double s = side.next(white(), c0, c1, c2);

        const double note = bassNotes[static_cast<int>(t / (4 * beat)) % 4];
        bassPhase += 2 * pi * note / sampleRate;
        const double bass = 0.25 * std::sin(bassPhase) * (0.7 + 0.3 * std::exp(-beatTime * 6.0));
        const double kick = 0.5 * std::sin(2 * pi * 55.0 * beatTime * (1.0 + 2.0 * std::exp(-beatTime * 40.0)))
                            * std::exp(-beatTime * 18.0);

        const double music = section * (0.08 * pulse * m + bass) + kick;
        song.left[i] = static_cast<float>(gain * (music + 0.03 * section * s));
        song.right[i] = static_cast<float>(gain * (music - 0.03 * section * s));
    }
    return song;
}
