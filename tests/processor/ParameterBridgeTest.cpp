/*
 * Checks the bridge between the processor's host parameters and its ChainSettings and
 * assist-choice records. Tests write plain values through setParameterValue, or straight into the
 * tree's raw atomics, and then compare what getChainSettings or getAssistChoices builds against
 * expected numbers. HostRecorder is attached as a listener around writes and counts value changes
 * and gesture begins and ends per parameter index, so tests can check what a host would be told.
 * Google Test builds a new fixture for each test, so parameter writes never carry from one test
 * into the next.
 */
#include "engine/chain/ChainSettingsRanges.h"
#include "processor/DravonAudioProcessor.h"
#include "processor/ParameterLayout.h"
#include "tests/processor/HostRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace
{
class ParameterBridgeTest : public ::testing::Test
{
protected:
    DravonAudioProcessor processor;

    // Reads the stored plain value in the parameter's own units, with no conversion, so tests see
    // exactly what was written.
    float plain(const juce::String& id) { return processor.parameters.getRawParameterValue(id)->load(); }
    // Writes in plain units through the processor's own entry point, the path whose snapping,
    // clamping and rejection of bad input the tests below pin down.
    void set(const juce::String& id, float value) { processor.setParameterValue(id, value); }
};

// Compares every member of a compressor record. Knee 6 dB and mix 1.0 are the same for all four
// compressors, and makeup defaults to 0. Attack and side-chain get tolerances because they pass
// through single-precision float parameters on skewed or logarithmic ranges.
void expectCompressor(const CompressorSettings& c, double thr, double ratio, double att, double rel, double rms,
                      double sidechain, bool autoRelease, double makeup = 0.0)
{
    EXPECT_DOUBLE_EQ(c.thresholdDb, thr);
    EXPECT_DOUBLE_EQ(c.ratio, ratio);
    EXPECT_DOUBLE_EQ(c.kneeDb, 6.0);
    EXPECT_NEAR(c.attackMs, att, 1e-5);
    EXPECT_DOUBLE_EQ(c.releaseMs, rel);
    EXPECT_DOUBLE_EQ(c.makeupDb, makeup);
    EXPECT_DOUBLE_EQ(c.mix, 1.0);
    EXPECT_DOUBLE_EQ(c.rmsMs, rms);
    EXPECT_NEAR(c.sidechainHz, sidechain, 1e-4);
    EXPECT_EQ(c.autoRelease, autoRelease);
}
} // namespace

