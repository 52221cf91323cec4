/*
 * Exercises the processor through its host-facing interface. It covers bus layouts, latency
 * reporting, the default chain's pass-through, the level-matched compare, non-finite and huge
 * input, clip counting, listen capture and host transport. It also covers block splitting, meter
 * cadence and reset, the analyser ring, allocation-free steady state, the settings file and the
 * editor. A fixture holds one processor and one MIDI buffer. Tests that need a different layout,
 * play head or parameters before preparation build a fresh processor instead. Many checks compare
 * output with input shifted by getLatencySamples(), so they only hold after prepareToPlay has run.
 */
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/processor/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The look-ahead the limiter needs at a rate, plus its fixed extra and the oversampled
// section's delay: the output delay a host must compensate.
int expectedLatency(double fs) { return static_cast<int>(std::max(std::lround(0.0025 * fs), 8L)) + 11 + 63; }

// Counts only change notifications flagged as latency changes and ignores parameter changes and
// every other change kind, so the count matches how many latency updates a host would see.
struct LatencyRecorder : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

// Fills both channels with uniform values in [-level, level) from a Mersenne Twister seeded with
// seed, so each seed gives the same buffer on every run. The left channel is filled completely
// before the right.
juce::AudioBuffer<float> noise(int numSamples, float level, unsigned seed)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, uniform(random));
    return buffer;
}

class ProcessorTest : public ::testing::Test
{
protected:
    DravonAudioProcessor processor;
    juce::MidiBuffer midi;

    void prepare(double rate = 48000.0, int block = 512) { processor.prepareToPlay(rate, block); }

    void process(juce::AudioBuffer<float>& buffer) { processor.processBlock(buffer, midi); }

    // Runs `input` through in blocks of `block` samples and returns what came out.
    juce::AudioBuffer<float> run(const juce::AudioBuffer<float>& input, int block = 512)
    {
        // The output starts as a copy of the input and is then processed in place, piece by piece.
        juce::AudioBuffer<float> output(input);
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            // The last piece is shorter when the length is not a multiple of block: 4800 samples
            // in blocks of 512 give nine full pieces and a final piece of 192.
            const int n = std::min(block, output.getNumSamples() - start);
            // The piece aliases output's channel memory from start onward, so processing writes
            // straight into output without copying. It assumes exactly two channels.
            juce::AudioBuffer<float> piece(output.getArrayOfWritePointers(), 2, start, n);
            process(piece);
        }
        return output;
    }

    void processSilence(int blocks, int block = 512)
    {
        juce::AudioBuffer<float> buffer(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            // Processing works in place, so without clearing, each block would feed the previous
            // block's output back in.
            buffer.clear();
            process(buffer);
        }
    }

    void set(const juce::String& id, float value) { processor.setParameterValue(id, value); }
};
} // namespace

TEST_F(ProcessorTest, AcceptsStereoOrMonoInWithStereoOut)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout with exactly one input bus and one output bus.
    const auto layout = [](const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    // Only a stereo output is accepted, fed by stereo or mono input. A disabled input or a
    // surround input is rejected.
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::stereo(), Set::mono())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::disabled(), Set::stereo())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layout(Set::create5point1(), Set::stereo())));
}

TEST_F(ProcessorTest, ReportsLatencyOncePerChange)
{
    LatencyRecorder host;
    processor.addListener(&host);
    int expectedChanges = 0;
    // The repeated 44100 and 192000 show that re-preparing at an unchanged latency sends no
    // notification. The total of 4 also requires that the unprepared processor reports a latency
    // other than 184.
    for (double rate : { 44100.0, 44100.0, 48000.0, 96000.0, 192000.0, 192000.0 })
    {
        // The change is predicted before prepare runs, by comparing the currently reported latency
        // with the new rate's value.
        const bool changes = processor.getLatencySamples() != expectedLatency(rate);
        prepare(rate);
        expectedChanges += changes ? 1 : 0;
        EXPECT_EQ(processor.getLatencySamples(), expectedLatency(rate)) << rate;
        EXPECT_EQ(host.latencyChanges, expectedChanges) << rate;
        // The compare's delay line is one sample longer than the reported latency, for example 195
        // at 48 kHz.
        EXPECT_EQ(processor.getCompare().getDelayLength(), static_cast<std::size_t>(expectedLatency(rate) + 1));
    }
    processor.removeListener(&host);
    EXPECT_EQ(expectedChanges, 4);
}

