/*
 * Tests the planner's measurement helpers: the level histogram's percentiles, the per-band tone
 * limits, the glue and multiband band-level detectors, and the song-wide octave bands. It also
 * tests denormal flushing, the tone-pass render job, and the multiband compressor run over a whole
 * song. Most measurements are compared with a reference that processes sample by sample on one
 * thread. The parallel paths take a ParallelWork worker count and must give equal floats for each
 * count. Every path that takes a cancel flag is also run with the flag already raised, and must
 * then return false.
 */
#include "engine/planner/MasterItMeasurements.h"
#include "engine/chain/MasteringChain.h"
#include "engine/dsp/MultibandCompressor.h"
#include "engine/measure/LevelHistogram.h"
#include "engine/measure/SpectrumAnalyser.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/planner/TonePassJob.h"
#include "engine/support/ScopedFlushDenormals.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
// The RMS detector reads a sine as its peak level.
double sineLevelDb(double amplitude) { return 20.0 * std::log10(amplitude); }

// Second-order Butterworth high-pass magnitude, from the analogue prototype.
double butterworthHighPassGain(double f, double corner)
{
    // x is the squared ratio f / corner, so |H| = x / sqrt(1 + x^2). At 40 Hz with a 90 Hz corner,
    // x = 0.1975 and the gain is 0.1938.
    const double x = (f / corner) * (f / corner);
    return x / std::sqrt(1.0 + x * x);
}
} // namespace

TEST(LevelHistogram, PercentilesOfSimpleContents)
{
    LevelHistogram empty;
    // An empty histogram reports the neutral level of -40 dB.
    EXPECT_EQ(empty.percentile(90.0), -40.0);

    LevelHistogram single;
    single.add(-12.0);
    for (double p : { 1.0, 50.0, 90.0, 100.0 })
        EXPECT_EQ(single.percentile(p), -12.0) << p;

    LevelHistogram tooLoud;
    tooLoud.add(20.0);
    // A 20 dB entry lies past the top of the range and reads 11.75, the lower edge of the highest
    // bin.
    EXPECT_EQ(tooLoud.percentile(90.0), 11.75);

    LevelHistogram tooQuiet;
    tooQuiet.add(-300.0);
    // A -300 dB entry lies below the range and reads -120, the bottom of the histogram.
    EXPECT_EQ(tooQuiet.percentile(50.0), -120.0);
}

TEST(LevelHistogram, PercentileWalksTheDistribution)
{
    LevelHistogram h;
    for (int i = 0; i < 100; ++i)
        h.add(-50.0 + 0.5 * i);           // -50 .. -0.5 dB in 0.5 dB steps
    // 10 percent of 100 entries is the 10th one, -50 + 0.5 * 9 = -45.5.
    EXPECT_EQ(h.percentile(10.0), -45.5); // the 10th entry
    // 90 percent is the 90th entry, -50 + 0.5 * 89 = -5.5.
    EXPECT_EQ(h.percentile(90.0), -5.5);  // the 90th entry
    EXPECT_EQ(h.percentile(100.0), -0.5);
}

TEST(MasterItMeasurements, ToneLimitsPerBand)
{
    const double cuts[10] = { -10, -8, -8, -8, -8, -8, -8, -8, -8, -10 };
    const double boosts[10] = { 4, 5, 5, 5, 5, 5, 5, 3.5, 2.5, 2.5 };
    for (int band = 0; band < 10; ++band)
    {
        EXPECT_EQ(getToneCutLimit(band), cuts[band]) << band;
        EXPECT_EQ(getToneBoostLimit(band), boosts[band]) << band;
    }
    // A band index outside 0 to 9 gets a 5 dB boost limit.
    EXPECT_EQ(getToneBoostLimit(-1), 5.0);
}

TEST(MasterItMeasurements, GlueLevelReadsASineAtItsPeak)
{
    const double fs = 48000.0;
    const auto tone = makeSineSong(1000.0, 0.25, 3.0, fs);
    for (double sidechainHz : { 0.0, 10.0, 90.0 })
    {
        // A 1000 Hz tone lies far above every sidechain corner tried (0, 10 and 90 Hz), so all
        // three must read the same peak level.
        const double level = measureGlueLevel(tone.left, tone.right, fs, 8.0, 90.0, sidechainHz);
        // Bin edges are 0.25 dB apart; the bin holding the level reports its lower edge.
        EXPECT_LE(level, sineLevelDb(0.25) + 0.05) << sidechainHz;
        // The window runs from 0.35 dB below to 0.05 dB above: reporting a bin's lower edge can
        // cost up to 0.25 dB, plus some detector ripple.
        EXPECT_GT(level, sineLevelDb(0.25) - 0.35) << sidechainHz;
    }
}

