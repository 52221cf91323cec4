#include "engine/planner/MasterItMeasurements.h"

#include "engine/chain/MasteringChain.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/space/SpaceProfile.h"
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
double linearToDb(double gain) { return gain > 0.0 ? std::max(20.0 * std::log10(gain), -150.0) : -150.0; }

// Everything a measurement takes from the chain's output, frame by frame.
class OutputCollector
{
public:
    OutputCollector(double sampleRate, bool measurePeaks, bool limiterOn) : limiterCounts(limiterOn)
    {
        meter = std::make_unique<LoudnessMeter>();
        meter->prepare(sampleRate);
        meter->measurePeaks = measurePeaks;
    }

    void take(double left, double right, double limiterGain)
    {
        meter->push(left, right, true);
        if (std::abs(left) + std::abs(right) > 1e-4) // the limiter's work counts where there is music
        {
            const double g = limiterCounts ? linearToDb(limiterGain) : 0.0;
            grSum += g;
            grMin = std::min(grMin, g);
            ++grCounted;
        }
    }

    OutputMeasurement result() const
    {
        OutputMeasurement m;
        m.integratedLufs = meter->getIntegratedLoudness();
        m.truePeakDbtp = meter->measurePeaks ? linearToDb(meter->truePeakMax) : -100.0;
        m.loudnessRange = meter->measurePeaks ? meter->getLoudnessRange() : 0.0;
        m.meanLimiterGrDb = grCounted > 0 ? -grSum / static_cast<double>(grCounted) : 0.0;
        m.maxLimiterGrDb = grMin;
        return m;
    }

private:
    std::unique_ptr<LoudnessMeter> meter;
    bool limiterCounts;
    double grSum = 0.0;
    double grMin = 0.0;
    std::int64_t grCounted = 0;
};

struct Song
{
    const std::vector<float>& left;
    const std::vector<float>& right;
    std::int64_t n;

    // The song, then silence to flush the chain's delay.
    void frame(std::int64_t j, double& l, double& r) const noexcept
    {
        l = j < n ? static_cast<double>(left[static_cast<size_t>(j)]) : 0.0;
        r = j < n ? static_cast<double>(right[static_cast<size_t>(j)]) : 0.0;
    }
};

// The straightforward render: the whole output stage and the measurement on one thread.
OutputMeasurement measureSequentially(const Song& song, double sampleRate, const ChainSettings& settings,
                                      bool measurePeaks, const std::atomic<bool>* cancel)
{
    auto chain = makeOfflineChain(settings, sampleRate);
    OutputCollector collector(sampleRate, measurePeaks, settings.limiterOn);
    const std::int64_t delay = chain->getLatencySamples() + MasteringChain::oversamplingLatencySamples;
    constexpr std::int64_t block = 4096;
    std::vector<double> l(block), r(block), gains(block);
    const std::int64_t total = song.n + delay;
    for (std::int64_t start = 0; start < total; start += block)
    {
        if (start % cancelPollInterval == 0 && isCancelled(cancel))
            break;
        const std::int64_t count = std::min(block, total - start);
        for (std::int64_t k = 0; k < count; ++k)
            song.frame(start + k, l[static_cast<size_t>(k)], r[static_cast<size_t>(k)]);
        chain->processOutputStageBlock(l.data(), r.data(), static_cast<int>(count), gains.data());
        for (std::int64_t k = 0; k < count; ++k)
            if (start + k >= delay) // the first outputs are the pipeline's own delay
                collector.take(l[static_cast<size_t>(k)], r[static_cast<size_t>(k)], gains[static_cast<size_t>(k)]);
    }
    return collector.result();
}

// The same render as a three-stage pipeline: push and the oversampled Warmth and clipper
// section, then the limiter, then the meter. Each stage runs its part of the sequential
// computation in the same order on the same values, so the result is bit-identical. The first
// stage is a chain with its limiter switched off, whose output is the oversampled section's
// output delayed by exactly the limiter's bypass delay; dropping that delay gives the limiter of
// the second stage the very samples the whole chain's limiter would see.
struct alignas(ParallelWork::cacheLineBytes) SectionStage
{
    const Song& song;
    std::unique_ptr<MasteringChain> chain;
    std::int64_t bypassDelay = 0;
    std::int64_t frames = 0; // through the section: the song, then flushing both delays
    std::int64_t next = 0;

