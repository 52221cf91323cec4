#pragma once

#include "engine/dsp/HalfBandOversampler.h"

#include <array>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_STEREO_HALF_BAND_SSE2 1
#endif

// The half-band oversampler for a stereo pair: the same filter and exactly the same results
// as one HalfBandOversampler per channel (each channel's sum still runs in tap order), but the
// histories hold left and right side by side, so one vector operation serves both channels.
class StereoHalfBandOversampler
{
public:
    static constexpr int tapCount = HalfBandOversampler::tapCount;
    static constexpr int latencySamples = HalfBandOversampler::latencySamples;

    StereoHalfBandOversampler();

    void reset() noexcept;

    // Two oversampled samples per channel, in time order, for one stereo input sample.
    void upsample(double left, double right, double& leftFirst, double& leftSecond, double& rightFirst,
                  double& rightSecond) noexcept
    {
        const Pair* newest = push(upHistory, upIndex, left, right);
        Pair sum {};
        accumulate(newest, sum);
        leftFirst = 2.0 * sum.left;
        rightFirst = 2.0 * sum.right;
        leftSecond = newest[-31].left;
        rightSecond = newest[-31].right;
    }

    // One stereo output sample for the two oversampled samples per channel, in time order.
    void downsample(double leftFirst, double leftSecond, double rightFirst, double rightSecond, double& left,
                    double& right) noexcept
    {
        const Pair* newest = push(firstHistory, downIndex, leftFirst, rightFirst);
        Pair sum {};
        accumulate(newest, sum);
        const Pair& centre = secondHistory[static_cast<std::size_t>((downIndex - centrePairs) & (ringSize - 1))];
        left = 0.5 * centre.left + sum.left;
        right = 0.5 * centre.right + sum.right;
        secondHistory[static_cast<std::size_t>(downIndex)] = Pair { leftSecond, rightSecond };
    }

private:
    struct alignas(16) Pair
    {
        double left;
        double right;
    };
    static constexpr int ringSize = 64;
    static constexpr int centrePairs = 32;
    using Ring = std::array<Pair, 2 * ringSize>;

    // Doubled ring: each pair is stored twice, a ring length apart, so the newest 64 pairs are
    // one contiguous span ending at the returned pointer.
    static const Pair* push(Ring& ring, int& index, double left, double right) noexcept
    {
        index = (index + 1) & (ringSize - 1);
        ring[static_cast<std::size_t>(index)] = Pair { left, right };
        ring[static_cast<std::size_t>(index + ringSize)] = Pair { left, right };
        return &ring[static_cast<std::size_t>(index + ringSize)];
    }

    // sum += tap i x the pair i back, for i in order, in each lane.
    void accumulate(const Pair* newest, Pair& sum) const noexcept
    {
#if VESK_STEREO_HALF_BAND_SSE2
        __m128d s = _mm_setzero_pd();
#pragma GCC unroll 64
        for (int i = 0; i < tapCount; ++i)
            s = _mm_add_pd(
                s, _mm_mul_pd(_mm_load_pd(&tapPairs[static_cast<std::size_t>(i)].left), _mm_load_pd(&newest[-i].left)));
        _mm_store_pd(&sum.left, s);
#else
        for (int i = 0; i < tapCount; ++i)
        {
            sum.left += tapPairs[static_cast<std::size_t>(i)].left * newest[-i].left;
            sum.right += tapPairs[static_cast<std::size_t>(i)].right * newest[-i].right;
        }
#endif
    }

    std::array<Pair, tapCount> tapPairs {}; // each tap twice, one per lane
    Ring upHistory {};
    Ring firstHistory {};
    std::array<Pair, ringSize> secondHistory {};
    int upIndex = 0;
    int downIndex = 0;
};