TEST(MasterItMeasurements, GlueSidechainRemovesBassBeforeTheDetector)
{
    const double fs = 44100.0;
    const auto bass = makeSineSong(40.0, 0.5, 4.0, fs);
    // A 10 Hz corner leaves the 40 Hz tone almost whole: x = 16 and the gain is 16 / sqrt(257),
    // about 0.998.
    const double plain = measureGlueLevel(bass.left, bass.right, fs, 8.0, 50.0, 10.0);
    const double filtered = measureGlueLevel(bass.left, bass.right, fs, 8.0, 50.0, 90.0);
    // The 8 ms detector ripples on a 40 Hz tone, so the median sits within about a dB.
    EXPECT_NEAR(plain, sineLevelDb(0.5), 1.0);
    // The 90 Hz corner cuts the 40 Hz tone to about 0.194 of its amplitude, so it reads about
    // -20.3 dB instead of -6.0 dB.
    EXPECT_NEAR(filtered, sineLevelDb(0.5 * butterworthHighPassGain(40.0, 90.0)), 1.0);
}

TEST(MasterItMeasurements, SilenceAndNearSilenceReportTheNeutralLevel)
{
    const double fs = 44100.0;
    const auto quiet = makeSineSong(1000.0, 0.00005, 2.0, fs); // about -86 dB
    const double rms[3] = { 20.0, 8.0, 4.0 };
    EXPECT_EQ(measureGlueLevel(quiet.left, quiet.right, fs, 8.0, 90.0, 90.0), -40.0);
    // The crossovers are at 150 and 3000 Hz, and each of the three bands has its own RMS time from
    // rms.
    const auto bands = measureBandLevels(quiet.left, quiet.right, fs, 150.0, 3000.0, rms);
    for (double level : bands)
        EXPECT_EQ(level, -40.0);

    const std::vector<float> silence(88200, 0.0f);
    EXPECT_EQ(measureGlueLevel(silence, silence, fs, 8.0, 90.0, 0.0), -40.0);
}

TEST(MasterItMeasurements, BandLevelsFindEachToneInItsBand)
{
    struct Case
    {
        double frequencyHz;
        int band;
    };
    // 60 Hz lies below the 150 Hz crossover, 1000 Hz between the crossovers and 9000 Hz above 3000
    // Hz.
    const Case cases[] = { { 60.0, 0 }, { 1000.0, 1 }, { 9000.0, 2 } };
    const double fs = 44100.0;
    const double rms[3] = { 20.0, 8.0, 4.0 };
    for (const auto& c : cases)
    {
        const auto tone = makeSineSong(c.frequencyHz, 0.3, 3.0, fs);
        const auto levels = measureBandLevels(tone.left, tone.right, fs, 150.0, 3000.0, rms);
        for (int k = 0; k < 3; ++k)
        {
            // Every other band must read at least 20 dB below the tone, a limit on leakage through
            // the crossover slopes.
            if (k == c.band)
                EXPECT_NEAR(levels[static_cast<size_t>(k)], sineLevelDb(0.3), 0.5) << c.frequencyHz;
            else
                EXPECT_LT(levels[static_cast<size_t>(k)], sineLevelDb(0.3) - 20.0) << c.frequencyHz << " band " << k;
        }
    }
}