// Reading straight after construction must give a neutral chain: zero gains, unity width and
// mixes, the limiter and its auto release on, and multiband, glue and warmth off.
TEST_F(ParameterBridgeTest, DefaultsGiveTheNeutralChain)
{
    const ChainSettings s = processor.getChainSettings();

    EXPECT_EQ(s.inputTrimDb, 0.0);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(s.toneGainDb[b], 0.0);
    EXPECT_DOUBLE_EQ(s.toneAmount, 1.0);
    EXPECT_NEAR(s.eq.lowCutHz, 10.0, 1e-5);
    EXPECT_FALSE(s.eq.lowCut24);
    EXPECT_NEAR(s.eq.lowShelfHz, 80.0, 1e-4);
    const double bellHz[3] { 250.0, 1500.0, 5000.0 };
    for (int b = 0; b < 3; ++b)
    {
        // Log frequency ranges map in single precision: defaults come back within float rounding.
        EXPECT_NEAR(s.eq.bellHz[b], bellHz[b], bellHz[b] * 1e-6);
        EXPECT_EQ(s.eq.bellDb[b], 0.0);
        EXPECT_DOUBLE_EQ(s.eq.bellQ[b], 1.0);
        EXPECT_EQ(s.multiband.bandGainDb[b], 0.0);
    }
    EXPECT_NEAR(s.eq.highShelfHz, 10000.0, 1e-2);
    EXPECT_EQ(s.bassMonoHz, 0.0);
    EXPECT_DOUBLE_EQ(s.width, 1.0);
    EXPECT_FALSE(s.multibandOn);
    EXPECT_NEAR(s.multiband.split1Hz, 150.0, 1e-4);
    EXPECT_NEAR(s.multiband.split2Hz, 3000.0, 3e-3);
    EXPECT_DOUBLE_EQ(s.multiband.mix, 1.0);
    // Band order is low, mid, high: attacks 30/15/5 ms, releases 250/150/90 ms and detector RMS
    // times 20/8/4 ms.
    expectCompressor(s.multiband.band[0], -20, 2, 30, 250, 20, 0, false);
    expectCompressor(s.multiband.band[1], -20, 2, 15, 150, 8, 0, false);
    expectCompressor(s.multiband.band[2], -20, 2, 5, 90, 4, 0, false);
    EXPECT_FALSE(s.glueOn);
    // The glue defaults to a -18 dB threshold, 150 ms release with auto release on, an 8 ms RMS
    // detector and a 90 Hz side-chain filter.
    expectCompressor(s.glue, -18, 2, 30, 150, 8, 90, true);
    EXPECT_FALSE(s.warmthOn);
    EXPECT_EQ(s.warmthType, 0);
    EXPECT_DOUBLE_EQ(s.driveDb, 2.0);
    EXPECT_DOUBLE_EQ(s.warmthMix, 1.0);
    EXPECT_EQ(s.pushDb, 0.0);
    EXPECT_EQ(s.clipperAmount, 0.0);
    EXPECT_TRUE(s.limiterOn);
    EXPECT_DOUBLE_EQ(s.ceilingDbtp, -1.0);
    EXPECT_DOUBLE_EQ(s.limiterReleaseMs, 120.0);
    EXPECT_TRUE(s.limiterAutoRelease);
    EXPECT_EQ(s.spaceMode, 0);
    EXPECT_NEAR(s.spaceAmount, 0.7, 1e-7);
    EXPECT_DOUBLE_EQ(s.spaceMix, 1.0);
    EXPECT_EQ(s.ditherBits, 0);
}

