/*
 * Tests the one-call mastering planner runMasterIt from start to finish. Each case builds an
 * analysis and a set of choices, runs the planner, and checks the planned settings, the step lines
 * and the warnings word for word. Runs on one second of silence with a hand-made analysis test the
 * planning arithmetic alone. Runs on a synthetic programme song also drive the loudness search and
 * are checked against a separate whole-chain render of that song. The helpers find step lines by
 * prefix, flag a printed negative zero and flatten a plan into one list of numbers for exact
 * comparison across worker counts.
 */
#include "engine/planner/MasterIt.h"
#include "engine/chain/MasteringChain.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/measure/SongAnalysis.h"
#include "engine/planner/MasterItStats.h"
#include "engine/planner/OutputMeasurement.h"
#include "engine/planner/StyleProfiles.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Style indices as getStyleProfile numbers them: 0 is Pop, and 18 is the Neutral profile that is
// shown as "no style picked".
constexpr int popStyle = 0;
constexpr int noStyle = 18;
// Character 0 is Warm and 1 is Balanced. The loudness choices follow computeTargetLufs: 0 Gentle,
// 2 Loud, 3 Streaming, 5 Broadcast, 7 Custom.
constexpr int warm = 0;
constexpr int balanced = 1;
constexpr int gentleLoudness = 0;
constexpr int loudLoudness = 2;
constexpr int streamingLoudness = 3;
constexpr int broadcastLoudness = 5;
constexpr int customLoudness = 7;

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare clips the length to the text, so a line shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string* findLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Returns the first matching line or nullptr. A test that expects one line of a kind relies on
    // no earlier line sharing its prefix.
    for (const auto& line : lines)
        if (startsWith(line, prefix))
            return &line;
    return nullptr;
}

bool anyNegativeZero(const MasterResult& r)
{
    // Scans steps and warnings alike. "-0.0" inside a longer figure, such as -0.05, also counts.
    for (const auto* lines : { &r.steps, &r.warnings })
        for (const auto& line : *lines)
            if (line.find("-0.0") != std::string::npos)
                return true;
    return false;
}

// A valid analysis made by hand, for runs whose audio does not matter (one second of silence
// at a low rate: no spectrum can be measured, so the tone plan stays at its first estimate).
SongAnalysis handAnalysis(const AssistChoices& choices)
{
    // bandDb equals the target curve for these choices, so the tone already matches unless a test
    // offsets a band. The -18 LUFS loudness matches the gain-staging level, so no trim is needed
    // either.
    SongAnalysis a;
    a.valid = true;
    a.seconds = 60.0;
    a.integratedLufs = -18.0;
    a.bandDb = computeTargetCurve(choices);
    a.sideToMidDb = -12.0;
    a.bassSideToMidDb = -40.0;
    a.correlation = 0.6;
    return a;
}

struct SilentSong
{
    // 8000 samples at 8 kHz is exactly one second, enough for the planner to accept the run, as
    // the tests using it assert r.valid.
    double sampleRate = 8000.0;
    std::vector<float> left = std::vector<float>(8000, 0.0f);
    std::vector<float> right = std::vector<float>(8000, 0.0f);
};

MasterResult runOnSilence(const SongAnalysis& analysis, const AssistChoices& choices)
{
    const SilentSong song;
    // The analysis comes from the caller, not from these samples, so every song figure the plan
    // uses is a hand-set one.
    return runMasterIt(song.left, song.right, song.sampleRate, analysis, choices, {}, nullptr);
}

MasterResult runOnSong(const SyntheticSong& song, const AssistChoices& choices, const MasterItProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr)
{
    // The analysis is measured from the same samples the planner then processes, as in a real run.
    const SongAnalysis analysis =
        analyseSong(song.left.data(), song.right.data(), static_cast<std::int64_t>(song.left.size()), song.sampleRate);
    return runMasterIt(song.left, song.right, song.sampleRate, analysis, choices, progress, cancel);
}