TEST(MasterItMeasurements, SongOctaveBandsMatchTheAnalysersOwnPass)
{
    struct Case
    {
        double sampleRate;
        double seconds;
    };
    const Case cases[] = { { 44100.0, 6.0 }, { 96000.0, 3.0 }, { 22050.0, 8.0 } };
    for (const auto& c : cases)
    {
        auto song = makeProgrammeSong(c.seconds, c.sampleRate);
        // A silent stretch in the middle must be skipped the same way.
        for (size_t i = song.left.size() / 3; i < song.left.size() / 2; ++i)
            song.left[i] = song.right[i] = 0.0f;
        // The analyser's own single pass is the reference, and it is run once before the parallel
        // runs are compared with it.
        const auto count = static_cast<std::int64_t>(song.left.size());

        SpectrumAnalyser own;
        ASSERT_TRUE(own.accumulateSong(song.left.data(), song.right.data(), count));
        for (const int workers : { 1, 2, 4, 8 })
        {
            BandCurve bands {};
            ASSERT_TRUE(measureSongOctaveBands(song.left.data(), song.right.data(), count, c.sampleRate, nullptr, bands,
                                               ParallelWork(workers)));
            // The whole array is compared exactly, so splitting the frames among 1, 2, 4 or 8
            // workers must not change a single bit.
            EXPECT_EQ(bands, own.getOctaveBands(c.sampleRate)) << c.sampleRate << ", " << workers << " workers";
        }
    }
}

TEST(MasterItMeasurements, SongOctaveBandsOfTooLittleOrCancelled)
{
    const auto song = makeProgrammeSong(2.0, 44100.0);
    BandCurve bands {};
    bands[3] = 7.0;
    // 8191 samples are rejected as too few to measure.
    EXPECT_FALSE(measureSongOctaveBands(song.left.data(), song.right.data(), 8191, 44100.0, nullptr, bands));
    const std::vector<float> silence(20000, 0.0f);
    EXPECT_FALSE(measureSongOctaveBands(silence.data(), silence.data(), 20000, 44100.0, nullptr, bands));
    // The cancel flag is raised before the call starts, so the measurement must stop without
    // writing a result.
    std::atomic<bool> cancel { true };
    EXPECT_FALSE(measureSongOctaveBands(song.left.data(), song.right.data(),
                                        static_cast<std::int64_t>(song.left.size()), 44100.0, &cancel, bands));
    // bands[3] was preset to 7 as a marker; none of the three failing calls may write to bands.
    EXPECT_EQ(bands[3], 7.0); // untouched
}

TEST(ScopedFlushDenormals, FlushesOnlyInsideItsScope)
{
    if (!ScopedFlushDenormals::isSupported())
        GTEST_SKIP() << "no denormal control on this architecture";
    // volatile makes the multiply happen at run time under the current floating-point mode,
    // instead of being folded at compile time; 1e-310 * 0.5 is about 5e-311, still subnormal and
    // nonzero when not flushed.
    volatile double tiny = 1e-310; // a denormal
    volatile double factor = 0.5;
    {
        const ScopedFlushDenormals flush;
        const double inside = tiny * factor;
        EXPECT_EQ(inside, 0.0);
    }
    const double outside = tiny * factor;
    EXPECT_GT(outside, 0.0);
}

TEST(TonePassJob, RendersWithTheSettingsAsTheyAreAtEachRun)
{
    const double fs = 44100.0;
    const auto song = makeProgrammeSong(2.0, fs);
    const auto n = static_cast<std::int64_t>(song.left.size());
    std::vector<float> outLeft(song.left.size()), outRight(song.right.size());
    ChainSettings settings;
    const TonePassJob job { settings, fs, n, song.left, song.right, outLeft, outRight };

    ASSERT_TRUE(job.run());
    EXPECT_EQ(outLeft, song.left); // neutral settings: the first half of the chain passes untouched
    EXPECT_EQ(outRight, song.right);

    settings.inputTrimDb = 6.0; // the job sees the change: it holds a reference
    ASSERT_TRUE(job.run());
    // +6 dB is a linear gain of about 1.995.
    const double gain = std::pow(10.0, 6.0 / 20.0);
    for (size_t i = 0; i < outLeft.size(); i += 997)
        EXPECT_NEAR(outLeft[i], song.left[i] * gain, 1e-6) << i;

    std::atomic<bool> cancel { true };
    const TonePassJob cancelled { settings, fs, n, song.left, song.right, outLeft, outRight, &cancel };
    EXPECT_FALSE(cancelled.run());
}

