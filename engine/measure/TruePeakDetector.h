#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_TRUE_PEAK_SSE2 1
#endif

// Inter-sample peak estimate of one channel by eight-fold interpolation: seven 24-tap
// Kaiser-windowed sinc phases between each pair of neighbouring samples, plus the sample
// itself. The estimate for a call refers to the interval that starts 12 samples back, so a
// user that acts on it must delay the audio by at least 12 samples.
class TruePeakDetector
{
public:
    static constexpr int phaseCount = 7;
    static constexpr int tapsPerPhase = 24;
    static constexpr int historySize = 32;
    // The interval the estimate covers starts this many samples back.
    static constexpr int reportDelay = 12;

    TruePeakDetector();

    void reset() noexcept;

    // Takes the next input sample and returns the largest magnitude found between the
    // sample 12 back and the sample 11 back (both ends included for the older one).
    double process(double x) noexcept
    {
        // Doubled history: every sample is stored twice, a ring length apart, so the
        // newest 24 samples always form one contiguous window (no wrap in the loop).
        historyIndex = (historyIndex + 1) & (historySize - 1);
        history[static_cast<std::size_t>(historyIndex)] = x;
        history[static_cast<std::size_t>(historyIndex + historySize)] = x;
        const double* window = &history[static_cast<std::size_t>(historyIndex + historySize - (tapsPerPhase - 1))];

        // All phases at once, tap by tap: each phase still sums its taps in order, so the
        // result is the same as phase by phase, but the phases fill vector lanes (two
        // phases per SSE2 register: the compiler does not find this on its own).
        alignas(16) std::array<double, paddedPhases> sums {};
#if VESK_TRUE_PEAK_SSE2
        __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd(), s45 = _mm_setzero_pd(), s67 = _mm_setzero_pd();
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            const __m128d w = _mm_set1_pd(window[j]);
            const double* taps = tapsByPosition[static_cast<std::size_t>(j)].data();
            s01 = _mm_add_pd(s01, _mm_mul_pd(_mm_load_pd(taps), w));
            s23 = _mm_add_pd(s23, _mm_mul_pd(_mm_load_pd(taps + 2), w));
            s45 = _mm_add_pd(s45, _mm_mul_pd(_mm_load_pd(taps + 4), w));
            s67 = _mm_add_pd(s67, _mm_mul_pd(_mm_load_pd(taps + 6), w));
        }
        _mm_store_pd(sums.data(), s01);
        _mm_store_pd(sums.data() + 2, s23);
        _mm_store_pd(sums.data() + 4, s45);
        _mm_store_pd(sums.data() + 6, s67);
#else
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            const double w = window[j];
            const auto& taps = tapsByPosition[static_cast<std::size_t>(j)];
            for (int p = 0; p < paddedPhases; ++p)
                sums[static_cast<std::size_t>(p)] += taps[static_cast<std::size_t>(p)] * w;
        }
#endif

        double result = std::abs(window[tapsPerPhase - 1 - reportDelay]);
        for (int p = 0; p < phaseCount; ++p)
            result = std::max(result, std::abs(sums[static_cast<std::size_t>(p)]));
        return result;
    }

    // process for each of n samples: peaks[k] is what process(x[k]) returns. The phase sums
    // run as a vector kernel of the widest kind the machine has (identical results).
    void processBlock(const double* x, double* peaks, int n) noexcept;

    // Tap j of phase i (1..7): the weight of the sample 23 - j back for the point i/8 of the
    // way from the sample 12 back to the sample 11 back.
    double tap(int phase, int j) const noexcept
    {
        return tapsByPosition[static_cast<std::size_t>(j)][static_cast<std::size_t>(phase - 1)];
    }

    // Seven phases padded to eight lanes (the eighth is zero and never read).
    static constexpr int paddedPhases = 8;

private:
    template <typename V>
    friend void truePeakBlock(TruePeakDetector& detector, const double* x, double* peaks, int n) noexcept;

    // The interpolation filters stored by window position, phases side by side.
    struct alignas(16) PhaseRow : std::array<double, paddedPhases>
    {
    };
    std::array<PhaseRow, tapsPerPhase> tapsByPosition {};
    std::array<double, 2 * historySize> history {};
    int historyIndex = 0;
};