// What the user hears: the original song through a whole chain with the planned settings.
OutputMeasurement renderWholeChain(const SyntheticSong& song, const ChainSettings& settings)
{
    // A fresh chain for every render, so nothing left from an earlier render affects this one.
    auto chain = std::make_unique<MasteringChain>();
    chain->setSettings(settings, true);
    chain->prepare(song.sampleRate);
    LoudnessMeter meter;
    meter.prepare(song.sampleRate);
    const auto n = static_cast<std::int64_t>(song.left.size());
    // Delay from input to output: the chain's own latency plus the fixed oversampling latency.
    // Feeding delay extra zero frames and skipping the first delay outputs makes the meter see
    // exactly the song's n frames. Say n = 264600 and delay = 100: that gives 264700 process calls
    // and 264600 pushes.
    const std::int64_t delay = chain->getLatencySamples() + MasteringChain::oversamplingLatencySamples;
    for (std::int64_t i = 0; i < n + delay; ++i)
    {
        double l = i < n ? song.left[static_cast<size_t>(i)] : 0.0;
        double r = i < n ? song.right[static_cast<size_t>(i)] : 0.0;
        chain->processSample(l, r, false);
        if (i >= delay)
            meter.push(l, r, true);
    }
    OutputMeasurement m;
    m.integratedLufs = meter.getIntegratedLoudness();
    // truePeakMax is linear, so it is converted here to dBTP.
    m.truePeakDbtp = 20.0 * std::log10(meter.truePeakMax);
    return m;
}

// The argument order is style, loudness, character, which differs from the choices helper in the
// style-profile tests.
AssistChoices choicesFor(int style, int loudness, int character = balanced)
{
    AssistChoices c;
    c.style = style;
    c.loudnessChoice = loudness;
    c.character = character;
    return c;
}
} // namespace

// An invalid analysis, or audio one sample short of a second, must stop the planner before any
// work is done. The result is no steps, no progress calls, default settings and exactly one fixed
// warning.
TEST(MasterIt, TooLittleAudioOrAnInvalidAnalysisOnlyWarns)
{
    const double fs = 44100.0;
    const AssistChoices choices;
    SongAnalysis invalid = handAnalysis(choices);
    invalid.valid = false;
    const SongAnalysis valid = handAnalysis(choices);

    struct Case
    {
        const char* name;
        size_t samples;
        const SongAnalysis* analysis;
    };
    // 44100 samples at 44.1 kHz is exactly one second, so in the first case the invalid flag alone
    // must cause the warning. The second case tests the length check alone.
    const Case cases[] = { { "invalid analysis", 44100, &invalid }, { "under a second", 44099, &valid } };
    for (const auto& c : cases)
    {
        const std::vector<float> audio(c.samples, 0.1f);
        int progressCalls = 0;
        const MasterResult r = runMasterIt(
            audio, audio, fs, *c.analysis, choices, [&](double, const char*) { ++progressCalls; }, nullptr);
        EXPECT_FALSE(r.valid) << c.name;
        EXPECT_TRUE(r.steps.empty()) << c.name;
        ASSERT_EQ(r.warnings.size(), 1u) << c.name;
        EXPECT_EQ(r.warnings[0], "Not enough audio to analyse. Play at least 10 seconds.");
        EXPECT_EQ(progressCalls, 0) << c.name;
        EXPECT_EQ(r.settings.multibandOn, false);
    }
}

