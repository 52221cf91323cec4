/*
 * Upsamples and downsamples a stereo pair by two with one half-band filter whose taps come from
 * HalfBandOversampler, keeping six flat histories. Each call first stores its new input behind the
 * kept older values, then runs the tap sum over the newest values. The first oversampled value is
 * twice the tap sum and the second is a delayed input. Downsampling adds the tap sum over the
 * first values to half a second value taken centreBack back. The block calls run the same sums
 * through a vector kernel chosen at run time.
 */
#include "engine/dsp/StereoHalfBandOversampler.h"

#include "engine/support/Lanes.h"
#include "engine/support/VectorLevel.h"

#include <algorithm>
#include <cstring>

namespace
{
// Short alias; the class member taps, the coefficient array, hides it inside the class's own
// methods.
constexpr int taps = StereoHalfBandOversampler::tapCount;

// out[k] = scale x (sum over i in order of tap i x newest[k - i]) + (centre ? 0.5 x centre[k] : 0),
// for k = 0..n-1, several outputs side by side in each vector and several vectors at once
// (each output's sum still runs tap by tap, as the scalar code does).
template <typename V>
[[gnu::always_inline]] inline void finishGroup(V sum, const double* centre, double scale, int at, double* out) noexcept
{
    // With a centre array the result is 0.5 x centre + sum and scale is unused; otherwise it is
    // scale x sum. These are the same operands as the scalar tail, so each lane matches it.
    const V result =
        centre != nullptr ? broadcastLanes<V>(0.5) * loadLanes<V>(centre + at) + sum : broadcastLanes<V>(scale) * sum;
    storeLanes<V>(out + at, result);
}

// Four vectors of outputs at once, each sum in its own register.
template <typename V>
[[gnu::always_inline]] inline void firFourGroups(const double* tapValues, const double* newest, int k, double scale,
                                                 const double* centre, double* out) noexcept
{
    constexpr int lanes = LaneCount<V>::value;
    // Four independent sums let the adds of different groups overlap instead of waiting on one
    // register.
    V s0 {}, s1 {}, s2 {}, s3 {};
    const double* x = newest + k;
#pragma GCC unroll 8
    // Each accumulator still adds its terms in tap order 0..taps-1, as oddTapSum does, which keeps
    // the results identical.
    for (int i = 0; i < taps; ++i)
    {
        const V t = broadcastLanes<V>(tapValues[i]);
        // Loads reach taps-1 values before x; the history's kept prefix in front of the block
        // supplies them.
        s0 = s0 + t * loadLanes<V>(x - i);
        s1 = s1 + t * loadLanes<V>(x + lanes - i);
        s2 = s2 + t * loadLanes<V>(x + 2 * lanes - i);
        s3 = s3 + t * loadLanes<V>(x + 3 * lanes - i);
    }
    finishGroup(s0, centre, scale, k, out);
    finishGroup(s1, centre, scale, k + lanes, out);
    finishGroup(s2, centre, scale, k + 2 * lanes, out);
    finishGroup(s3, centre, scale, k + 3 * lanes, out);
}

template <typename V>
[[gnu::always_inline]] inline void firOneGroup(const double* tapValues, const double* newest, int k, double scale,
                                               const double* centre, double* out) noexcept
{
    // One vector of outputs for what is left after the four-group steps.
    V s {};
    for (int i = 0; i < taps; ++i)
        s = s + broadcastLanes<V>(tapValues[i]) * loadLanes<V>(newest + k - i);
    finishGroup(s, centre, scale, k, out);
}

template <typename V>
[[gnu::always_inline]] inline void firBlock(const double* tapValues, const double* newest, int n, double scale,
                                            const double* centre, double* out) noexcept
{
    constexpr int lanes = LaneCount<V>::value;
    int k = 0;
    // For example, with 4 lanes and n = 37: two four-group steps cover 32 outputs, one single
    // group covers 4 more, and the scalar loop does the last one.
    for (; k + 4 * lanes <= n; k += 4 * lanes)
        firFourGroups<V>(tapValues, newest, k, scale, centre, out);
    for (; k + lanes <= n; k += lanes)
        firOneGroup<V>(tapValues, newest, k, scale, centre, out);
    for (; k < n; ++k)
    {
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
            sum += tapValues[i] * newest[k - i];
        // Scalar tail with the same order and the same rule as finishGroup.
        out[k] = centre != nullptr ? 0.5 * centre[k] + sum : scale * sum;
    }
}

void firBaseline(const double* t, const double* x, int n, double scale, const double* c, double* out) noexcept
{
    // Two-lane kernel, used on machines without the wider instruction sets and on builds other
    // than x86-64.
    firBlock<Lanes2>(t, x, n, scale, c, out);
}

#if defined(__x86_64__)
// The target attribute compiles only this function for AVX2, so it must be reached only when
// vectorLevel reports at least that level.
__attribute__((target("avx2"))) void firAvx2(const double* t, const double* x, int n, double scale, const double* c,
                                             double* out) noexcept
{
    firBlock<Lanes4>(t, x, n, scale, c, out);
}

__attribute__((target("avx512f"))) void firAvx512(const double* t, const double* x, int n, double scale,
                                                  const double* c, double* out) noexcept
{
    firBlock<Lanes8>(t, x, n, scale, c, out);
}
#endif

void fir(const double* t, const double* x, int n, double scale, const double* c, double* out) noexcept
{
#if defined(__x86_64__)
    // Picks the widest kernel the running machine supports.
    switch (vectorLevel())
    {
        case VectorLevel::avx512:
            firAvx512(t, x, n, scale, c, out);
            return;
        case VectorLevel::avx2:
            firAvx2(t, x, n, scale, c, out);
            return;
        case VectorLevel::baseline:
            break;
    }
#endif
    // Reached for the baseline level and on every build other than x86-64.
    firBaseline(t, x, n, scale, c, out);
}
} // namespace

