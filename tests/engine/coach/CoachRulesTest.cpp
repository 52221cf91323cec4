/*
 * Checks evaluateCoachRules, which turns a CoachSnapshot into a list of titled issues with a
 * severity, body text and an optional fix. A healthy baseline must give no issues. A table then
 * changes one or a few fields and checks each rule just on either side of its threshold. Targeted
 * tests pin the wording, fix kinds, values and labels, the rules that silence others, the rules
 * that wait for the spectrum, and the stable ordering by severity.
 */
#include "engine/coach/CoachRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace
{
// Per-band tolerances copied into every healthy snapshot; the band rows depend on them, for
// example band 5 has 1.5, so +2.0 sits at tolerance plus 0.5 and is not flagged while +2.01 is.
const double timerTolerances[10] { 3.5, 2.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 2.5, 3.5 };

// A snapshot of a master being heard, measured long enough, with a ready spectrum, and
// nothing wrong with it.
CoachSnapshot healthyListening()
{
    // Each field sits clear of its rule: loudness equals the target, and peak-to-loudness is -1.5
    // minus -14, or 12.5 dB, above the style value of 7.
    CoachSnapshot s;
    s.secondsMeasured = 30.0;
    s.hearingMaster = true;
    s.integratedLufs = -14.0;
    s.truePeakDbtp = -1.5;
    s.targetLufs = -14.0;
    s.targetKnown = true;
    s.stylePlr = 7.0;
    s.spectrumReady = true;
    // Bass side at -30 and overall side at -12 lie between the image thresholds the table probes
    // (-12 for bass, -3 and -24 for side), and correlation is positive.
    s.bassSideToMidDb = -30.0;
    s.sideToMidDb = -12.0;
    s.correlation = 0.6;
    s.inputShortTermLufs = -16.0;
    for (int i = 0; i < 10; ++i)
        s.toleranceDb[i] = timerTolerances[i];
    return s;
}

// A copy of the issue with this title, if the list has one.
std::optional<CoachIssue> find(const std::vector<CoachIssue>& issues, const std::string& title)
{
    // Returns the first issue with a matching title, so a duplicated title would hide any later
    // one.
    for (const CoachIssue& i : issues)
        if (i.title == title)
            return i;
    return std::nullopt;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size check comes first because size() minus tail.size() on size_t would wrap if tail
    // were longer.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TEST(CoachRules, DefaultAndHealthySnapshotsGiveNoIssue)
{
    EXPECT_TRUE(evaluateCoachRules(CoachSnapshot {}).empty());
    EXPECT_TRUE(evaluateCoachRules(healthyListening()).empty());
}

// Each rule at and around its threshold: the change to a healthy snapshot, the title expected
// (empty: no issue of that title may appear).
TEST(CoachRules, ThresholdTable)
{
    // An expected value of false means no issue with that title may appear at all.
    struct Row
    {
        const char* what;
        std::function<void(CoachSnapshot&)> change;
        const char* title;
        bool expected;
    };
    const Row rows[] = {
        { "one clip", [](CoachSnapshot& s) { s.clipCount = 1; }, "Your mix is clipping", true },
        { "peak at ceiling + 0.1", [](CoachSnapshot& s) { s.truePeakDbtp = -0.9; }, "Peaks over the ceiling", false },
        { "peak above ceiling + 0.1", [](CoachSnapshot& s) { s.truePeakDbtp = -0.89; }, "Peaks over the ceiling",
          true },
        { "exactly 1 dB louder",
          [](CoachSnapshot& s) {
              // One dB over the -14 target is the edge that must not fire; the peak moves too,
              // giving 12 dB peak-to-loudness, above the squash threshold.
              s.integratedLufs = -13.0;
              s.truePeakDbtp = -1.0;
          },
          "Louder than your target", false },
        { "1.1 dB quieter",
          [](CoachSnapshot& s) {
              s.integratedLufs = -15.1;
              s.truePeakDbtp = -5.0;
          },
          "Quieter than your target", true },
        { "target unknown",
          [](CoachSnapshot& s) {
              s.integratedLufs = -20.0;
              s.truePeakDbtp = -5.0;
              // With no known target the quieter rule stays silent even at 6 dB under.
              s.targetKnown = false;
          },
          "Quieter than your target", false },
        { "limiter 4 dB", [](CoachSnapshot& s) { s.averageLimiterGrDb = 4.0; }, "Limiter working hard", false },
        { "limiter 4.1 dB", [](CoachSnapshot& s) { s.averageLimiterGrDb = 4.1; }, "Limiter working hard", true },
        { "PLR = style - 1", [](CoachSnapshot& s) { s.truePeakDbtp = -8.0; }, "Squashed", false },
        { "PLR below style - 1", [](CoachSnapshot& s) { s.truePeakDbtp = -8.1; }, "Squashed", true },
        { "PLR below, short",
          [](CoachSnapshot& s) {
              // Peak-to-loudness is -8.1 minus -14, 5.9 dB, under style minus one, yet 11.9
              // seconds is short of the 12 seconds the rule waits for.
              s.truePeakDbtp = -8.1;
              s.secondsMeasured = 11.9;
          },
          "Squashed", false },
        { "band 5 off by tol + 0.5", [](CoachSnapshot& s) { s.bandDb[5] = 2.0; }, "Honky / nasal", false },
        { "band 5 off by more", [](CoachSnapshot& s) { s.bandDb[5] = 2.01; }, "Honky / nasal", true },
        { "band 0 low", [](CoachSnapshot& s) { s.bandDb[0] = -5.0; }, "No sub weight", true },
        { "bass side -12", [](CoachSnapshot& s) { s.bassSideToMidDb = -12.0; }, "Bass isn't mono", false },
        { "bass side -11", [](CoachSnapshot& s) { s.bassSideToMidDb = -11.0; }, "Bass isn't mono", true },
        { "bass side, mono on",
          [](CoachSnapshot& s) {
              s.bassSideToMidDb = -11.0;
              // A nonzero bass-mono frequency silences the bass-mono warning.
              s.bassMonoHz = 20.0;
          },
          "Bass isn't mono", false },
        { "side -3", [](CoachSnapshot& s) { s.sideToMidDb = -3.0; }, "Very wide", false },
        { "side -2.9", [](CoachSnapshot& s) { s.sideToMidDb = -2.9; }, "Very wide", true },
        { "side -2.9 narrowed",
          [](CoachSnapshot& s) {
              s.sideToMidDb = -2.9;
              // A width of 0.89 already narrowing the image silences the very-wide warning.
              s.width = 0.89;
          },
          "Very wide", false },
        { "side -24.1", [](CoachSnapshot& s) { s.sideToMidDb = -24.1; }, "Narrow image", true },
        { "side -24.1 wide",
          [](CoachSnapshot& s) {
              s.sideToMidDb = -24.1;
              s.width = 1.2;
          },
          "Narrow image", false },
        { "input -8", [](CoachSnapshot& s) { s.inputShortTermLufs = -8.0; }, "Mix comes in hot", false },
        { "input -7.9", [](CoachSnapshot& s) { s.inputShortTermLufs = -7.9; }, "Mix comes in hot", true },
        { "input hot, not heard",
          [](CoachSnapshot& s) {
              s.inputShortTermLufs = -7.9;
              // A hot input is reported only while the master is being heard.
              s.hearingMaster = false;
          },
          "Mix comes in hot", false },
        { "integrated -13",
          [](CoachSnapshot& s) {
              // The target moves with the loudness so only the streaming rule changes between
              // these two rows, which fires once loudness rises above -13.
              s.integratedLufs = -13.0;
              s.targetLufs = -13.0;
              s.truePeakDbtp = -1.0;
          },
          "Streaming will turn this down", false },
        { "integrated -12.9",
          [](CoachSnapshot& s) {
              s.integratedLufs = -12.9;
              s.targetLufs = -12.9;
              s.truePeakDbtp = -1.0;
          },
          "Streaming will turn this down", true },
    };
    for (const Row& r : rows)
    {
        // A fresh healthy snapshot for each row keeps one row's change from leaking into the next.
        CoachSnapshot s = healthyListening();
        r.change(s);
        EXPECT_EQ(find(evaluateCoachRules(s), r.title).has_value(), r.expected) << r.what;
    }
}

TEST(CoachRules, ClippingAndPeaksAreProblemsInRuleOrder)
{
    // Starts from the default snapshot, so only these two rules apply; the list keeps rule order,
    // clipping first.
    CoachSnapshot s;
    s.clipCount = 3;
    s.truePeakDbtp = 0.5;
    const auto issues = evaluateCoachRules(s);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].title, "Your mix is clipping");
    EXPECT_EQ(issues[0].severity, 2);
    EXPECT_NE(issues[0].body.find("(3 spots)"), std::string::npos);
    EXPECT_EQ(issues[0].fix.kind, CoachFixKind::none);
    EXPECT_TRUE(issues[0].fix.label.empty());
    EXPECT_EQ(issues[1].title, "Peaks over the ceiling");
    EXPECT_EQ(issues[1].body, "Output peaked at 0.5 dBTP. A Space mode or dither after the limiter can do this.");
}