// The trim is -18 minus the song's loudness, held within ±24 dB. -20 gives +2.0 and -4 gives
// -14.0. +8 would need -26 but stops at -24.
TEST(MasterIt, GainStagingBringsTheSongToMinus18)
{
    struct Case
    {
        double songLufs;
        double trim;
        const char* line; // nullptr: no gain-staging line
    };
    // At -18.3 the 0.3 dB trim is still applied, but a move that small is not written into the
    // steps.
    const Case cases[] = {
        { -20.0, 2.0, "Gain staging: raised the input 2.0 dB so it hits the processors at -18 LUFS." },
        { -18.3, 0.3, nullptr },
        { -4.0, -14.0, "Gain staging: lowered the input 14.0 dB so it hits the processors at -18 LUFS." },
        { 8.0, -24.0, "Gain staging: lowered the input 24.0 dB so it hits the processors at -18 LUFS." },
    };
    const AssistChoices choices = choicesFor(popStyle, balanced);
    for (const auto& c : cases)
    {
        SongAnalysis analysis = handAnalysis(choices);
        analysis.integratedLufs = c.songLufs;
        const MasterResult r = runOnSilence(analysis, choices);
        ASSERT_TRUE(r.valid) << c.songLufs;
        EXPECT_NEAR(r.settings.inputTrimDb, c.trim, 1e-9) << c.songLufs;
        const std::string* line = findLine(r.steps, "Gain staging");
        if (c.line == nullptr)
            EXPECT_EQ(line, nullptr) << c.songLufs;
        else
        {
            ASSERT_NE(line, nullptr) << c.songLufs;
            EXPECT_EQ(*line, c.line);
        }
    }
}

TEST(MasterIt, ToneLineNamesTheBiggestMoves)
{
    struct Case
    {
        int style;
        int character;
        double offsetBand0;
        double offsetBand9;
        const char* line;
    };
    const Case cases[] = {
        { popStyle, balanced, 0.0, 0.0, "Tone (Pop, Balanced): already close to the target, only small touches." },
        { noStyle, warm, 0.0, 0.0, "Tone (no style picked, Warm): already close to the target, only small touches." },
        // 3 dB too much air and 2 dB too little sub; the smoothing spreads 0.6 and 0.4 dB into
        // the neighbours, which stay below the 0.8 dB worth mentioning.
        { popStyle, balanced, -2.0, 3.0, "Tone (Pop, Balanced): cut air (16 kHz) 3.0 dB, lifted sub (31 Hz) 2.0 dB." },
    };
    for (const auto& c : cases)
    {
        const AssistChoices choices = choicesFor(c.style, balanced, c.character);
        SongAnalysis analysis = handAnalysis(choices);
        // bandDb starts equal to the target, so these offsets are the whole measured deviation. A
        // band 2 dB low is lifted by 2 dB.
        analysis.bandDb[0] += c.offsetBand0;
        analysis.bandDb[9] += c.offsetBand9;
        const MasterResult r = runOnSilence(analysis, choices);
        const std::string* line = findLine(r.steps, "Tone (");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(*line, c.line);
        // Band 9 gets the full opposite of its offset and band 8 a fifth of it. With no offset
        // both are zero, because the hand analysis already matches.
        EXPECT_NEAR(r.settings.toneGainDb[9], -c.offsetBand9, 1e-9);
        EXPECT_NEAR(r.settings.toneGainDb[8], -0.2 * c.offsetBand9, 1e-9);
    }
}

// With a reference loaded, its curve becomes the target. Width follows the side-to-mid difference
// as a linear ratio, 10^(difference/20): 20·log10(1.2) dB gives 1.2, printed as 120%. The other
// two cases fall outside the 75% to 135% range and are held at its ends.
TEST(MasterIt, AReferenceSetsToneTargetAndWidth)
{
    struct Case
    {
        double sideToMidDifferenceDb;
        const char* widthLine;
    };
    const Case cases[] = {
        { 20.0 * std::log10(1.2), "Stereo: width opened to 120%." },
        { -12.0, "Stereo: width narrowed to 75%." }, // 0.25 clamps to 0.75
        { 9.0, "Stereo: width opened to 135%." },    // 2.8 clamps to 1.35
    };
    for (const auto& c : cases)
    {
        AssistChoices choices = choicesFor(popStyle, balanced);
        SongAnalysis analysis = handAnalysis(choices);
        choices.hasReference = true;
        // The reference starts as a copy of the song's own analysis, so only its side-to-mid level
        // and band 4 differ.
        choices.reference = analysis;
        choices.reference.sideToMidDb = analysis.sideToMidDb + c.sideToMidDifferenceDb;
        choices.reference.bandDb[4] += 2.0;
        const MasterResult r = runOnSilence(analysis, choices);
        // Band 4 raised by 2 dB makes the reference curve differ from Pop's, so this equality
        // shows the reference replaced the style target.
        EXPECT_EQ(r.targetCurve, choices.reference.bandDb);
        const std::string* tone = findLine(r.steps, "Tone (");
        ASSERT_NE(tone, nullptr);
        EXPECT_TRUE(startsWith(*tone, "Tone (matched to your reference): ")) << *tone;
        const std::string* width = findLine(r.steps, "Stereo: width");
        ASSERT_NE(width, nullptr);
        EXPECT_EQ(*width, c.widthLine);
    }
}