TEST(MasterItMeasurements, MultibandOverASongEqualsTheCompressorSampleBySample)
{
    const double fs = 44100.0;
    const auto song = makeProgrammeSong(3.0, fs, 2.0);
    MultibandSettings settings;
    settings.mix = 0.8;
    settings.bandGainDb[1] = 1.5;
    const double thresholds[3] = { -24.0, -30.0, -36.0 };
    for (size_t b = 0; b < 3; ++b)
    {
        settings.band[b].thresholdDb = thresholds[b];
        settings.band[b].ratio = 2.5;
        // The RMS times fall by band, 20, 10 and about 6.67 ms, so each band runs its own detector
        // timing.
        settings.band[b].rmsMs = 20.0 / static_cast<double>(b + 1);
    }
    settings.band[2].autoRelease = true;

    MultibandCompressor reference;
    reference.prepare(fs);
    reference.setSettings(settings);
    std::vector<float> expectedLeft = song.left, expectedRight = song.right;
    // The reference runs one sample at a time in double precision and rounds each result to float,
    // as the song buffers store it.
    for (size_t i = 0; i < expectedLeft.size(); ++i)
    {
        double l = expectedLeft[i], r = expectedRight[i];
        reference.process(l, r);
        expectedLeft[i] = static_cast<float>(l);
        expectedRight[i] = static_cast<float>(r);
    }

    for (const int workers : { 1, 2, 3 })
    {
        MultibandCompressor compressor;
        compressor.prepare(fs);
        compressor.setSettings(settings);
        std::vector<float> left = song.left, right = song.right;
        // The song-wide run must equal the sample-by-sample reference exactly, for each worker
        // count.
        ASSERT_TRUE(runMultibandOverSong(compressor, left, right, nullptr, ParallelWork(workers)));
        EXPECT_EQ(left, expectedLeft) << workers << " workers";
        EXPECT_EQ(right, expectedRight) << workers << " workers";

        std::atomic<bool> cancel { true };
        // The same compressor is reused after a full run, and with the cancel flag already raised
        // it must return false.
        EXPECT_FALSE(runMultibandOverSong(compressor, left, right, &cancel, ParallelWork(workers)));
    }
}

TEST(TonePassJob, LongSongsGiveExactlyTheChainsTonePass)
{
    // Long enough for the two-core render: it must equal the chain's own first half, and a
    // cancel stops it on either path.
    const double fs = 48000.0;
    const auto song = makeProgrammeSong(3.5, fs);
    const auto n = static_cast<std::int64_t>(song.left.size());
    ChainSettings settings;
    settings.inputTrimDb = 3.0;
    const double gains[10] = { -4.0, 2.5, 1.0, 0.0, -1.5, 0.5, 2.0, -3.0, 1.5, -6.0 };
    for (int b = 0; b < 10; ++b)
        settings.toneGainDb[b] = gains[b];
    settings.eq.lowCutHz = 24.0;
    settings.eq.lowCut24 = true;
    settings.eq.bellDb[1] = 2.0;
    settings.bassMonoHz = 100.0;
    settings.width = 1.15;

    std::vector<float> expectedLeft(song.left.size()), expectedRight(song.right.size());
    {
        // Denormals are flushed while the reference renders, so the bit-exact comparison below is
        // made against that floating-point mode.
        const ScopedFlushDenormals flush;
        MasteringChain chain;
        chain.setSettings(settings, true);
        chain.prepare(fs);
        for (size_t i = 0; i < song.left.size(); ++i)
        {
            double l = song.left[i], r = song.right[i];
            chain.processSample(l, r, true);
            expectedLeft[i] = static_cast<float>(l);
            expectedRight[i] = static_cast<float>(r);
        }
    }

    for (const int workers : { 1, 2 }) // the whole chain on one core, or its two halves side by side
    {
        std::vector<float> outLeft(song.left.size()), outRight(song.right.size());
        // There is no cancel flag here; one worker renders the whole chain and two workers run its
        // halves side by side, as the loop comment says.
        const TonePassJob job { settings,  fs,         n,
                                song.left, song.right, outLeft,
                                outRight,  nullptr,    ParallelWork(workers) };
        ASSERT_TRUE(job.run());
        EXPECT_EQ(outLeft, expectedLeft) << workers << " workers";
        EXPECT_EQ(outRight, expectedRight) << workers << " workers";

        std::atomic<bool> cancel { true };
        const TonePassJob cancelled { settings,  fs,         n,
                                      song.left, song.right, outLeft,
                                      outRight,  &cancel,    ParallelWork(workers) };
        EXPECT_FALSE(cancelled.run()) << workers << " workers";
    }
}