StereoHalfBandOversampler::StereoHalfBandOversampler()
{
    // Taking the taps from a HalfBandOversampler keeps the coefficients identical to the
    // per-channel class.
    const HalfBandOversampler design; // one place designs the filter
    for (int i = 0; i < tapCount; ++i)
        taps[static_cast<std::size_t>(i)] = design.tap(i);
    // Zeroes the histories and sets both counts to kept.
    reset();
}

void StereoHalfBandOversampler::reset() noexcept
{
    for (History* h : { &upLeft, &upRight, &firstLeft, &firstRight, &secondLeft, &secondRight })
        h->fill(0.0);
    // The first kept entries, all zero, act as the silent past that every new window reaches back
    // into.
    upCount = kept;
    downCount = kept;
}

template <std::size_t Count>
void StereoHalfBandOversampler::makeRoom(const std::array<History*, Count>& histories, int& count, int n) noexcept
{
    // Needs count >= kept (reset ensures it) and n <= maxBlock.
    if (count + n <= capacity)
        return;
    // The last kept values move to the front, so the next window is still contiguous. Afterwards
    // kept + n <= capacity - 1, since capacity = kept + 1 + maxBlock.
    for (History* h : histories)
        std::memmove(h->data(), h->data() + count - kept, sizeof(double) * static_cast<std::size_t>(kept));
    count = kept;
}

double StereoHalfBandOversampler::oddTapSum(const double* newest) const noexcept
{
    double sum = 0.0;
    // Adds from the newest value backwards, tap i times the value i back.
    for (int i = 0; i < tapCount; ++i)
        sum += taps[static_cast<std::size_t>(i)] * newest[-i];
    return sum;
}

void StereoHalfBandOversampler::upsample(double left, double right, double& leftFirst, double& leftSecond,
                                         double& rightFirst, double& rightSecond) noexcept
{
    makeRoom<2>({ &upLeft, &upRight }, upCount, 1);
    const auto at = static_cast<std::size_t>(upCount++);
    // The input is stored before the sum so that the sum includes it.
    upLeft[at] = left;
    upRight[at] = right;
    leftFirst = 2.0 * oddTapSum(&upLeft[at]); // halfway between the inputs 32 and 31 back
    rightFirst = 2.0 * oddTapSum(&upRight[at]);
    leftSecond = upLeft[at - 31]; // the input 31 back
    rightSecond = upRight[at - 31];
}

void StereoHalfBandOversampler::downsample(double leftFirst, double leftSecond, double rightFirst, double rightSecond,
                                           double& left, double& right) noexcept
{
    makeRoom<4>({ &firstLeft, &firstRight, &secondLeft, &secondRight }, downCount, 1);
    const auto at = static_cast<std::size_t>(downCount++);
    firstLeft[at] = leftFirst;
    firstRight[at] = rightFirst;
    // The centre value is read centreBack entries back, before this call's second values are
    // stored at the current position.
    left = 0.5 * secondLeft[at - centreBack] + oddTapSum(&firstLeft[at]);
    right = 0.5 * secondRight[at - centreBack] + oddTapSum(&firstRight[at]);
    secondLeft[at] = leftSecond;
    secondRight[at] = rightSecond;
}

void StereoHalfBandOversampler::upsampleBlock(const double* left, const double* right, int n, double* leftFirst,
                                              double* leftSecond, double* rightFirst, double* rightSecond) noexcept
{
    // The whole block must fit behind the kept history before anything is copied.
    makeRoom<2>({ &upLeft, &upRight }, upCount, n);
    const auto at = static_cast<std::size_t>(upCount);
    // Inputs are copied first so that the kernel reads one run: the kept history followed by this
    // block.
    std::memcpy(&upLeft[at], left, sizeof(double) * static_cast<std::size_t>(n));
    std::memcpy(&upRight[at], right, sizeof(double) * static_cast<std::size_t>(n));
    upCount += n;
    // Scale 2.0 and no centre gives the same first value as upsample.
    fir(taps.data(), &upLeft[at], n, 2.0, nullptr, leftFirst);
    fir(taps.data(), &upRight[at], n, 2.0, nullptr, rightFirst);
    // For n > 31 these delayed values reach into this block's own newly copied inputs.
    std::memcpy(leftSecond, &upLeft[at - 31], sizeof(double) * static_cast<std::size_t>(n));
    std::memcpy(rightSecond, &upRight[at - 31], sizeof(double) * static_cast<std::size_t>(n));
}

void StereoHalfBandOversampler::downsampleBlock(const double* leftFirst, const double* leftSecond,
                                                const double* rightFirst, const double* rightSecond, int n,
                                                double* left, double* right) noexcept
{
    // All four histories share downCount, so they move together.
    makeRoom<4>({ &firstLeft, &firstRight, &secondLeft, &secondRight }, downCount, n);
    const auto at = static_cast<std::size_t>(downCount);
    const auto bytes = sizeof(double) * static_cast<std::size_t>(n);
    std::memcpy(&firstLeft[at], leftFirst, bytes);
    std::memcpy(&firstRight[at], rightFirst, bytes);
    std::memcpy(&secondLeft[at], leftSecond, bytes);
    std::memcpy(&secondRight[at], rightSecond, bytes);
    downCount += n;
    // The centre of output k is the second of the pair 32 back, from the history or the block.
    fir(taps.data(), &firstLeft[at], n, 1.0, &secondLeft[at - centreBack], left);
    // Same kernel and scale for the right channel, reading its own histories.
    fir(taps.data(), &firstRight[at], n, 1.0, &secondRight[at - centreBack], right);
}