TEST_F(ParameterBridgeTest, AFreshRecordIsTheChainOfTheDefaultParameters)
{
    // The planner starts from a fresh record and Master It writes the plan back into the
    // parameters, so a fresh record must be the chain the default parameters give, except
    // where the parameters start elsewhere on purpose: the compressors' thresholds, attacks and
    // releases, the glue's auto release and side-chain, the Warmth drive, and the detector
    // times that the processor fixes. Those are set here as the product describes them.
    ChainSettings expected;
    const double bandAttackMs[3] { 30.0, 15.0, 5.0 };
    const double bandReleaseMs[3] { 250.0, 150.0, 90.0 };
    const double bandRmsMs[3] { 20.0, 8.0, 4.0 };
    for (int b = 0; b < 3; ++b)
    {
        expected.multiband.band[b].thresholdDb = -20.0;
        expected.multiband.band[b].attackMs = bandAttackMs[b];
        expected.multiband.band[b].releaseMs = bandReleaseMs[b];
        expected.multiband.band[b].rmsMs = bandRmsMs[b];
    }
    expected.glue.thresholdDb = -18.0;
    expected.glue.attackMs = 30.0;
    expected.glue.autoRelease = true;
    expected.glue.sidechainHz = 90.0;
    expected.glue.rmsMs = 8.0;
    expected.driveDb = 2.0;

    ChainSettings actual = processor.getChainSettings();
    // The relative term scales with the expected value and the absolute 1e-6 floor keeps fields
    // that should be zero comparable, since the relative term vanishes there.
    const auto near = [](double a, double b) { return std::abs(a - b) <= std::abs(b) * 1e-6 + 1e-6; };
    // Every number the user sets (the logarithmic frequency ranges map in single precision)...
    for (const auto& field : ChainSettingsRanges::fields())
        EXPECT_PRED2(near, *field.of(actual), *field.of(expected)) << field.name;
    // ...every member of the four compressors, the fixed ones included...
    const auto compressors = [](const ChainSettings& s) {
        // Same order as compressorNames, so index c names the same compressor in both records.
        return std::array<const CompressorSettings*, 4> { &s.glue, &s.multiband.band[0], &s.multiband.band[1],
                                                          &s.multiband.band[2] };
    };
    const char* const compressorNames[4] { "glue", "low band", "mid band", "high band" };
    // Pointers to members let one loop compare every double field of the two compressors and
    // report it by name; autoRelease is a bool and is checked on its own.
    const std::pair<const char*, double CompressorSettings::*> compressorNumbers[] {
        { "thresholdDb", &CompressorSettings::thresholdDb },
        { "ratio", &CompressorSettings::ratio },
        { "kneeDb", &CompressorSettings::kneeDb },
        { "attackMs", &CompressorSettings::attackMs },
        { "releaseMs", &CompressorSettings::releaseMs },
        { "makeupDb", &CompressorSettings::makeupDb },
        { "mix", &CompressorSettings::mix },
        { "rmsMs", &CompressorSettings::rmsMs },
        { "sidechainHz", &CompressorSettings::sidechainHz },
    };
    for (std::size_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(compressorNames[c]);
        const CompressorSettings& a = *compressors(actual)[c];
        const CompressorSettings& e = *compressors(expected)[c];
        for (const auto& [name, member] : compressorNumbers)
            EXPECT_PRED2(near, a.*member, e.*member) << name;
        EXPECT_EQ(a.autoRelease, e.autoRelease);
    }
    // ...and the switches and lists.
    const std::pair<const char*, bool ChainSettings::*> switches[] {
        { "multibandOn", &ChainSettings::multibandOn },
        { "glueOn", &ChainSettings::glueOn },
        { "warmthOn", &ChainSettings::warmthOn },
        { "limiterOn", &ChainSettings::limiterOn },
        { "limiterAutoRelease", &ChainSettings::limiterAutoRelease },
    };
    for (const auto& [name, member] : switches)
        EXPECT_EQ(actual.*member, expected.*member) << name;
    EXPECT_EQ(actual.eq.lowCut24, expected.eq.lowCut24);
    EXPECT_EQ(actual.warmthType, expected.warmthType);
    EXPECT_EQ(actual.spaceMode, expected.spaceMode);
    EXPECT_EQ(actual.ditherBits, expected.ditherBits);
}

// List index does not follow bit depth: index 0 is off, 1 gives 24 bits and 2 gives 16 bits,
// matching the choice names Off, 24-bit, 16-bit.
TEST_F(ParameterBridgeTest, DitherChoicesGiveBitDepths)
{
    const std::pair<float, int> cases[] { { 0.0f, 0 }, { 1.0f, 24 }, { 2.0f, 16 } };
    for (const auto& [index, bits] : cases)
    {
        set("dither", index);
        EXPECT_EQ(processor.getChainSettings().ditherBits, bits);
    }
}

// Each case is a raw input and the plain value expected to be stored. Toggles round at 0.5. Values
// outside the range are clamped to its ends: width 250 becomes 200, low cut 5 becomes 10, split
// 2000 becomes 1000. in_trim snaps to its 0.1 dB step, so -7.26 becomes -7.3. In-range values on a
// list or a continuous range stay as given.
TEST_F(ParameterBridgeTest, SetParameterValueSnapsAndLimits)
{
    struct Case
    {
        const char* id;
        float value;
        float expected;
    };
    const Case cases[] {
        { "lim_on", 0.4f, 0.0f },  { "lim_on", 0.5f, 1.0f },        { "st_width", 250.0f, 200.0f },
        { "eq_lc", 5.0f, 10.0f },  { "in_trim", -7.26f, -7.3f },    { "mb_x1", 2000.0f, 1000.0f },
        { "as_loud", 5.0f, 5.0f }, { "eq_b2_f", 1234.5f, 1234.5f },
    };
    for (const auto& c : cases)
    {
        set(c.id, c.value);
        // The 1e-4 absolute floor covers the lim_on case that expects exactly 0.
        EXPECT_NEAR(plain(c.id), c.expected, std::abs(c.expected) * 1e-6f + 1e-4f) << c.id << " set to " << c.value;
    }
}