TEST(CoachRules, LouderThanTargetOffersThePushThatReachesIt)
{
    // The fix value is the current push plus the target gap: 2 + (-14 - -10) = -2, while the label
    // shows the change of -4.0 dB.
    CoachSnapshot s;
    s.secondsMeasured = 12.0;
    s.targetKnown = true;
    s.integratedLufs = -10.0;
    s.targetLufs = -14.0;
    s.pushDb = 2.0;
    const auto i = find(evaluateCoachRules(s), "Louder than your target");
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(i->body, "-10.0 LUFS against a -14.0 LUFS target.");
    EXPECT_EQ(i->fix.kind, CoachFixKind::push);
    EXPECT_DOUBLE_EQ(i->fix.value, -2.0);
    EXPECT_EQ(i->fix.label, "Push -4.0 dB");

    // Below 12 seconds measured, the loudness rule stays silent.
    s.secondsMeasured = 11.9;
    EXPECT_FALSE(find(evaluateCoachRules(s), "Louder than your target"));
}

TEST(CoachRules, LimiterWorkingHardOnlyWhileTheMasterIsHeard)
{
    CoachSnapshot s;
    s.hearingMaster = true;
    s.averageLimiterGrDb = 5.0;
    s.pushDb = 10.0;
    const auto i = find(evaluateCoachRules(s), "Limiter working hard");
    ASSERT_TRUE(i.has_value());
    // The push of 10 dB is eased to 8, which the label reports as 2.0 dB.
    EXPECT_DOUBLE_EQ(i->fix.value, 8.0);
    EXPECT_EQ(i->fix.label, "Ease push 2.0 dB");
    s.hearingMaster = false;
    EXPECT_FALSE(find(evaluateCoachRules(s), "Limiter working hard"));
}

