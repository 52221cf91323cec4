/*
 * Tests measureOutputStage, which renders a song through a chain's output stage at a given push.
 * It returns the loudness, true peak, loudness range and limiter gain-reduction figures. Expected
 * values come from a LoudnessMeter fed the song directly, and from sequentialReference, a plain
 * sample-by-sample loop through a MasteringChain. They are compared with exact equality for one to
 * eight workers. Other cases cover the fixed values for silence and for unmeasured peaks, and a
 * cancel before or during a render.
 */
#include "engine/chain/MasteringChain.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ScopedFlushDenormals.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

TEST(MeasureOutputStage, OutputStagePushesExactlyTheSongIntoTheMeter)
{
    // Default settings leave a quiet song unchanged apart from the latency, so the measurement
    // must equal a meter fed the song itself: any extra or missing frame would close a
    // different last block (the length is just short of a block boundary).
    const double fs = 44100.0;
    // 997 Hz at amplitude 0.1, cut to 220400 frames: 50 runs of 4410 samples (100 ms each at 44.1
    // kHz), less 100.
    auto tone = makeSineSong(997.0, 0.1, 5.0, fs);
    tone.left.resize(50 * 4410 - 100);
    tone.right.resize(50 * 4410 - 100);
    // The right channel drops to half for the first 4000 of every 9000 samples.
    for (size_t i = 0; i < tone.right.size(); ++i)
        tone.right[i] *= (i % 9000 < 4000) ? 0.5f : 1.0f; // some movement for the loudness range

    LoudnessMeter reference;
    reference.prepare(fs);
    for (size_t i = 0; i < tone.left.size(); ++i)
        reference.push(tone.left[i], tone.right[i], true);

    // Default settings and a push of 0 dB. The comparisons below are exact, not within a
    // tolerance.
    const OutputMeasurement m = measureOutputStage(tone.left, tone.right, fs, ChainSettings {}, 0.0, true);
    EXPECT_EQ(m.integratedLufs, reference.getIntegratedLoudness());
    EXPECT_EQ(m.loudnessRange, reference.getLoudnessRange());
    EXPECT_EQ(m.truePeakDbtp, 20.0 * std::log10(reference.truePeakMax));
    // The limiter never reduces gain here, so both figures are zero.
    EXPECT_EQ(m.meanLimiterGrDb, 0.0);
    EXPECT_EQ(m.maxLimiterGrDb, 0.0);
}

TEST(MeasureOutputStage, LimiterStatisticsFollowTheLimiter)
{
    const double fs = 44100.0;
    const auto song = makeProgrammeSong(6.0, fs);
    ChainSettings settings;
    // An 18 dB push drives the limiter hard. The mean reduction is a positive dB figure, and the
    // maximum is the lowest gain in dB, so it is negative.
    const OutputMeasurement limited = measureOutputStage(song.left, song.right, fs, settings, 18.0, true);
    EXPECT_GT(limited.meanLimiterGrDb, 0.5);
    EXPECT_LT(limited.maxLimiterGrDb, -3.0);
    EXPECT_LE(limited.truePeakDbtp, settings.ceilingDbtp);

    settings.limiterOn = false;
    // With the limiter off and peaks not measured, true peak comes back as -100 and loudness range
    // as 0, the same fixed values sequentialReference uses. Without limiting, the output is
    // louder.
    const OutputMeasurement unlimited = measureOutputStage(song.left, song.right, fs, settings, 18.0, false);
    EXPECT_EQ(unlimited.meanLimiterGrDb, 0.0);
    EXPECT_EQ(unlimited.maxLimiterGrDb, 0.0);
    EXPECT_EQ(unlimited.truePeakDbtp, -100.0);
    EXPECT_EQ(unlimited.loudnessRange, 0.0);
    EXPECT_GT(unlimited.integratedLufs, limited.integratedLufs);
}

TEST(MeasureOutputStage, OutputStageOfSilence)
{
    const std::vector<float> silence(96000, 0.0f);
    const OutputMeasurement m = measureOutputStage(silence, silence, 48000.0, ChainSettings {}, 6.0, true);
    // Silence measures -200 LUFS, and its true peak is held at the -150 floor. No frame is loud
    // enough to count toward the gain-reduction mean, so the mean stays 0.
    EXPECT_EQ(m.integratedLufs, -200.0);
    EXPECT_EQ(m.truePeakDbtp, -150.0);
    EXPECT_EQ(m.meanLimiterGrDb, 0.0);
}

TEST(MeasureOutputStage, ARaisedCancelStopsAWholeSongRender)
{
    const double fs = 44100.0;
    const auto song = makeProgrammeSong(6.0, fs);
    // The flag is already raised before the call, so rendering stops before the first sample.
    std::atomic<bool> cancel { true };
    const OutputMeasurement m = measureOutputStage(song.left, song.right, fs, ChainSettings {}, 0.0, true, &cancel);
    EXPECT_EQ(m.integratedLufs, -200.0); // stopped before the first sample
    // isCancelled reads the flag, and a null pointer counts as not cancelled.
    EXPECT_TRUE(isCancelled(&cancel));
    EXPECT_FALSE(isCancelled(nullptr));
}