// Both an unknown id and a NaN value must be dropped with no host notification at all, leaving
// in_trim at its default of 0.
TEST_F(ParameterBridgeTest, UnknownIdentifierChangesNothingAndTellsNoHost)
{
    HostRecorder host;
    processor.addListener(&host);
    set("no_such_param", 3.0f);
    set("in_trim", std::numeric_limits<float>::quiet_NaN());
    processor.removeListener(&host);
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(host.gestureStarts.empty());
    EXPECT_EQ(plain("in_trim"), 0.0f);
}

// Storing non-finite values straight into the raw atomics skips setParameterValue.
// getChainSettings must still read each one as its parameter's default: 0 dB trim, -18 dB glue
// threshold, and width 100 % read as 1.0.
TEST_F(ParameterBridgeTest, NonFiniteRawValuesReadAsDefaults)
{
    processor.parameters.getRawParameterValue("in_trim")->store(std::numeric_limits<float>::infinity());
    processor.parameters.getRawParameterValue("gl_thr")->store(std::numeric_limits<float>::quiet_NaN());
    processor.parameters.getRawParameterValue("st_width")->store(std::numeric_limits<float>::quiet_NaN());
    const auto s = processor.getChainSettings();
    EXPECT_EQ(s.inputTrimDb, 0.0);
    EXPECT_DOUBLE_EQ(s.glue.thresholdDb, -18.0);
    EXPECT_DOUBLE_EQ(s.width, 1.0);
}

// Loudness choice 5 is Broadcast -23 and choice 3 is Streaming -14. Under broadcast a ceiling
// above -1 dBTP reads back as -1 (-0.3 gives -1.0), while -2 stays -2. Under streaming -0.3 is
// kept.
TEST_F(ParameterBridgeTest, BroadcastLoudnessCapsTheCeiling)
{
    struct Case
    {
        float loudness, ceiling;
        double expected;
    };
    const Case cases[] { { 5, -0.3f, -1.0 }, { 5, -2.0f, -2.0 }, { 3, -0.3f, -0.3 } };
    for (const auto& c : cases)
    {
        set("as_loud", c.loudness);
        set("lim_ceil", c.ceiling);
        EXPECT_NEAR(processor.getAssistChoices().ceilingDbtp, c.expected, 1e-6);
    }
}

// List parameters come through as plain integer indices and the custom LUFS value as a double. A
// reference appears only after a track slot is installed in the library as Kind::reference.
TEST_F(ParameterBridgeTest, AssistChoicesFromParametersAndReference)
{
    set("as_genre", 7.0f);
    set("as_char", 2.0f);
    set("as_loud", 7.0f);
    set("as_custom", -9.5f);
    auto choices = processor.getAssistChoices();
    EXPECT_EQ(choices.style, 7);
    EXPECT_EQ(choices.character, 2);
    EXPECT_EQ(choices.loudnessChoice, 7);
    EXPECT_DOUBLE_EQ(choices.customLufs, -9.5);
    EXPECT_FALSE(choices.hasReference);
    EXPECT_FALSE(choices.reference.valid);
    // With no reference installed, the reference record holds a default SongAnalysis.
    EXPECT_EQ(choices.reference.integratedLufs, SongAnalysis {}.integratedLufs);

    // A slot whose analysis is marked valid is installed as the reference; its loudness, band
    // level and clip count must reach the choices unchanged.
    auto slot = std::make_shared<TrackSlot>();
    slot->analysis.valid = true;
    slot->analysis.integratedLufs = -8.25;
    slot->analysis.bandDb[4] = 3.5;
    slot->analysis.clipSpots = 4;
    processor.getTrackLibrary().install(slot, TrackLibrary::Kind::reference);
    choices = processor.getAssistChoices();
    EXPECT_TRUE(choices.hasReference);
    EXPECT_EQ(choices.reference.integratedLufs, -8.25);
    EXPECT_EQ(choices.reference.bandDb[4], 3.5);
    EXPECT_EQ(choices.reference.clipSpots, 4);
}