TEST(CoachRules, SquashedNamesTheStyleOrMostMasters)
{
    CoachSnapshot s = healthyListening();
    // Peak-to-loudness is -10 minus -14, 4 dB. Style 18 gets the generic "most masters" text with
    // 8.0 dB, and style 1 names Rock with 7.0 dB.
    s.truePeakDbtp = -10.0; // PLR 4 dB
    s.style = 18;
    const auto neutral = find(evaluateCoachRules(s), "Squashed");
    ASSERT_TRUE(neutral.has_value());
    EXPECT_EQ(neutral->body, "Peak-to-loudness is 4.0 dB; most masters usually keep 8.0+ dB for punch.");
    EXPECT_EQ(neutral->fix.label, "Push -1.5 dB");

    s.style = 1;
    const auto rock = find(evaluateCoachRules(s), "Squashed");
    ASSERT_TRUE(rock.has_value());
    EXPECT_EQ(rock->body, "Peak-to-loudness is 4.0 dB; Rock usually keeps 7.0+ dB for punch.");
}

TEST(CoachRules, ToneGroupPicksTheLowerBandOnATieAndClampsTheCut)
{
    CoachSnapshot s = healthyListening();
    // Bands 1 and 2 tie at +6 dB; the lower band wins, and the cut is held to 4.0 dB rather than
    // the full 6.
    s.bandDb[1] = 6.0;
    s.bandDb[2] = 6.0;
    const auto issues = evaluateCoachRules(s);
    const auto i = find(issues, "Boomy low end");
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(i->fix.kind, CoachFixKind::toneBand);
    EXPECT_EQ(i->fix.bandIndex, 1);
    EXPECT_DOUBLE_EQ(i->fix.value, -4.0);
    EXPECT_EQ(i->fix.label, "Cut 4.0 dB");
    EXPECT_TRUE(endsWith(i->body, "(low bass (63 Hz), +6.0 dB)"));
}