namespace
{
// The measurement written out plainly, one sample after the other through a whole chain's
// output stage, as the reference for the multi-core render.
OutputMeasurement sequentialReference(const SyntheticSong& song, ChainSettings settings, double pushDb, bool peaks)
{
    // Held for the whole loop so every sample gets the same denormal handling. Exact equality with
    // the measured render depends on matching floating-point behaviour.
    const ScopedFlushDenormals flush;
    settings.pushDb = pushDb;
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(song.sampleRate);
    LoudnessMeter meter;
    meter.prepare(song.sampleRate);
    meter.measurePeaks = peaks;
    const auto n = static_cast<std::int64_t>(song.left.size());
    // Delay extra zero frames are fed at the end and the first delay outputs skipped, so the meter
    // receives exactly n frames.
    const std::int64_t delay = chain->getLatencySamples() + MasteringChain::oversamplingLatencySamples;
    double sum = 0.0, lowest = 0.0;
    std::int64_t counted = 0;
    for (std::int64_t j = 0; j < n + delay; ++j)
    {
        double l = j < n ? song.left[static_cast<size_t>(j)] : 0.0;
        double r = j < n ? song.right[static_cast<size_t>(j)] : 0.0;
        chain->processOutputStage(l, r);
        if (j < delay)
            continue;
        meter.push(l, r, true);
        // Only frames above 1e-4 in summed magnitude count toward the limiter figures, so silent
        // stretches do not pull the mean toward 0 dB.
        if (std::abs(l) + std::abs(r) > 1e-4)
        {
            const double gain = chain->limiter.outputGain;
            // Linear gain to dB, floored at -150 and set to -150 for a zero gain. A gain of 0.5
            // gives about -6.02 dB.
            const double g = gain > 0.0 ? std::max(20.0 * std::log10(gain), -150.0) : -150.0;
            sum += g;
            lowest = std::min(lowest, g);
            ++counted;
        }
    }
    OutputMeasurement m;
    m.integratedLufs = meter.getIntegratedLoudness();
    // When peaks are not measured, true peak and loudness range take the fixed values -100 and 0.
    m.truePeakDbtp = peaks ? std::max(20.0 * std::log10(meter.truePeakMax), -150.0) : -100.0;
    m.loudnessRange = peaks ? meter.getLoudnessRange() : 0.0;
    // The mean is negated into a positive reduction: gains of -2 and -4 dB over two frames give
    // 3.0. lowest starts at 0, so the maximum is never above 0.
    m.meanLimiterGrDb = counted > 0 ? -sum / static_cast<double>(counted) : 0.0;
    m.maxLimiterGrDb = lowest;
    return m;
}
} // namespace

TEST(MeasureOutputStage, LongSongsGiveExactlyTheSequentialResult)
{
    struct Case
    {
        const char* name;
        bool warmthOn;
        int warmthType;
        double clipper;
        double pushDb;
        bool peaks;
        bool autoRelease;
    };
    // The cases vary warmth type, clipper, push, peak measurement and auto release, so each part
    // of the output stage is compared with the reference.
    const Case cases[] = {
        { "limiter only", false, 0, 0.0, 6.0, false, true },
        { "tube and clipper, peaks", true, 1, 0.5, 10.0, true, true },
        { "tape, fixed release", true, 0, 0.0, 3.0, false, false },
        { "clipper only, peaks", false, 0, 1.0, 14.0, true, true },
    };
    const auto song = makeProgrammeSong(3.5, 44100.0); // just long enough for the multi-core render
    for (const auto& c : cases)
    {
        ChainSettings settings;
        settings.warmthOn = c.warmthOn;
        settings.warmthType = c.warmthType;
        settings.driveDb = 3.0;
        settings.clipperAmount = c.clipper;
        settings.limiterAutoRelease = c.autoRelease;
        settings.limiterReleaseMs = 80.0;
        settings.ceilingDbtp = -1.5;
        const OutputMeasurement expected = sequentialReference(song, settings, c.pushDb, c.peaks);
        // One and two workers render on the calling thread, three and more as a pipeline.
        for (const int workers : { 1, 2, 3, 8 })
        {
            // The doubles are compared with EXPECT_EQ, so the pipeline must give bit-identical
            // results, not merely close ones.
            const OutputMeasurement got = measureOutputStage(song.left, song.right, song.sampleRate, settings, c.pushDb,
                                                             c.peaks, nullptr, ParallelWork(workers));
            EXPECT_EQ(got.integratedLufs, expected.integratedLufs) << c.name << ", " << workers << " workers";
            EXPECT_EQ(got.truePeakDbtp, expected.truePeakDbtp) << c.name << ", " << workers << " workers";
            EXPECT_EQ(got.loudnessRange, expected.loudnessRange) << c.name << ", " << workers << " workers";
            EXPECT_EQ(got.meanLimiterGrDb, expected.meanLimiterGrDb) << c.name << ", " << workers << " workers";
            EXPECT_EQ(got.maxLimiterGrDb, expected.maxLimiterGrDb) << c.name << ", " << workers << " workers";
        }
    }
}

TEST(MeasureOutputStage, ACancelDuringALongRenderReturnsPromptly)
{
    // Raised from another thread while the render runs: the call must come back (the result
    // is partial and the caller discards it), on one core and as a pipeline.
    const auto song = makeProgrammeSong(10.0, 48000.0);
    // One worker covers the render on the calling thread, and three workers cover the pipeline.
    for (const int workers : { 1, 3 })
    {
        std::atomic<bool> cancel { false };
        // The flag may be set before, during or after the render begins. The test only needs the
        // call to come back, so the result is not checked.
        std::thread canceller([&cancel] { cancel = true; });
        const OutputMeasurement m = measureOutputStage(song.left, song.right, song.sampleRate, ChainSettings {}, 6.0,
                                                       true, &cancel, ParallelWork(workers));
        canceller.join();
        EXPECT_TRUE(isCancelled(&cancel));
        (void)m;
    }
}
