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

// Digital silence of the given length: the start of every test song.
inline SyntheticSong makeSilentSong(double seconds, double sampleRate)
{
    const auto n = static_cast<size_t>(seconds * sampleRate);
    SyntheticSong song;
    song.sampleRate = sampleRate;
    song.left.resize(n);
    song.right.resize(n);
    return song;
}

inline SyntheticSong makeProgrammeSong(double seconds, double sampleRate, double gain = 1.0)
{
    constexpr double pi = 3.14159265358979323846;
    SyntheticSong song = makeSilentSong(seconds, sampleRate);
    const size_t n = song.left.size();

    std::uint32_t state = 0x12345678u;
    auto white = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) * (1.0 / 8388608.0) - 1.0;
    };

    // Pink noise (a three-pole approximation of -3 dB per octave) with a gentle roll-off of the
    // top octaves, as most mixes have.
    struct Pink
    {
        double b0 = 0, b1 = 0, b2 = 0, top = 0;
        double next(double w, double topCoeff)
        {
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            const double pink = b0 + b1 + b2 + w * 0.1848;
            top = topCoeff * top + (1 - topCoeff) * pink;
            return top;
        }
    } mid, side;
    const double topCoeff = std::exp(-2 * pi * 3500.0 / sampleRate);

    const double bassNotes[4] = { 55.0, 73.42, 82.41, 61.74 };
    const double beat = 0.5; // seconds
    double bassPhase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        // Quieter verse, louder chorus, 6 s each.
        const double section = (static_cast<int>(t / 6.0) % 2 == 0) ? 0.5 : 1.0;
        const double beatTime = std::fmod(t, beat);
        const double pulse = 0.6 + 0.4 * std::exp(-beatTime * 12.0);

        const double m = mid.next(white(), topCoeff);
        const double sd = side.next(white(), topCoeff);

        const double note = bassNotes[static_cast<int>(t / (4 * beat)) % 4];
        bassPhase += 2 * pi * note / sampleRate;
        const double bass = 0.08 * std::sin(bassPhase) * (0.7 + 0.3 * std::exp(-beatTime * 6.0));
        const double kick = 0.07 * std::sin(2 * pi * 55.0 * beatTime * (1.0 + 2.0 * std::exp(-beatTime * 40.0)))
                            * std::exp(-beatTime * 18.0);

        const double music = section * (0.11 * pulse * m + bass) + kick;
        song.left[i] = static_cast<float>(gain * (music + 0.025 * section * sd));
        song.right[i] = static_cast<float>(gain * (music - 0.025 * section * sd));
    }
    return song;
}

// The same sine in both channels.
inline SyntheticSong makeSineSong(double frequencyHz, double amplitude, double seconds, double sampleRate)
{
    constexpr double pi = 3.14159265358979323846;
    SyntheticSong song = makeSilentSong(seconds, sampleRate);
    for (size_t i = 0; i < song.left.size(); ++i)
        song.left[i] = song.right[i] =
            static_cast<float>(amplitude * std::sin(2 * pi * frequencyHz * static_cast<double>(i) / sampleRate));
    return song;
}