// Gentle leaves the clipper at zero and does not mention it in the loudness line. Loud takes the
// Pop profile's clipper amount and names the clipper in the line.
TEST(MasterIt, GentleStartsWithoutTheClipper)
{
    const auto song = makeProgrammeSong(6.0, 44100.0);
    const MasterResult gentle = runOnSong(song, choicesFor(popStyle, gentleLoudness));
    ASSERT_TRUE(gentle.valid);
    EXPECT_EQ(gentle.settings.clipperAmount, 0.0);
    const std::string* line = findLine(gentle.steps, "Loudness: pushed ");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->find("clipper"), std::string::npos) << *line;

    const MasterResult loud = runOnSong(song, choicesFor(popStyle, loudLoudness));
    ASSERT_TRUE(loud.valid);
    EXPECT_EQ(loud.settings.clipperAmount, getStyleProfile(popStyle).clipperAmount);
    line = findLine(loud.steps, "Loudness: pushed ");
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->find(" (with the clipper shaving peaks) -> "), std::string::npos) << *line;
}

TEST(MasterIt, CancelDuringTheLoudnessSearchKeepsTheLinesSoFar)
{
    const auto song = makeProgrammeSong(8.0, 44100.0);
    // Raised as the search starts, and while the final check (which may be running ahead on
    // other cores) is awaited.
    for (const char* stage : { "Hitting the loudness target", "Final check" })
    {
        // The callback raises the flag itself on seeing the stage's text, so the cancel lands at a
        // known point. Any progress call after that is counted as a failure.
        std::atomic<bool> cancel { false };
        int callsAfterCancel = 0;
        const auto progress = [&](double, const char* text) {
            if (cancel.load())
                ++callsAfterCancel;
            if (std::strcmp(text, stage) == 0)
                cancel = true;
        };
        const MasterResult r = runOnSong(song, choicesFor(popStyle, loudLoudness), progress, &cancel);
        // Lines written before the search survive. The loudness line never appears, and the
        // settings that staging and the search fill in stay at their defaults. The target of -9
        // (Pop at Loud) is still reported.
        EXPECT_FALSE(r.valid) << stage;
        EXPECT_EQ(callsAfterCancel, 0) << stage;
        for (const char* prefix : { "Tone (", "Multiband: ", "Glue: ", "Warmth: " })
            EXPECT_NE(findLine(r.steps, prefix), nullptr) << stage << ": " << prefix;
        EXPECT_EQ(findLine(r.steps, "Loudness: "), nullptr) << stage;
        EXPECT_TRUE(r.warnings.empty()) << stage;
        EXPECT_EQ(r.targetLufs, -9.0);
        EXPECT_FALSE(r.settings.multibandOn);
        EXPECT_EQ(r.settings.inputTrimDb, 0.0);
        EXPECT_EQ(r.settings.pushDb, 0.0);
    }
}

// masterItWarnings is called directly on a hand-filled result. PLR 5.9 warns, while 6.6 draws no
// warning although it is also under Pop's typical 7.0. So the threshold lies between 5.9 and 6.6.
TEST(MasterIt, PlrWarningBelowTheStylesHabit)
{
    const AssistChoices choices = choicesFor(popStyle, loudLoudness);
    const SongAnalysis analysis = handAnalysis(choices);
    MasterResult r;
    // Target and reached are equal, so no shortfall warning is mixed in.
    r.targetLufs = r.reachedLufs = -9.0;
    const std::string warning = "Hitting -9.0 LUFS squashes the peaks (PLR 5.9 dB; Pop usually keeps 7.0+). Try a "
                                "gentler loudness setting for more punch.";

    r.plr = 5.9;
    EXPECT_EQ(masterItWarnings(analysis, getStyleProfile(popStyle), r), std::vector<std::string> { warning });
    r.plr = 6.6;
    EXPECT_TRUE(masterItWarnings(analysis, getStyleProfile(popStyle), r).empty());
}

