#pragma once

// An independent, finer true-peak measurement for the tests: 32-fold oversampling by a long
// Kaiser-windowed sinc (128 taps, beta 10), built from the standard library's Bessel function
// rather than the engine's filters.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace reference
{
constexpr int oversampling = 32;
constexpr int halfWidth = 64;

inline const std::vector<double>& sincTable()
{
    static const std::vector<double> table = [] {
        constexpr double pi = 3.14159265358979323846;
        constexpr double beta = 10.0;
        std::vector<double> t(static_cast<size_t>(oversampling * 2 * halfWidth));
        const double norm = std::cyl_bessel_i(0.0, beta);
        for (int k = 0; k < oversampling; ++k)
            for (int m = 0; m < 2 * halfWidth; ++m)
            {
                // Distance from the interpolation point n + k/32 to the sample n - 63 + m.
                const double d = static_cast<double>(k) / oversampling + (halfWidth - 1) - m;
                const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
                const double r = d / (halfWidth + 0.5);
                const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
                t[static_cast<size_t>(k * 2 * halfWidth + m)] = sinc * w;
            }
        return t;
    }();
    return table;
}

// Largest magnitude of the band-limited signal through the samples x (zeros outside).
// Only intervals near samples of at least `fraction` of the sample peak are interpolated:
// elsewhere the waveform cannot reach the peak.
inline double truePeak(const std::vector<double>& x, double fraction = 0.3)
{
    const auto& table = sincTable();
    const long n = static_cast<long>(x.size());
    double samplePeak = 0.0;
    for (double v : x)
        samplePeak = std::max(samplePeak, std::abs(v));
    double peak = samplePeak;
    const double gate = fraction * samplePeak;
    for (long i = 0; i < n; ++i)
    {
        bool loud = false;
        for (long j = std::max(0L, i - 3); j <= std::min(n - 1, i + 4) && !loud; ++j)
            loud = std::abs(x[static_cast<size_t>(j)]) >= gate;
        if (!loud)
            continue;
        for (int k = 1; k < oversampling; ++k)
        {
            double v = 0.0;
            const double* taps = &table[static_cast<size_t>(k * 2 * halfWidth)];
            for (int m = 0; m < 2 * halfWidth; ++m)
            {
                const long s = i - (halfWidth - 1) + m;
                if (s >= 0 && s < n)
                    v += taps[m] * x[static_cast<size_t>(s)];
            }
            peak = std::max(peak, std::abs(v));
        }
    }
    return peak;
}

inline double toDb(double linear) { return 20.0 * std::log10(linear); }
} // namespace reference