TEST_F(ProcessorTest, DefaultChainDelaysQuietAudioByTheReportedLatency)
{
    prepare();
    const auto input = noise(48000 / 4, 0.25f, 1);
    const auto output = run(input);
    const int latency = processor.getLatencySamples();
    // The first latency samples are not checked here; every later sample must equal the input from
    // latency samples earlier, within 1e-6.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - latency), 1e-6f) << i;
}

TEST_F(ProcessorTest, CompareOutputsTheLevelMatchedInputDelayedByTheLatency)
{
    // The heavy chain settings below would alter the master output, so an exact match afterwards
    // shows the compare path bypasses them entirely.
    prepare();
    // Whatever the chain does, the compare hears the unprocessed input.
    set("in_trim", 9.0f);
    set("gl_on", 1.0f);
    set("sat_on", 1.0f);
    set("lim_clip", 60.0f);
    processor.getCompare().setMatchGainDb(-6.0);
    processor.transport.compareOriginal = true;

    // 0.1 s: too short for the short-term meters, so the match gain stays put.
    const auto input = noise(4800, 0.5f, 2);
    const auto output = run(input);
    const int latency = processor.getLatencySamples();
    // -6 dB gives 10^(-0.3), about 0.5012, which is the factor every delayed input sample must be
    // scaled by.
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        // The compare's delay starts out holding zeros, so the first latency output samples are
        // exact zeros, not merely small values.
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ(output.getSample(ch, i), 0.0f);
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ(output.getSample(ch, i), input.getSample(ch, i - latency) * gain);
    }
}

// With defaults, quiet audio comes out unchanged, so input and output loudness are equal. Over 8 s
// (384000 samples), a match gain started at 10 dB must therefore settle within 0.2 dB of zero.
TEST_F(ProcessorTest, MatchGainGlidesToZeroWhenLoudnessIsEqual)
{
    prepare();
    processor.getCompare().setMatchGainDb(10.0);
    const auto input = noise(48000 * 8, 0.1f, 3);
    run(input);
    EXPECT_LT(std::abs(processor.getCompare().getMatchGainDb()), 0.2);
}

// Without prepareToPlay, the buffer must come back bit-identical, with no latency shift at all.
TEST_F(ProcessorTest, BeforePrepareAudioPassesThrough)
{
    auto buffer = noise(256, 0.5f, 4);
    const auto original = buffer;
    process(buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i));
}

// The layout must be set before prepare. The test buffer still has two channels, and its right
// channel's noise is expected to be ignored.
TEST_F(ProcessorTest, MonoInputFeedsBothChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    prepare();
    const auto input = noise(4096, 0.3f, 5);
    const auto output = run(input);
    const int latency = processor.getLatencySamples();
    for (int i = latency; i < input.getNumSamples(); ++i)
    {
        ASSERT_NEAR(output.getSample(0, i), input.getSample(0, i - latency), 1e-6f);
        // The right output must equal the left bit for bit, so input channel 1 plays no part when
        // the input bus is mono.
        ASSERT_EQ(output.getSample(1, i), output.getSample(0, i));
    }
}

TEST_F(ProcessorTest, NonFiniteInputIsTreatedAsSilence)
{
    prepare();
    auto buffer = noise(512, 0.5f, 6);
    buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 20, std::numeric_limits<float>::infinity());
    buffer.setSample(0, 30, -std::numeric_limits<float>::infinity());
    // The same poisoned block is fed four times, on copies, so that any non-finite state carried
    // between blocks would show up in later output. The meters must also stay finite and count no
    // clips.
    for (int b = 0; b < 4; ++b)
    {
        auto copy = buffer;
        process(copy);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(copy.getSample(ch, i)));
    }
    EXPECT_TRUE(std::isfinite(processor.meters.inShortTerm.load()));
    EXPECT_TRUE(std::isfinite(processor.meters.correlation.load()));
    EXPECT_EQ(processor.meters.clipCount.load(), 0);
}