TEST(MasterIt, WarningsNeverPrintNegativeZero)
{
    const AssistChoices choices = choicesFor(popStyle, balanced);
    SongAnalysis analysis = handAnalysis(choices);
    // -0.02 rounds to zero at one decimal and must print as 0.0. PLR 10 and a met target leave the
    // phase warning as the only one.
    analysis.correlation = -0.02;
    MasterResult r;
    r.targetLufs = r.reachedLufs = -11.0;
    r.plr = 10.0;
    const auto warnings = masterItWarnings(analysis, getStyleProfile(popStyle), r);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "The mix has phase problems (correlation 0.0). Check for flipped or widened parts that cancel in mono.");
}

class MasterItMainRoad : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

// Each pair of rate and target must land within 0.3 LU of the target, under the ceiling, with PLR
// exactly true peak minus reached loudness. An independent whole-chain render with the planned
// settings must then agree with the reported loudness to 0.02 LU.
TEST_P(MasterItMainRoad, ReachesTheTargetUnderTheCeiling)
{
    const double fs = std::get<0>(GetParam());
    const AssistChoices choices = choicesFor(popStyle, std::get<1>(GetParam()));
    const auto song = makeProgrammeSong(8.0, fs);
    const MasterResult r = runOnSong(song, choices);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.reachedLufs, r.targetLufs, 0.3);
    EXPECT_LE(r.truePeakDbtp, choices.ceilingDbtp);
    EXPECT_NEAR(r.plr, r.truePeakDbtp - r.reachedLufs, 1e-12);
    EXPECT_EQ(findLine(r.warnings, "Could only reach"), nullptr);
    EXPECT_FALSE(anyNegativeZero(r));
    for (const char* prefix : { "Tone (", "Multiband: ", "Glue: ", "Warmth: ", "Loudness: pushed " })
        EXPECT_NE(findLine(r.steps, prefix), nullptr) << prefix;

    // The master the user hears is the master that was measured.
    const OutputMeasurement heard = renderWholeChain(song, r.settings);
    EXPECT_NEAR(heard.integratedLufs, r.reachedLufs, 0.02);
    EXPECT_NEAR(heard.integratedLufs, r.targetLufs, 0.3);
    EXPECT_LE(heard.truePeakDbtp, choices.ceilingDbtp + 0.01);
}

// Two rates times two loudness choices give four runs of the same checks.
INSTANTIATE_TEST_SUITE_P(RatesAndTargets, MasterItMainRoad,
                         ::testing::Combine(::testing::Values(44100.0, 96000.0),
                                            ::testing::Values(streamingLoudness, loudLoudness)));

// A custom -5 LUFS target under a -6 dBTP ceiling, which the test expects not to be met. The
// planner must keep the ceiling, raise the clipper to 1.0, stop more than 0.3 LU short and report
// this with a "Could only reach" warning.
TEST(MasterIt, AnUnreachableTargetEndsWithTheBestItCouldDo)
{
    const auto song = makeProgrammeSong(6.0, 44100.0);
    AssistChoices choices = choicesFor(popStyle, customLoudness);
    choices.customLufs = -5.0;
    choices.ceilingDbtp = -6.0;
    const MasterResult r = runOnSong(song, choices);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.targetLufs, -5.0);
    EXPECT_LT(r.reachedLufs, -5.3);
    EXPECT_LE(r.truePeakDbtp, -6.0);
    EXPECT_EQ(r.settings.clipperAmount, 1.0);
    const std::string* warning = findLine(r.warnings, "Could only reach ");
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(warning->find(" LUFS (target -5.0)."), std::string::npos) << *warning;
}