    void operator()(ParallelWork::Block& block)
    {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ParallelWork::blockFrames), frames - next));
        for (std::size_t k = 0; k < count; ++k)
            song.frame(next + static_cast<std::int64_t>(k), block.left[k], block.right[k]);
        chain->processOutputStageBlock(block.left.data(), block.right.data(), static_cast<int>(count));
        // The first outputs are the bypass delay's own: dropped.
        const auto skip =
            static_cast<std::size_t>(std::clamp<std::int64_t>(bypassDelay - next, 0, static_cast<std::int64_t>(count)));
        if (skip > 0)
        {
            std::copy(block.left.begin() + static_cast<std::ptrdiff_t>(skip),
                      block.left.begin() + static_cast<std::ptrdiff_t>(count), block.left.begin());
            std::copy(block.right.begin() + static_cast<std::ptrdiff_t>(skip),
                      block.right.begin() + static_cast<std::ptrdiff_t>(count), block.right.begin());
        }
        next += static_cast<std::int64_t>(count);
        block.count = count - skip;
    }
};

struct alignas(ParallelWork::cacheLineBytes) LimiterStage
{
    TruePeakLimiter limiter;

    void operator()(ParallelWork::Block& block) noexcept
    {
        limiter.processBlock(block.left.data(), block.right.data(), static_cast<int>(block.count), block.extra.data());
    }
};

struct alignas(ParallelWork::cacheLineBytes) MeterStage
{
    OutputCollector collector;
    std::int64_t delay = 0; // the limiter's and the oversampling's
    const std::atomic<bool>* cancel = nullptr;
    std::int64_t t = 0;

    bool operator()(const ParallelWork::Block& block)
    {
        if (isCancelled(cancel))
            return false;
        for (size_t i = 0; i < block.count; ++i, ++t)
            if (t >= delay)
                collector.take(block.left[i], block.right[i], block.extra[i]);
        return true;
    }
};

OutputMeasurement measurePipelined(const Song& song, double sampleRate, const ChainSettings& settings,
                                   bool measurePeaks, const std::atomic<bool>* cancel, const ParallelWork& parallel)
{
    LimiterStage limiting;
    limiting.limiter.setSettings(settings.ceilingDbtp, settings.limiterReleaseMs, settings.limiterAutoRelease);
    limiting.limiter.prepare(sampleRate);
    const std::int64_t limiterDelay = limiting.limiter.delaySamples();

    ChainSettings sectionSettings = settings;
    sectionSettings.limiterOn = false;
    SectionStage section { song, makeOfflineChain(sectionSettings, sampleRate) };
    section.bypassDelay = section.chain->getLatencySamples();
    section.frames = song.n + limiterDelay + MasteringChain::oversamplingLatencySamples + section.bypassDelay;

    MeterStage metering { OutputCollector(sampleRate, measurePeaks, true),
                          limiterDelay + MasteringChain::oversamplingLatencySamples, cancel };
    parallel.runPipeline(std::ref(section), { std::ref(limiting) }, std::ref(metering));
    return metering.collector.result();
}

// The pipeline pays off only with a worker for each of its stages and a song long enough;
// Space and dither come after the limiter and are not part of it (Master It switches both off).
bool canPipeline(const ChainSettings& settings, std::int64_t n, const ParallelWork& parallel)
{
    constexpr std::int64_t shortestPipelinedSong = 1 << 17;
    return settings.limiterOn && settings.spaceMode == SpaceProfile::offMode && settings.ditherBits <= 0
           && n >= shortestPipelinedSong && parallel.pipelinesOnCores(1);
}
} // namespace

OutputMeasurement measureOutputStage(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                     ChainSettings settings, double pushDb, bool measurePeaks,
                                     const std::atomic<bool>* cancel, const ParallelWork& parallel)
{
    const ScopedFlushDenormals flushDenormals;
    settings.pushDb = pushDb;
    const Song song { left, right, static_cast<std::int64_t>(std::min(left.size(), right.size())) };
    if (canPipeline(settings, song.n, parallel))
        return measurePipelined(song, sampleRate, settings, measurePeaks, cancel, parallel);
    return measureSequentially(song, sampleRate, settings, measurePeaks, cancel);
}

std::unique_ptr<MasteringChain> makeOfflineChain(const ChainSettings& settings, double sampleRate)
{
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(sampleRate);
    return chain;
}
