#include "engine/planner/MasterItMeasurements.h"

#include "engine/chain/MasteringChain.h"
#include "engine/dsp/TruePeakLimiter.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/space/SpaceProfile.h"
#include "engine/support/BlockPipe.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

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
    for (std::int64_t j = 0; j < song.n + delay; ++j)
    {
        if (j % cancelPollInterval == 0 && isCancelled(cancel))
            break;
        double l, r;
        song.frame(j, l, r);
        chain->processOutputStage(l, r);
        if (j >= delay) // the first outputs are the pipeline's own delay
            collector.take(l, r, chain->limiter.outputGain);
    }
    return collector.result();
}

// The same render as a three-stage pipeline on three cores: push and the oversampled Warmth
// and clipper section, then the limiter, then the meter. Each stage runs its part of the
// sequential computation in the same order on the same values, so the result is bit-identical.
// The first stage is a chain with its limiter switched off, whose output is the oversampled
// section's output delayed by exactly the limiter's bypass delay; dropping that delay gives the
// limiter of the second stage the very samples the whole chain's limiter would see.
class PipelinedRender
{
public:
    PipelinedRender(const Song& songToRender, double rate, const ChainSettings& chainSettings, bool peaks,
                    const std::atomic<bool>* cancelFlag)
        : song(songToRender), sampleRate(rate), settings(chainSettings), measurePeaks(peaks), cancel(cancelFlag)
    {
        TruePeakLimiter probe;
        probe.prepare(sampleRate);
        limiterDelay = probe.delaySamples();
        framesThroughLimiter = song.n + limiterDelay + MasteringChain::oversamplingLatencySamples;
    }

    // False when a stage could not run (no thread, no memory); the caller then renders alone.
    bool run(OutputMeasurement& measurement)
    {
        std::thread sectionThread;
        std::thread limiterThread;
        try
        {
            sectionThread = std::thread([this] { guarded([this] { runSection(); }); });
            limiterThread = std::thread([this] { guarded([this] { runLimiter(); }); });
        }
        catch (const std::system_error&)
        {
            failed = true;
        }
        if (!failed)
        {
            try
            {
                OutputCollector collector(sampleRate, measurePeaks, true);
                collect(collector);
                measurement = collector.result();
            }
            catch (...)
            {
                failed = true; // the stages are stopped and joined below before anything unwinds
            }
        }
        stopStages();
        if (sectionThread.joinable())
            sectionThread.join();
        if (limiterThread.joinable())
            limiterThread.join();
        return !failed;
    }

private:
    static constexpr size_t blockCount = 6;
    static constexpr size_t blockFrames = 8192;

    const Song& song;
    const double sampleRate;
    const ChainSettings& settings;
    const bool measurePeaks;
    const std::atomic<bool>* cancel;
    std::int64_t limiterDelay = 0;
    std::int64_t framesThroughLimiter = 0;
    BlockPipe toLimiter { blockCount, blockFrames };
    BlockPipe toMeter { blockCount, blockFrames };
    std::atomic<bool> failed { false };

    void stopStages()
    {
        toLimiter.abort();
        toMeter.abort();
    }

    template <typename Stage>
    void guarded(Stage&& stage) noexcept
    {
        try
        {
            stage();
        }
        catch (...)
        {
            failed = true;
            stopStages();
        }
    }

    void runSection()
    {
        const ScopedFlushDenormals flushDenormals;
        ChainSettings sectionSettings = settings;
        sectionSettings.limiterOn = false;
        auto chain = makeOfflineChain(sectionSettings, sampleRate);
        const std::int64_t bypassDelay = chain->getLatencySamples();
        const std::int64_t total = framesThroughLimiter + bypassDelay;
        BlockPipe::Writer toNextStage(toLimiter);
        for (std::int64_t j = 0; j < total; ++j)
        {
            double l, r;
            song.frame(j, l, r);
            chain->processOutputStage(l, r);
            if (j < bypassDelay)
                continue;
            if (!toNextStage.put(l, r))
                return; // aborted
        }
        toNextStage.finish();
    }

    void runLimiter()
    {
        const ScopedFlushDenormals flushDenormals;
        TruePeakLimiter limiter;
        limiter.setSettings(settings.ceilingDbtp, settings.limiterReleaseMs, settings.limiterAutoRelease);
        limiter.prepare(sampleRate);
        while (BlockPipe::Block* in = toLimiter.receive())
        {
            BlockPipe::Block* out = toMeter.acquire();
            if (out == nullptr)
            {
                toLimiter.abort();
                return;
            }
            for (size_t i = 0; i < in->count; ++i)
            {
                double l = in->left[i];
                double r = in->right[i];
                limiter.process(l, r);
                out->left[i] = l;
                out->right[i] = r;
                out->extra[i] = limiter.outputGain;
            }
            out->count = in->count;
            toLimiter.recycle(in);
            toMeter.send(out);
        }
        toMeter.finish();
    }

    void collect(OutputCollector& collector)
    {
        const std::int64_t delay = limiterDelay + MasteringChain::oversamplingLatencySamples;
        std::int64_t t = 0;
        while (BlockPipe::Block* block = toMeter.receive())
        {
            if (isCancelled(cancel))
                return;
            for (size_t i = 0; i < block->count; ++i, ++t)
                if (t >= delay)
                    collector.take(block->left[i], block->right[i], block->extra[i]);
            toMeter.recycle(block);
        }
    }
};

// The pipeline pays off only with spare cores and a song long enough; Space and dither come
// after the limiter and are not part of it (Master It switches both off).
bool canPipeline(const ChainSettings& settings, std::int64_t n)
{
    constexpr std::int64_t shortestPipelinedSong = 1 << 17;
    return settings.limiterOn && settings.spaceMode == SpaceProfile::offMode && settings.ditherBits <= 0
           && n >= shortestPipelinedSong && std::thread::hardware_concurrency() >= 3;
}
} // namespace

OutputMeasurement measureOutputStage(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                     ChainSettings settings, double pushDb, bool measurePeaks,
                                     const std::atomic<bool>* cancel)
{
    const ScopedFlushDenormals flushDenormals;
    settings.pushDb = pushDb;
    const Song song { left, right, static_cast<std::int64_t>(std::min(left.size(), right.size())) };
    if (canPipeline(settings, song.n))
    {
        PipelinedRender render(song, sampleRate, settings, measurePeaks, cancel);
        OutputMeasurement measurement;
        if (render.run(measurement))
            return measurement;
    }
    return measureSequentially(song, sampleRate, settings, measurePeaks, cancel);
}

std::unique_ptr<MasteringChain> makeOfflineChain(const ChainSettings& settings, double sampleRate)
{
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(sampleRate);
    return chain;
}