// Two runs on the same input must match exactly in every line and figure, with no tolerance. No
// style at Broadcast gives a quiet -23 LUFS target.
TEST(MasterIt, TwoRunsGiveTheSameResult)
{
    const auto song = makeProgrammeSong(5.0, 48000.0);
    const AssistChoices choices = choicesFor(noStyle, broadcastLoudness);
    const MasterResult a = runOnSong(song, choices);
    const MasterResult b = runOnSong(song, choices);
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.reachedLufs, b.reachedLufs);
    EXPECT_EQ(a.truePeakDbtp, b.truePeakDbtp);
    EXPECT_EQ(a.loudnessRange, b.loudnessRange);
    EXPECT_EQ(a.meanLimiterGrDb, b.meanLimiterGrDb);
    EXPECT_EQ(a.maxLimiterGrDb, b.maxLimiterGrDb);
    EXPECT_EQ(a.settings.pushDb, b.settings.pushDb);
    EXPECT_EQ(a.settings.glue.thresholdDb, b.settings.glue.thresholdDb);
    // The three multiband thresholds and the ten tone gains are compared one by one.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a.settings.multiband.band[k].thresholdDb, b.settings.multiband.band[k].thresholdDb);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.settings.toneGainDb[i], b.settings.toneGainDb[i]);
    // A quiet target: the limiter has nothing to do, and its figures print as plain zeros.
    EXPECT_FALSE(anyNegativeZero(a));
}

namespace
{
// Every figure of a plan that the planner computes, in one list.
std::vector<double> planFigures(const MasterResult& r)
{
    // Both plans pass through this same function, so the order is the same for both. Booleans and
    // the warmth type become numbers so that one exact vector equality covers them; even a
    // last-bit difference fails.
    const ChainSettings& s = r.settings;
    std::vector<double> f { r.targetLufs, r.reachedLufs,     r.truePeakDbtp,   r.loudnessRange,   r.plr,
                            r.stylePlr,   r.meanLimiterGrDb, r.maxLimiterGrDb, s.inputTrimDb,     s.toneAmount,
                            s.bassMonoHz, s.width,           s.eq.lowCutHz,    s.driveDb,         s.warmthMix,
                            s.pushDb,     s.clipperAmount,   s.ceilingDbtp,    s.limiterReleaseMs };
    f.insert(f.end(), std::begin(s.toneGainDb), std::end(s.toneGainDb));
    // Each compressor adds its eight fields in the same order.
    for (const CompressorSettings* c : { &s.multiband.band[0], &s.multiband.band[1], &s.multiband.band[2], &s.glue })
        f.insert(f.end(), { c->thresholdDb, c->ratio, c->kneeDb, c->attackMs, c->releaseMs, c->rmsMs, c->sidechainHz,
                            c->autoRelease ? 1.0 : 0.0 });
    f.insert(f.end(), { s.multiband.split1Hz, s.multiband.split2Hz, static_cast<double>(s.warmthType),
                        s.eq.lowCut24 ? 1.0 : 0.0, s.multibandOn ? 1.0 : 0.0, s.glueOn ? 1.0 : 0.0 });
    return f;
}
} // namespace

TEST(MasterIt, ThePlanIsTheSameOnOneWorkerAndOnMany)
{
    // Long enough for every pipelined render; a loud target so that the search takes several
    // steps with final checks beside them (six workers and more).
    const auto song = makeProgrammeSong(5.0, 48000.0);
    const SongAnalysis analysis =
        analyseSong(song.left.data(), song.right.data(), static_cast<std::int64_t>(song.left.size()), song.sampleRate);
    AssistChoices veryLoud = choicesFor(noStyle, customLoudness); // the clipper joins in on later attempts
    veryLoud.customLufs = -6.0;
    for (const AssistChoices& choices : { choicesFor(popStyle, loudLoudness), veryLoud })
    {
        // The single-worker plan is the baseline that every other worker count must match exactly.
        const MasterResult alone =
            runMasterIt(song.left, song.right, song.sampleRate, analysis, choices, {}, nullptr, ParallelWork(1));
        ASSERT_TRUE(alone.valid);
        for (const int workers : { 2, 3, 6, 8 })
        {
            MasterItStats stats;
            const MasterResult r = runMasterIt(song.left, song.right, song.sampleRate, analysis, choices, {}, nullptr,
                                               ParallelWork(workers), &stats);
            EXPECT_TRUE(r.valid) << workers;
            EXPECT_EQ(r.steps, alone.steps) << workers;
            EXPECT_EQ(r.warnings, alone.warnings) << workers;
            EXPECT_EQ(r.targetCurve, alone.targetCurve) << workers;
            EXPECT_EQ(planFigures(r), planFigures(alone)) << workers;
            // Final checks must run ahead of the search with six or more workers, and must not
            // with two or three.
            EXPECT_EQ(stats.finalChecksAhead > 0, workers >= 6) << workers;
        }
    }
}

