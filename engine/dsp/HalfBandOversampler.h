#pragma once

#include <array>
#include <cstddef>

// Runs one channel at twice the rate and back: a linear-phase half-band low-pass of 128
// taps (Kaiser window, beta 7) in polyphase form. Up and back down delays the signal by
// exactly 63 input samples; flat within 0.001 dB to 0.4 x the input rate and at least
// 75 dB down from 0.56 x the input rate, so a shaper run in between aliases far less.
class HalfBandOversampler
{
public:
    static constexpr int tapCount = 64; // the odd-offset coefficients; the centre is 0.5
    static constexpr int latencySamples = 63;

    HalfBandOversampler();

    void reset() noexcept;

    // Two oversampled samples, in time order, for one input sample.
    void upsample(double x, double& first, double& second) noexcept
    {
        const double* newest = pushUp(x);
        first = 2.0 * oddTapSum(newest); // halfway between the inputs 32 and 31 back
        second = newest[-31];            // the input 31 back
    }

    // One output sample for two oversampled samples given in time order.
    double downsample(double first, double second) noexcept
    {
        const double* newest = pushFirst(first);
        const double y = 0.5 * centre() + oddTapSum(newest);
        pushSecond(second);
        return y;
    }

    // The odd-offset coefficient i (0..63): the weight of the input i samples back for the
    // point halfway between the inputs 32 and 31 back.
    double tap(int i) const noexcept { return taps[static_cast<std::size_t>(i)]; }

    // Both channels of a stereo pair in one go: exactly the results of upsample and
    // downsample on each, but the two channels' sums run side by side, so the processor
    // is not left waiting on one long chain of additions.
    static void upsampleStereo(HalfBandOversampler& left, HalfBandOversampler& right, double l, double r,
                               double& leftFirst, double& leftSecond, double& rightFirst, double& rightSecond) noexcept
    {
        const double* newestLeft = left.pushUp(l);
        const double* newestRight = right.pushUp(r);
        double sumLeft = 0.0, sumRight = 0.0;
        left.oddTapSums(newestLeft, newestRight, sumLeft, sumRight);
        leftFirst = 2.0 * sumLeft;
        rightFirst = 2.0 * sumRight;
        leftSecond = newestLeft[-31];
        rightSecond = newestRight[-31];
    }

    static void downsampleStereo(HalfBandOversampler& left, HalfBandOversampler& right, double leftFirst,
                                 double leftSecond, double rightFirst, double rightSecond, double& l,
                                 double& r) noexcept
    {
        const double* newestLeft = left.pushFirst(leftFirst);
        const double* newestRight = right.pushFirst(rightFirst);
        double sumLeft = 0.0, sumRight = 0.0;
        left.oddTapSums(newestLeft, newestRight, sumLeft, sumRight);
        l = 0.5 * left.centre() + sumLeft;
        r = 0.5 * right.centre() + sumRight;
        left.pushSecond(leftSecond);
        right.pushSecond(rightSecond);
    }

private:
    static constexpr int ringSize = 64;

    // The odd taps against the newest 64 values of a contiguous history (newest last),
    // summed strictly in tap order: partial sums would be faster but would change the last
    // bits of every render made so far.
    double oddTapSum(const double* newest) const noexcept
    {
        double sum = 0.0;
#pragma GCC unroll 64
        for (int i = 0; i < tapCount; ++i)
            sum += taps[static_cast<std::size_t>(i)] * newest[-i];
        return sum;
    }

    // The same for two histories at once (every instance designs the same filter), each in
    // tap order, side by side.
    void oddTapSums(const double* newestA, const double* newestB, double& sumA, double& sumB) const noexcept
    {
#pragma GCC unroll 64
        for (int i = 0; i < tapCount; ++i)
        {
            sumA += taps[static_cast<std::size_t>(i)] * newestA[-i];
            sumB += taps[static_cast<std::size_t>(i)] * newestB[-i];
        }
    }

    // The centre tap falls on the second sample of the pair 32 pairs back.
    static constexpr int centrePairs = 32;

    // Doubled history: each input is stored twice, a ring length apart, so the newest 64
    // inputs are always one contiguous span ending at the returned pointer.
    const double* pushUp(double x) noexcept
    {
        upIndex = (upIndex + 1) & (ringSize - 1);
        upHistory[static_cast<std::size_t>(upIndex)] = x;
        upHistory[static_cast<std::size_t>(upIndex + ringSize)] = x;
        return &upHistory[static_cast<std::size_t>(upIndex + ringSize)];
    }

    // Only the first of each oversampled pair meets the odd taps, and only one second (63
    // oversampled samples back) meets the centre, so they are kept apart, the firsts in a
    // doubled ring like the inputs.
    const double* pushFirst(double first) noexcept
    {
        downIndex = (downIndex + 1) & (ringSize - 1);
        firstHistory[static_cast<std::size_t>(downIndex)] = first;
        firstHistory[static_cast<std::size_t>(downIndex + ringSize)] = first;
        return &firstHistory[static_cast<std::size_t>(downIndex + ringSize)];
    }

    double centre() const noexcept
    {
        return secondHistory[static_cast<std::size_t>((downIndex - centrePairs) & (ringSize - 1))];
    }

    void pushSecond(double second) noexcept { secondHistory[static_cast<std::size_t>(downIndex)] = second; }

    std::array<double, tapCount> taps {};
    std::array<double, 2 * ringSize> upHistory {};
    int upIndex = 0;
    std::array<double, 2 * ringSize> firstHistory {};
    std::array<double, ringSize> secondHistory {};
    int downIndex = 0;
};