TEST_F(ProcessorTest, BypassKeepsTheReportedLatency)
{
    // The host compensates for the reported latency also while it bypasses the plug-in: the
    // bypassed signal must come out exactly that late, or it jumps ahead in time (and a mono
    // input must still reach both sides).
    for (const bool monoInput : { false, true })
    {
        DravonAudioProcessor fresh;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        ASSERT_TRUE(fresh.setBusesLayout(layout));
        fresh.prepareToPlay(48000.0, 512);
        const int latency = fresh.getLatencySamples();
        const auto input = noise(2048, 0.3f, 9);
        juce::AudioBuffer<float> output(input);
        // 2048 is a multiple of 512, so every view is a full 512-sample block. Equality is exact,
        // and the first latency samples must be zeros.
        for (int start = 0; start < output.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, start, 512);
            fresh.processBlockBypassed(view, midi);
        }
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float left = i >= latency ? input.getSample(0, i - latency) : 0.0f;
            // With mono input, the right output must carry the delayed left input, not the unused
            // second channel of the test buffer.
            const float right = i >= latency ? input.getSample(monoInput ? 0 : 1, i - latency) : 0.0f;
            ASSERT_EQ(output.getSample(0, i), left) << (monoInput ? "mono " : "stereo ") << i;
            ASSERT_EQ(output.getSample(1, i), right) << (monoInput ? "mono " : "stereo ") << i;
        }
    }
}

TEST_F(ProcessorTest, HugeFiniteInputGivesFiniteOutput)
{
    // A host sending samples near the largest float (a broken plug-in before this one) must
    // still get finite audio and meters back, from the master and from the level-matched
    // compare alike.
    for (const bool compare : { false, true })
    {
        DravonAudioProcessor fresh;
        fresh.setParameterValue("mb_on", 1.0f);
        fresh.setParameterValue("gl_on", 1.0f);
        fresh.setParameterValue("sat_on", 1.0f);
        fresh.setParameterValue("sp_mode", 3.0f);
        fresh.transport.compareOriginal = compare;
        fresh.prepareToPlay(48000.0, 512);
        int bad = 0;
        // Blocks 0 to 100 run at normal level so the chain settles first. The remaining 299 blocks
        // are scaled by the largest float, on the master path in one pass and on the compare path
        // in the other.
        for (int b = 0; b < 400; ++b)
        {
            auto buffer = noise(512, 0.5f, 6 + b);
            buffer.applyGain(b > 100 ? std::numeric_limits<float>::max() : 1.0f); // up to half the largest float
            juce::MidiBuffer m;
            fresh.processBlock(buffer, m);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    bad += std::isfinite(buffer.getSample(ch, i)) ? 0 : 1;
        }
        EXPECT_EQ(bad, 0) << (compare ? "compare" : "master");
        EXPECT_TRUE(std::isfinite(fresh.meters.outShortTerm.load()));
        EXPECT_TRUE(std::isfinite(fresh.meters.correlation.load()));
    }
}