TEST(MasterIt, PlannedValuesStayWithinTheParameterRanges)
{
    // One short loud burst in a long, very quiet song: the detectors' loud moments are the quiet
    // bed, so the raw thresholds would fall far below what the parameters can hold.
    auto song = makeProgrammeSong(10.0, 44100.0);
    for (size_t i = 0; i < song.left.size(); ++i)
    {
        // Only samples 22051 to 44099, from half a second to one second in, keep full level. The
        // rest drops to 0.003, about -50 dB.
        const float bed = (i > 22050 && i < 44100) ? 1.0f : 0.003f;
        song.left[i] *= bed;
        song.right[i] *= bed;
    }
    const AssistChoices choices = choicesFor(popStyle, loudLoudness);
    const MasterResult r = runOnSong(song, choices);
    ASSERT_TRUE(r.valid);
    const ChainSettings& s = r.settings;
    EXPECT_EQ(s.glue.thresholdDb, -40.0); // held at the end of its range
    // Band 0 is held at -60, the same floor the loop below checks for every band.
    EXPECT_EQ(s.multiband.band[0].thresholdDb, -60.0);
    for (const auto& band : s.multiband.band)
    {
        EXPECT_GE(band.thresholdDb, -60.0);
        EXPECT_LE(band.thresholdDb, 0.0);
    }
    // Trim must stay within ±24 dB and push within -12 to +24 dB.
    EXPECT_GE(s.inputTrimDb, -24.0);
    EXPECT_LE(s.inputTrimDb, 24.0);
    EXPECT_GE(s.pushDb, -12.0);
    EXPECT_LE(s.pushDb, 24.0);

    // Even with the thresholds held at their floors, the reported loudness must be what the whole
    // chain actually gives.
    const OutputMeasurement heard = renderWholeChain(song, s);
    EXPECT_NEAR(heard.integratedLufs, r.reachedLufs, 0.02);
}

TEST(MasterIt, NonFiniteAnalysisFiguresGiveFiniteSettings)
{
    // A damaged record (restored state, a faulty capture) must not plan NaN parameters.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AssistChoices choices = choicesFor(popStyle, balanced);
    SongAnalysis analysis = handAnalysis(choices);
    // NaN loudness, a NaN band, an infinite side-to-mid level, a NaN reference width and a NaN
    // ceiling, all at once.
    analysis.integratedLufs = nan;
    analysis.bandDb[3] = nan;
    analysis.sideToMidDb = std::numeric_limits<double>::infinity();
    choices.hasReference = true;
    choices.reference = handAnalysis(choices);
    choices.reference.sideToMidDb = nan;
    choices.ceilingDbtp = nan;
    const MasterResult r = runOnSilence(analysis, choices);
    ASSERT_TRUE(r.valid);
    const ChainSettings& s = r.settings;
    EXPECT_TRUE(std::isfinite(s.inputTrimDb));
    for (double gain : s.toneGainDb)
        EXPECT_TRUE(std::isfinite(gain));
    EXPECT_TRUE(std::isfinite(s.width));
    // A NaN ceiling falls back to -1.0 dBTP.
    EXPECT_EQ(s.ceilingDbtp, -1.0);
    EXPECT_TRUE(std::isfinite(s.pushDb));
}