// The layout has 75 parameters and 16 are listed as untouched (8 EQ frequencies and Qs, 8 space,
// dither and assist settings), so 75 - 16 = 59 must be written. Each write must sit inside exactly
// one gesture begin and end.
TEST_F(ParameterBridgeTest, ApplyMasterResultWritesFiftyNineParametersOneGestureEach)
{
    // Move the parameters that a plan must leave alone away from their defaults first.
    const char* untouched[] {
        "eq_ls_f", "eq_b1_f", "eq_b1_q", "eq_b2_f", "eq_b2_q",  "eq_b3_f", "eq_b3_q", "eq_hs_f",
        "dither",  "sp_mode", "sp_amt",  "sp_mix",  "as_genre", "as_char", "as_loud", "as_custom"
    };
    for (const auto* id : untouched)
    {
        auto* p = processor.parameters.getParameter(id);
        // 0.25 is a normalised value, so each parameter moves to a quarter of the way along its
        // range, however that range is mapped.
        p->setValueNotifyingHost(0.25f);
    }
    // Recorded after the moves, so the later comparison uses the snapped plain values actually
    // stored.
    std::map<juce::String, float> before;
    for (const auto* id : untouched)
        before[id] = plain(id);

    // Fields not set here keep the ChainSettings defaults, and those defaults are written to the
    // parameters too.
    ChainSettings plan;
    plan.inputTrimDb = -7.26;
    plan.toneGainDb[3] = 2.5;
    plan.toneAmount = 1.0;
    plan.width = 1.15;
    plan.glueOn = true;
    plan.glue.thresholdDb = -22.0;
    plan.warmthType = 2;
    plan.multiband.band[2].releaseMs = 333.0;
    plan.clipperAmount = 0.45;

    HostRecorder host;
    processor.addListener(&host);
    processor.applyMasterResult(plan);
    processor.removeListener(&host);

    // gestureStarts is keyed by parameter index, so its size is the number of distinct parameters
    // that got a gesture.
    EXPECT_EQ(host.gestureStarts.size(), 59u);
    for (const auto& [index, count] : host.gestureStarts)
    {
        EXPECT_EQ(count, 1) << index;
        EXPECT_EQ(host.gestureEnds[index], 1) << index;
    }
    for (const auto* id : untouched)
        EXPECT_EQ(plain(id), before[id]) << id;

    // -7.26 dB snaps to the 0.1 dB step. Fractions in the plan become percent: toneAmount 1.0
    // gives 100, width 1.15 gives 115, clipper 0.45 gives 45.
    EXPECT_NEAR(plain("in_trim"), -7.3f, 1e-5f);
    EXPECT_NEAR(plain("tb_3"), 2.5f, 1e-5f);
    EXPECT_NEAR(plain("tb_amt"), 100.0f, 1e-5f);
    EXPECT_NEAR(plain("st_width"), 115.0f, 1e-5f);
    EXPECT_EQ(plain("gl_on"), 1.0f);
    EXPECT_NEAR(plain("gl_thr"), -22.0f, 1e-5f);
    EXPECT_EQ(plain("sat_type"), 2.0f);
    EXPECT_NEAR(plain("mb_hi_rel"), 333.0f, 1e-5f);
    EXPECT_NEAR(plain("lim_clip"), 45.0f, 1e-5f);
    // A plan starts from a default record: its zero side-chain frequency lands on the
    // bottom of the range.
    EXPECT_NEAR(plain("gl_sc"), 20.0f, 1e-4f);

    // Reading the chain back must undo the percent scaling (115 gives 1.15), so the write path and
    // the read path agree.
    const auto back = processor.getChainSettings();
    EXPECT_NEAR(back.width, 1.15, 1e-6);
    EXPECT_TRUE(back.glueOn);
}