TEST_F(ProcessorTest, ClipsCountOnTheThirdOverSampleOfARun)
{
    struct Case
    {
        std::vector<float> left, right;
        int clips;
    };
    // The clip threshold lies between these two values: four unders in a row count nothing, while
    // three overs count.
    const float over = 0.9995f, under = 0.9994f;
    // A run counts once, at its third over sample, however long it lasts. One sample below the
    // threshold ends the run. Polarity does not matter. A sample is over when either channel is,
    // so alternating channels still form one run.
    const Case cases[] {
        { { over, over, over }, {}, 1 },
        { { over, over, over, over, over, over }, {}, 1 },
        { { over, over, 0.1f, over, over }, {}, 0 },
        { { over, over, 0.1f, over, over, over }, {}, 1 },
        { { over, over, over, 0.0f, -over, -over, -over }, {}, 2 },
        { {}, { -over, -over, -over }, 1 },
        { { over, 0.0f, over }, { 0.0f, over, 0.0f }, 1 },
        { { under, under, under, under }, {}, 0 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor per case makes the clip count and run state start at zero.
        DravonAudioProcessor fresh;
        fresh.prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        for (std::size_t i = 0; i < c.left.size(); ++i)
            buffer.setSample(0, static_cast<int>(i), c.left[i]);
        for (std::size_t i = 0; i < c.right.size(); ++i)
            buffer.setSample(1, static_cast<int>(i), c.right[i]);
        fresh.processBlock(buffer, midi);
        EXPECT_EQ(fresh.meters.clipCount.load(), c.clips);
    }
}

// Two overs at the end of the first 8-sample block and one at the start of the next (on the other
// channel) make three in a row. The count only appears after the second block, so the run state
// carries across block boundaries.
TEST_F(ProcessorTest, AClipRunContinuesAcrossBlocks)
{
    prepare(48000.0, 8);
    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    buffer.setSample(0, 6, 1.0f);
    buffer.setSample(0, 7, 1.0f);
    process(buffer);
    EXPECT_EQ(processor.meters.clipCount.load(), 0);
    buffer.clear();
    buffer.setSample(1, 0, -1.0f);
    process(buffer);
    EXPECT_EQ(processor.meters.clipCount.load(), 1);
}

TEST_F(ProcessorTest, CaptureStartsAtTheFirstLoudSample)
{
    prepare(48000.0, 256);
    processor.startListening(10000);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    buffer.setSample(0, 50, 0.0019f); // below the onset: skipped
    buffer.setSample(0, 100, 0.002f); // at the onset: the first captured sample
    buffer.setSample(1, 101, -0.5f);
    const auto input = buffer;
    process(buffer);

    EXPECT_TRUE(processor.capture.captureStarted.load());
    // 156 is 256 - 100: capture begins at sample 100 and takes the rest of the block. That is
    // still short of the 10000 requested, so it is not complete.
    EXPECT_EQ(processor.capture.capturedSamples.load(), 156);
    EXPECT_FLOAT_EQ(processor.getListenCapture().getLeft()[0], 0.002f);
    EXPECT_FLOAT_EQ(processor.getListenCapture().getRight()[1], -0.5f);
    EXPECT_FALSE(processor.capture.captureComplete.load());

    // Later quiet samples are kept: only leading silence is skipped.
    buffer.clear();
    process(buffer);
    // The second, all-zero block is captured whole: 156 + 256 = 412.
    EXPECT_EQ(processor.capture.capturedSamples.load(), 156 + 256);
}

TEST_F(ProcessorTest, SilenceBeforeTheSongCapturesNothing)
{
    prepare(48000.0, 256);
    processor.startListening(10000);
    processSilence(4, 256);
    EXPECT_EQ(processor.capture.capturedSamples.load(), 0);
    EXPECT_FALSE(processor.capture.captureStarted.load());
}

// The first block fills 512 of the 1000 samples. The second supplies only 1000 - 512 = 488, so
// capture index 999 is its sample 487 and the rest of that block is dropped.
TEST_F(ProcessorTest, AFullCaptureCompletesAndDropsTheRest)
{
    prepare(48000.0, 512);
    processor.startListening(1000);
    auto buffer = noise(512, 0.5f, 7);
    const auto input = buffer;
    process(buffer);
    EXPECT_FALSE(processor.capture.captureComplete.load());
    buffer = noise(512, 0.5f, 8);
    const auto second = buffer;
    process(buffer);
    EXPECT_TRUE(processor.capture.captureComplete.load());
    EXPECT_EQ(processor.capture.capturedSamples.load(), 1000);
    EXPECT_EQ(processor.getListenCapture().getLeft()[511], input.getSample(0, 511));
    EXPECT_EQ(processor.getListenCapture().getRight()[999], second.getSample(1, 487));
}

TEST_F(ProcessorTest, HostStopEndsALongCaptureOnly)
{
    struct Case
    {
        double secondsBeforeStop;
        bool completes;
    };
    // At 8000 Hz, 25 s is ceil(390.625) = 391 blocks and 15 s is ceil(234.375) = 235 blocks, both
    // well short of the 480000-sample (60 s) capacity. A host stop ends the capture after the
    // longer run but not after the shorter one.
    for (const auto& c : { Case { 25.0, true }, Case { 15.0, false } })
    {
        // A low rate keeps the long captures quick to run.
        const double rate = 8000.0;
        DravonAudioProcessor fresh;
        FakePlayHead playHead;
        fresh.setPlayHead(&playHead);
        fresh.prepareToPlay(rate, 512);
        playHead.playing = true;
        juce::AudioBuffer<float> block(2, 512);
        // Processing one block while the play head reports playing makes the processor see the
        // host as playing before listening starts.
        fresh.processBlock(block, midi); // the host is seen playing
        fresh.startListening(static_cast<std::size_t>(rate * 60));

        const auto loud = noise(512, 0.3f, 9);
        const int blocks = static_cast<int>(std::ceil(c.secondsBeforeStop * rate / 512));
        for (int b = 0; b < blocks; ++b)
        {
            block.makeCopyOf(loud);
            fresh.processBlock(block, midi);
        }
        EXPECT_FALSE(fresh.capture.captureComplete.load());

        playHead.playing = false;
        block.makeCopyOf(loud);
        fresh.processBlock(block, midi);
        EXPECT_EQ(fresh.capture.captureComplete.load(), c.completes) << c.secondsBeforeStop;
        EXPECT_FALSE(fresh.capture.hostWasPlaying.load());
        // Samples keep coming while listening stays on.
        EXPECT_EQ(fresh.capture.capturedSamples.load(), static_cast<std::int64_t>(blocks + 1) * 512);
        fresh.setPlayHead(nullptr);
    }
}

// The play state is tracked even with no capture running. A play head that reports no position
// leaves the previous state in place.
TEST_F(ProcessorTest, TransportIsFollowedWithoutListening)
{
    FakePlayHead playHead;
    processor.setPlayHead(&playHead);
    prepare();
    playHead.playing = true;
    processSilence(1);
    EXPECT_TRUE(processor.capture.hostWasPlaying.load());
    playHead.reportsPosition = false;
    playHead.playing = false;
    processSilence(1);
    EXPECT_TRUE(processor.capture.hostWasPlaying.load()); // no position: the last state stands
    playHead.reportsPosition = true;
    processSilence(1);
    EXPECT_FALSE(processor.capture.hostWasPlaying.load());
    processor.setPlayHead(nullptr);
}

// 3 * 512 + 1 = 1537 samples with a maximum of 512 run as pieces of 512, 512, 512 and 1. That is
// four pieces, hence four publications.
TEST_F(ProcessorTest, LongBlocksRunAsPiecesOfTheMaximumSize)
{
    prepare(48000.0, 512);
    const auto input = noise(3 * 512 + 1, 0.2f, 10);
    auto buffer = input;
    process(buffer);
    EXPECT_EQ(processor.getMetering().getBlocksSinceIntegratedRefresh(), 4); // published four times
    const int latency = processor.getLatencySamples();
    for (int i = latency; i < input.getNumSamples(); ++i)
        ASSERT_NEAR(buffer.getSample(0, i), input.getSample(0, i - latency), 1e-6f);
}

// A zero block size is raised to 1, so a 100-sample block runs as 100 one-sample pieces.
TEST_F(ProcessorTest, ZeroBlockSizeMeansOneSamplePieces)
{
    prepare(48000.0, 0);
    EXPECT_EQ(processor.getMaxBlockSize(), 1);
    processSilence(1, 100);
    EXPECT_EQ(processor.getMetering().getBlocksSinceIntegratedRefresh(), 100);
}

// The integrated value is first published on the 9th block. The range is published on the 45th (8
// + 1 + 35 + 1). Presetting the range to 99 makes its first write visible, because silence yields
// a range of 0.
TEST_F(ProcessorTest, IntegratedEveryNinthBlockAndRangeEveryFortyFifth)
{
    prepare(48000.0, 512);
    processor.meters.loudnessRange = 99.0f;
    processSilence(8);
    EXPECT_EQ(processor.meters.outIntegrated.load(), -70.0f);
    processSilence(1);
    EXPECT_NE(processor.meters.outIntegrated.load(), -70.0f);
    processSilence(35);
    EXPECT_EQ(processor.meters.loudnessRange.load(), 99.0f);
    processSilence(1);
    EXPECT_EQ(processor.meters.loudnessRange.load(), 0.0f);
}

// Before any preparation, the meters hold their starting values, and an empty analyser ring
// returns 0 samples even with null destinations.
TEST_F(ProcessorTest, MetersStartAtTheirInitialValues)
{
    const auto& m = processor.meters;
    EXPECT_EQ(m.correlation.load(), 1.0f);
    EXPECT_EQ(m.truePeakMax.load(), -100.0f);
    EXPECT_EQ(m.outMomentary.load(), -70.0f);
    EXPECT_EQ(m.loudnessRange.load(), 0.0f);
    EXPECT_EQ(processor.readAnalyserSamples(nullptr, nullptr, 16), 0);
}

TEST_F(ProcessorTest, MeterResetClearsPeaksClipsAndAverages)
{
    prepare();
    // Full-scale noise whose first three left samples are exactly 1.0 gives a clip run in every
    // block, and lim_push drives the limiter into gain reduction.
    auto loud = noise(512, 1.0f, 11);
    loud.setSample(0, 0, 1.0f);
    loud.setSample(0, 1, 1.0f);
    loud.setSample(0, 2, 1.0f);
    set("lim_push", 12.0f);
    for (int b = 0; b < 40; ++b)
    {
        auto copy = loud;
        process(copy);
    }
    // The instantaneous reduction reads negative while the running average below reads positive,
    // so the two meters use opposite signs.
    EXPECT_LT(processor.meters.limiterGr.load(), 0.0f);
    processSilence(5); // the chain's tail runs out; the average holds while silent
    EXPECT_GT(processor.meters.clipCount.load(), 0);
    EXPECT_GT(processor.meters.averageLimiterGr.load(), 0.0f);

    // The reset is only requested here. The next processed block carries it out and clears the
    // pending flag. That block's 512 samples, about 0.01067 s, become the only measured time.
    processor.requestMeterReset();
    processSilence(1);
    EXPECT_FALSE(processor.getMetering().isResetPending());
    EXPECT_EQ(processor.meters.clipCount.load(), 0);
    EXPECT_EQ(processor.meters.averageLimiterGr.load(), 0.0f);
    EXPECT_GE(processor.meters.truePeakMax.load(), -150.0f);
    EXPECT_LT(processor.meters.truePeakMax.load(), -100.0f);
    EXPECT_FLOAT_EQ(processor.meters.secondsMeasured.load(), 512.0f / 48000.0f);
}

TEST_F(ProcessorTest, StereoCorrelationOfTheOutput)
{
    prepare();
    auto input = noise(48000, 0.2f, 12);
    // The right channel is the left negated, so after 1 s of output the correlation must sit
    // within 1e-3 of -1.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample(1, i, -input.getSample(0, i));
    run(input);
    EXPECT_NEAR(processor.meters.correlation.load(), -1.0f, 1e-3f);
}

TEST_F(ProcessorTest, AnalyserRingCarriesTheOutput)
{
    prepare();
    const auto output = run(noise(3 * 512, 0.2f, 13));
    std::vector<float> left(4096), right(4096);
    // The ring returns exactly the processed output, in order, and reading consumes it, so an
    // immediate second read returns 0.
    ASSERT_EQ(processor.readAnalyserSamples(left.data(), right.data(), 4096), 3 * 512);
    for (int i = 0; i < 3 * 512; ++i)
    {
        ASSERT_EQ(left[static_cast<std::size_t>(i)], output.getSample(0, i));
        ASSERT_EQ(right[static_cast<std::size_t>(i)], output.getSample(1, i));
    }
    EXPECT_EQ(processor.readAnalyserSamples(left.data(), right.data(), 4096), 0);
}

TEST_F(ProcessorTest, APreparationOnAnotherThreadLeavesTheWindowOnlyTheNewOutput)
{
    // Some hosts prepare on a thread of their own while the window reads the analyser: the
    // preparation only asks for the old samples to go, and the window's next read drops
    // them itself, so what it then reads is the output made after the preparation.
    prepare();
    run(noise(3 * 512, 0.2f, 21));
    // The thread is joined before the next run, so preparation and processing never overlap. Only
    // the samples made afterwards at 44100 Hz and 256 are read back.
    std::thread host([this] { prepare(44100.0, 256); });
    host.join();
    const auto output = run(noise(2 * 256, 0.2f, 22), 256);
    std::vector<float> left(4096), right(4096);
    ASSERT_EQ(processor.readAnalyserSamples(left.data(), right.data(), 4096), 2 * 256);
    for (int i = 0; i < 2 * 256; ++i)
    {
        ASSERT_EQ(left[static_cast<std::size_t>(i)], output.getSample(0, i));
        ASSERT_EQ(right[static_cast<std::size_t>(i)], output.getSample(1, i));
    }

    // A window that opens later starts from nothing: it drops what the ring holds.
    run(noise(512, 0.2f, 23), 256);
    // Discarding reports how many samples it dropped: the 512 just processed.
    EXPECT_EQ(processor.discardAnalyserSamples(), 512);
    EXPECT_EQ(processor.readAnalyserSamples(left.data(), right.data(), 4096), 0);
}

TEST_F(ProcessorTest, SteadyStateProcessingAllocatesNothing)
{
    for (const bool everything : { false, true })
    {
        // Both passes keep listening on with a 48000-sample capture. The second pass also turns on
        // every stage and the compare path, so each of those paths is counted.
        DravonAudioProcessor fresh;
        if (everything)
        {
            for (const auto& [id, value] :
                 std::initializer_list<std::pair<const char*, float>> { { "tb_2", 3.0f },
                                                                        { "eq_lc", 40.0f },
                                                                        { "eq_b2_g", -2.0f },
                                                                        { "st_mono", 120.0f },
                                                                        { "st_width", 130.0f },
                                                                        { "mb_on", 1.0f },
                                                                        { "gl_on", 1.0f },
                                                                        { "sat_on", 1.0f },
                                                                        { "lim_clip", 50.0f },
                                                                        { "lim_push", 6.0f },
                                                                        { "sp_mode", 3.0f },
                                                                        { "dither", 2.0f } })
                fresh.setParameterValue(id, value);
            fresh.transport.compareOriginal = true;
        }
        fresh.prepareToPlay(48000.0, 512);
        fresh.startListening(48000);
        const auto input = noise(512, 0.5f, 14);
        juce::AudioBuffer<float> buffer(2, 512);
        // Four warm-up blocks run outside the counter so that any first-use allocation is
        // excluded. Only the next 50 blocks are counted.
        for (int b = 0; b < 4; ++b)
        {
            // Passing true asks JUCE to avoid reallocating the buffer, so the copy itself does not
            // show up in the allocation count.
            buffer.makeCopyOf(input, true);
            fresh.processBlock(buffer, midi);
        }
        std::size_t allocations = 0;
        {
            const ScopedAllocationCount counter;
            for (int b = 0; b < 50; ++b)
            {
                buffer.makeCopyOf(input, true);
                fresh.processBlock(buffer, midi);
            }
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0u) << (everything ? "every stage on" : "defaults");
    }
}

TEST_F(ProcessorTest, SettingsFileLivesInTheUsersConfigFolder)
{
    auto& settings = processor.getSettings();
    // The path is built from the home folder plus .config/Vesk/Vesk.settings. Saving writes to
    // that real file in the home folder of whoever runs the tests.
    const auto expected =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config/Vesk/Vesk.settings");
    EXPECT_EQ(settings.getFile(), expected);
    settings.setValue("scale", 1.25);
    EXPECT_TRUE(settings.save());
    EXPECT_TRUE(expected.existsAsFile());
}

TEST_F(ProcessorTest, HasAnEditor)
{
    // Which window it is, the editor's own tests say.
    EXPECT_TRUE(processor.hasEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    // The editor is owned by the test through unique_ptr and must refer back to this processor.
    EXPECT_EQ(&editor->processor, &processor);
}