TEST(CoachRules, AirLiftIsLimitedAndScaledByToneAmount)
{
    // The expected numbers fit the lift divided by the tone amount, added to the band gain: 1 + 2
    // / 0.5 = 5. With an amount of zero counted as 0.25 this gives 8, and from a gain of 10 the
    // result is held at 12.
    CoachSnapshot s = healthyListening();
    s.bandDb[9] = -5.0;
    s.toneAmount = 0.5;
    s.toneGainDb[9] = 1.0;
    const auto i = find(evaluateCoachRules(s), "Dull top");
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(i->fix.label, "Lift 2.0 dB");
    EXPECT_DOUBLE_EQ(i->fix.value, 5.0);

    s.toneAmount = 0.0; // counts as 0.25
    s.toneGainDb[9] = 0.0;
    EXPECT_DOUBLE_EQ(find(evaluateCoachRules(s), "Dull top")->fix.value, 8.0);
    s.toneGainDb[9] = 10.0;
    EXPECT_DOUBLE_EQ(find(evaluateCoachRules(s), "Dull top")->fix.value, 12.0);
}

TEST(CoachRules, PhaseProblemSuppressesTheOtherImageRules)
{
    CoachSnapshot s = healthyListening();
    // Negative correlation gives a severity-2 phase issue with a width fix of 0.8 and silences
    // both width warnings, even with side level at 0 dB.
    s.correlation = -0.2;
    s.sideToMidDb = 0.0;
    s.width = 1.0;
    const auto issues = evaluateCoachRules(s);
    const auto i = find(issues, "Phase problem");
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(i->severity, 2);
    EXPECT_EQ(i->body, "Left and right are partly cancelling (correlation -0.2). It will sound thin in mono.");
    EXPECT_DOUBLE_EQ(i->fix.value, 0.8);
    EXPECT_FALSE(find(issues, "Very wide"));
    EXPECT_FALSE(find(issues, "Narrow image"));

    s.correlation = 0.5;
    const auto wide = find(evaluateCoachRules(s), "Very wide");
    ASSERT_TRUE(wide.has_value());
    EXPECT_DOUBLE_EQ(wide->fix.value, 0.85);
    EXPECT_EQ(wide->fix.label, "Width 85%");
}

TEST(CoachRules, ListeningRulesWaitForTheSpectrum)
{
    CoachSnapshot s = healthyListening();
    // Without a ready spectrum only the clipping and hot-input rules remain, and they keep rule
    // order.
    s.spectrumReady = false;
    s.bandDb[5] = 8.0;
    s.bassSideToMidDb = 0.0;
    s.correlation = -0.5;
    s.clipCount = 1;
    s.inputShortTermLufs = -6.0;
    const auto issues = evaluateCoachRules(s);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].title, "Your mix is clipping");
    EXPECT_EQ(issues[1].title, "Mix comes in hot");
}

TEST(CoachRules, SortIsStableBySeverity)
{
    CoachSnapshot s = healthyListening();
    // Severities 2, 2, 1 and 0; the stable sort keeps clipping (rule 1) ahead of the phase issue
    // (rule 8) at equal severity.
    s.clipCount = 2;          // 2, rule 1
    s.integratedLufs = -10.0; // 1, rule 3 (target -14) and 0, rule 10
    s.truePeakDbtp = -1.0;    // keeps "Squashed" and the peaks rule out
    s.correlation = -0.3;     // 2, rule 8
    const auto issues = evaluateCoachRules(s);
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0].title, "Your mix is clipping");
    EXPECT_EQ(issues[1].title, "Phase problem");
    EXPECT_EQ(issues[2].title, "Louder than your target");
    EXPECT_EQ(issues[3].title, "Streaming will turn this down");
}
