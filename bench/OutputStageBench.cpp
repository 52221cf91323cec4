#include "engine/dsp/Dither.h"
#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/Saturator.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/measure/TruePeakDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

// Costs of the output stage per stereo sample: the limiter and the oversampled Warmth
// section run through every offline render of Master It, so these dominate its time.
namespace
{
constexpr int blockLength = 48000;

struct StereoBlock
{
    std::vector<double> left, right;
};

// Noise with a low body and loud bursts, peaking near full scale, so that the limiter works.
StereoBlock loudProgramme(double gain)
{
    StereoBlock b;
    std::uint32_t seed = 0x12345678u;
    double lowL = 0.0, lowR = 0.0;
    for (int i = 0; i < blockLength; ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double w1 = static_cast<double>(seed) / 4294967296.0 - 0.5;
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double w2 = static_cast<double>(seed) / 4294967296.0 - 0.5;
        lowL = 0.98 * lowL + w1;
        lowR = 0.98 * lowR + w2;
        const double burst = (i % 4800) < 480 ? 2.5 : 1.0;
        b.left.push_back(gain * burst * (0.05 * lowL + 0.3 * w1));
        b.right.push_back(gain * burst * (0.05 * lowR + 0.3 * w2));
    }
    return b;
}

// Runs one pass over the block per benchmark iteration and reports the processor time of
// one stereo sample in nanoseconds (processor time, so other load on the machine counts
// less; the time columns are per block).
template <typename Pass>
void runPerStereoSample(benchmark::State& state, Pass&& pass)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const std::clock_t start = std::clock();
        benchmark::DoNotOptimize(pass());
        seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["ns_per_stereo_sample"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * blockLength);
}
} // namespace

static void BM_TruePeakDetectorStereo(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(1.0);
    TruePeakDetector left, right;
    runPerStereoSample(state, [&] {
        double peak = 0.0;
        for (int i = 0; i < blockLength; ++i)
        {
            peak = std::max(peak, left.process(in.left[static_cast<size_t>(i)]));
            peak = std::max(peak, right.process(in.right[static_cast<size_t>(i)]));
        }
        return peak;
    });
}
BENCHMARK(BM_TruePeakDetectorStereo);

static void BM_TruePeakLimiter(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(3.0); // about 10 dB over the ceiling
    TruePeakLimiter limiter;
    limiter.setSettings(-1.0, 120.0, state.range(0) != 0);
    limiter.prepare(48000.0);
    runPerStereoSample(state, [&] {
        double sum = 0.0;
        for (int i = 0; i < blockLength; ++i)
        {
            double l = in.left[static_cast<size_t>(i)];
            double r = in.right[static_cast<size_t>(i)];
            limiter.process(l, r);
            sum += l + r;
        }
        return sum;
    });
}
BENCHMARK(BM_TruePeakLimiter)->ArgName("autoRelease")->Arg(1)->Arg(0);

namespace
{
// The Warmth curve the oversampled-section benchmarks shape with (6 dB drive, 80 % wet).
Saturator benchWarmth(const benchmark::State& state)
{
    Saturator warmth;
    warmth.setSettings(static_cast<WarmthType>(state.range(0)), 6.0, 0.8);
    return warmth;
}

// The oversampled section through per-channel calls: up, shape the four
// values, down; returns the sum of the output so nothing is optimised away.
template <typename Shape>
double perChannelSection(const StereoBlock& in, HalfBandOversampler& upDownLeft, HalfBandOversampler& upDownRight,
                         Shape&& shape)
{
    double sum = 0.0;
    for (int i = 0; i < blockLength; ++i)
    {
        double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
        upDownLeft.upsample(in.left[static_cast<size_t>(i)], l1, l2);
        upDownRight.upsample(in.right[static_cast<size_t>(i)], r1, r2);
        l1 = shape(l1);
        l2 = shape(l2);
        r1 = shape(r1);
        r2 = shape(r2);
        sum += upDownLeft.downsample(l1, l2) + upDownRight.downsample(r1, r2);
    }
    return sum;
}
} // namespace

// The chain's oversampled section with Warmth on: up, shape the four values, down.
static void BM_OversampledWarmth(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(0.5);
    HalfBandOversampler upDownLeft, upDownRight;
    const Saturator warmth = benchWarmth(state);
    runPerStereoSample(state, [&] {
        return perChannelSection(in, upDownLeft, upDownRight, [&](double x) { return warmth.process(x); });
    });
}
BENCHMARK(BM_OversampledWarmth)->ArgName("type")->Arg(0)->Arg(1)->Arg(2);

// The same section through the stereo entry points (both channels' sums side by side).
static void BM_OversampledWarmthStereoPair(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(0.5);
    HalfBandOversampler upDownLeft, upDownRight;
    const Saturator warmth = benchWarmth(state);
    runPerStereoSample(state, [&] {
        double sum = 0.0;
        for (int i = 0; i < blockLength; ++i)
        {
            double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0, l = 0.0, r = 0.0;
            HalfBandOversampler::upsampleStereo(upDownLeft, upDownRight, in.left[static_cast<size_t>(i)],
                                                in.right[static_cast<size_t>(i)], l1, l2, r1, r2);
            l1 = warmth.process(l1);
            l2 = warmth.process(l2);
            r1 = warmth.process(r1);
            r2 = warmth.process(r2);
            HalfBandOversampler::downsampleStereo(upDownLeft, upDownRight, l1, l2, r1, r2, l, r);
            sum += l + r;
        }
        return sum;
    });
}
BENCHMARK(BM_OversampledWarmthStereoPair)->ArgName("type")->Arg(0)->Arg(1)->Arg(2);

// The oversampler alone (no shaping), to separate filter cost from curve cost.
static void BM_HalfBandOversamplerStereo(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(0.5);
    HalfBandOversampler upDownLeft, upDownRight;
    runPerStereoSample(state,
                       [&] { return perChannelSection(in, upDownLeft, upDownRight, [](double x) { return x; }); });
}
BENCHMARK(BM_HalfBandOversamplerStereo);

// 16-bit dither at the end of the chain: left, then right, from one generator.
static void BM_Dither16(benchmark::State& state)
{
    const StereoBlock in = loudProgramme(0.25);
    Dither dither;
    dither.setSettings(16);
    runPerStereoSample(state, [&] {
        double sum = 0.0;
        for (int i = 0; i < blockLength; ++i)
            sum += dither.process(in.left[static_cast<size_t>(i)]) + dither.process(in.right[static_cast<size_t>(i)]);
        return sum;
    });
}
BENCHMARK(BM_Dither16);
