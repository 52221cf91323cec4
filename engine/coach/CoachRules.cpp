/*
 * Builds the coach's list of issues from one CoachSnapshot by running a fixed sequence of rules,
 * each appending at most one issue; the tone rule runs once per band group. Loudness rules wait
 * until at least 12 s have been measured, and the tone, bass and stereo rules need both a ready
 * spectrum and hearingMaster. Each fix is worked out from the snapshot's current values, and push
 * fixes are clamped to -12..24 dB. The list is then stably sorted by descending severity, so
 * problems come first and rule order holds within one severity.
 */
#include "engine/coach/CoachRules.h"

#include "engine/coach/CoachSeverity.h"
#include "engine/planner/StyleProfiles.h"
#include "engine/support/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
// An inclusive range of tone bands; the High strings are used when the chosen band sits above its
// target, the Low strings when it sits below.
struct ToneIssueGroup
{
    int firstBand;
    int lastBand;
    const char* titleHigh;
    const char* titleLow;
    const char* textHigh;
    const char* textLow;
};

// The six groups cover bands 0..9, each band exactly once, so a tone issue can be raised for every
// band.
const ToneIssueGroup toneIssueGroups[] = {
    { 0, 0, "Sub rumble", "No sub weight", "Too much energy below 40 Hz eats headroom.",
      "Very little deep sub for this style." },
    { 1, 2, "Boomy low end", "Thin low end", "The bass is heavier than the target.",
      "The bass is lighter than the target." },
    { 3, 4, "Muddy", "Hollow", "Low mids are building up.", "Low mids are scooped." },
    { 5, 5, "Honky / nasal", "Recessed centre", "Too much around 1 kHz.", "The centre of the mix is dipped." },
    { 6, 7, "Harsh", "Lacks presence", "Upper mids are hotter than the target.", "Vocals and attack sit back." },
    { 8, 9, "Too bright", "Dull top", "Highs are hotter than the target.", "Highs are lower than the target." },
};

constexpr double longMeasurementSeconds = 12.0;

dravon::CoachFix noFix() { return {}; }

dravon::CoachFix makeFix(CoachFixKind kind, double value, std::string label, std::int32_t band = 0)
{
    // The arguments are rearranged into CoachFix's field order: kind, bandIndex, value, label.
    return { kind, band, value, std::move(label) };
}

constexpr auto advice = static_cast<std::int32_t>(CoachSeverity::advice);
constexpr auto warning = static_cast<std::int32_t>(CoachSeverity::warning);
constexpr auto problem = static_cast<std::int32_t>(CoachSeverity::problem);

double clampPush(double pushDb) { return std::clamp(pushDb, -12.0, 24.0); }

void addClipping(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    if (s.clipCount > 0)
        addCoachIssue(out, problem, "Your mix is clipping",
                      "The signal arrives at Vesk already clipped (" + std::to_string(s.clipCount)
                          + " spots). Turn the mix down before the master bus; Vesk can't undo clipping.",
                      noFix());
}

void addPeaksOverCeiling(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    // The extra 0.1 dB keeps a peak that sits at the ceiling from being reported.
    if (s.truePeakDbtp > s.ceilingDbtp + 0.1)
        addCoachIssue(out, problem, "Peaks over the ceiling",
                      "Output peaked at " + formatOneDecimal(s.truePeakDbtp)
                          + " dBTP. A Space mode or dither after the limiter can do this.",
                      noFix());
}

void addLoudnessAgainstTarget(std::vector<CoachIssue>& out, const CoachSnapshot& s, bool measuredLong)
{
    // An integrated loudness at or below -60 LUFS counts as no usable measurement.
    if (!measuredLong || !s.targetKnown || s.integratedLufs <= -60.0)
        return;
    const double d = s.integratedLufs - s.targetLufs;
    // Within ±1 LU of the target no issue is raised. Example: -9 against -14 gives d = 5, so the
    // fix sets push to pushDb - 5.
    if (std::abs(d) <= 1.0)
        return;
    addCoachIssue(out, warning, d > 0.0 ? "Louder than your target" : "Quieter than your target",
                  formatOneDecimal(s.integratedLufs) + " LUFS against a " + formatOneDecimal(s.targetLufs)
                      + " LUFS target.",
                  makeFix(CoachFixKind::push, clampPush(s.pushDb - d), "Push " + formatSignedOneDecimal(-d) + " dB"));
}

void addLimiterWorkingHard(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    const double gr = s.averageLimiterGrDb;
    if (!s.hearingMaster || gr <= 4.0)
        return;
    // The fix lowers push by the reduction above 3 dB. Example: an average of 6 dB with push 4
    // gives a fix of push 1.
    addCoachIssue(out, warning, "Limiter working hard",
                  "Averaging " + formatOneDecimal(gr) + " dB of reduction. Transients lose their snap past about 3 dB.",
                  makeFix(CoachFixKind::push, clampPush(s.pushDb - (gr - 3.0)),
                          "Ease push " + formatOneDecimal(gr - 3.0) + " dB"));
}

void addSquashed(std::vector<CoachIssue>& out, const CoachSnapshot& s, bool measuredLong)
{
    // Fires when peak-to-loudness sits more than 1 dB below stylePlr. Example: peak -1 dBTP at -8
    // LUFS gives 7; with stylePlr 9, 8 > 7, so it fires. Written with ! so a NaN comparison
    // returns instead of firing.
    const double plr = s.truePeakDbtp - s.integratedLufs;
    if (!measuredLong || s.integratedLufs <= -60.0 || s.truePeakDbtp <= -60.0 || !(s.stylePlr - 1.0 > plr))
        return;
    const StyleProfile& p = getStyleProfile(s.style);
    const bool noStyle = s.style == neutralStyleIndex;
    const std::string who = noStyle ? "most masters" : p.name;
    // The style's name is treated as singular, so "keep" gains an s; "most masters" stays plural.
    const std::string tail = noStyle ? " " : "s ";
    addCoachIssue(out, warning, "Squashed",
                  "Peak-to-loudness is " + formatOneDecimal(plr) + " dB; " + who + " usually keep" + tail
                      + formatOneDecimal(p.typicalPlr) + "+ dB for punch.",
                  makeFix(CoachFixKind::push, clampPush(s.pushDb - 1.5), "Push -1.5 dB"));
}

void addToneGroup(std::vector<CoachIssue>& out, const CoachSnapshot& s, const ToneIssueGroup& g)
{
    double best = 0.0;
    int bestBand = g.firstBand;
    // Only bands whose deviation exceeds their tolerance by more than 0.5 dB qualify. The strict >
    // keeps the earlier band when two deviations are equal.
    for (int i = g.firstBand; i <= g.lastBand; ++i)
    {
        const double d = s.bandDb[i] - s.targetDb[i];
        if (std::abs(d) - s.toleranceDb[i] > 0.5 && std::abs(d) > std::abs(best))
        {
            best = d;
            bestBand = i;
        }
    }
    // A best of zero means no band in the group qualified.
    if (best == 0.0)
        return;

    // Example: deviation +5 dB with tolerance 2 gives v = 4, which stays inside 0.5..4 and becomes
    // a cut of -4. Lifts in bands 8 and 9 are capped at 2 dB.
    const double v = std::abs(best) - 0.5 * s.toleranceDb[bestBand];
    double gain = std::clamp(v, 0.5, 4.0);
    if (best > 0.0)
        gain = -gain;
    else if (bestBand >= 8)
        gain = std::min(gain, 2.0);

    const bool high = best > 0.0;
    // The gain is divided by toneAmount (floored at 0.25) and added to the band's current gain.
    // Example: -4 at amount 0.5 on a band at +1 gives -7. The button label shows the unscaled
    // gain.
    const double value = std::clamp(gain / std::max(s.toneAmount, 0.25) + s.toneGainDb[bestBand], -12.0, 12.0);
    addCoachIssue(out, warning, high ? g.titleHigh : g.titleLow,
                  std::string(high ? g.textHigh : g.textLow) + " (" + getBandName(bestBand) + ", "
                      + formatSignedOneDecimal(best) + " dB)",
                  makeFix(CoachFixKind::toneBand, value,
                          (gain < 0.0 ? "Cut " : "Lift ") + formatOneDecimal(std::abs(gain)) + " dB", bestBand));
}

void addBassNotMono(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    // Severity 1 is a warning. It fires only when bass side-to-mid is above -12 dB and the
    // bass-mono frequency is below 20 Hz.
    if (s.bassSideToMidDb > -12.0 && s.bassMonoHz < 20.0)
        addCoachIssue(
            out, 1, "Bass isn't mono",
            "There's stereo energy under 120 Hz. It wastes headroom and can vanish on club systems and vinyl.",
            makeFix(CoachFixKind::bassMono, 120.0, "Mono below 120 Hz"));
}

void addStereoImage(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    // The checks run in this order and only the first match is added. The phase fix leaves a width
    // that is already under 0.8 unchanged.
    if (s.correlation < 0.0)
        addCoachIssue(out, problem, "Phase problem",
                      "Left and right are partly cancelling (correlation " + formatOneDecimal(s.correlation)
                          + "). It will sound thin in mono.",
                      makeFix(CoachFixKind::width, std::min(s.width, 0.8), "Width 80%"));
    else if (s.sideToMidDb > -3.0 && s.width >= 0.9)
        addCoachIssue(out, warning, "Very wide", "So much side energy can collapse on phones and mono speakers.",
                      makeFix(CoachFixKind::width, std::max(s.width - 0.15, 0.5),
                              "Width " + formatNoDecimals((s.width - 0.15) * 100.0) + "%"));
    else if (s.sideToMidDb < -24.0 && s.width < 1.2)
        addCoachIssue(out, advice, "Narrow image",
                      "The master is close to mono. A touch of width can help if the mix allows.",
                      makeFix(CoachFixKind::width, 1.2, "Width 120%"));
}

void addHotInput(std::vector<CoachIssue>& out, const CoachSnapshot& s)
{
    if (s.hearingMaster && s.inputShortTermLufs > -8.0)
        addCoachIssue(out, advice, "Mix comes in hot",
                      "Leave the mix around -18 to -14 LUFS with some headroom; Vesk's trim compensates, but clipping "
                      "can't be undone.",
                      noFix());
}

void addStreamingNormalisation(std::vector<CoachIssue>& out, const CoachSnapshot& s, bool measuredLong)
{
    // The -13 threshold means the reported drop is always over 1 dB. Example: -9 LUFS reads as 5.0
    // dB quieter.
    if (measuredLong && s.integratedLufs > -13.0)
        addCoachIssue(out, advice, "Streaming will turn this down",
                      "Spotify and YouTube play it about " + formatOneDecimal(s.integratedLufs + 14.0)
                          + " dB quieter (they level to -14 LUFS).",
                      noFix());
}
} // namespace

void addCoachIssue(std::vector<CoachIssue>& issues, std::int32_t severity, std::string title, std::string body,
                   dravon::CoachFix fix)
{
    // Issues are appended in call order, and that order decides ties after the sort.
    issues.push_back({ severity, std::move(title), std::move(body), std::move(fix) });
}

std::vector<CoachIssue> evaluateCoachRules(const CoachSnapshot& s)
{
    std::vector<CoachIssue> out;
    const bool measuredLong = s.secondsMeasured >= longMeasurementSeconds;
    // The tone, bass and stereo rules read spectrum and image figures, so they run only while the
    // master is heard and the spectrum is ready.
    const bool judgeListening = s.spectrumReady && s.hearingMaster;

    addClipping(out, s);
    addPeaksOverCeiling(out, s);
    addLoudnessAgainstTarget(out, s, measuredLong);
    addLimiterWorkingHard(out, s);
    addSquashed(out, s, measuredLong);
    if (judgeListening)
    {
        for (const ToneIssueGroup& g : toneIssueGroups)
            addToneGroup(out, s, g);
        addBassNotMono(out, s);
        addStereoImage(out, s);
    }
    addHotInput(out, s);
    addStreamingNormalisation(out, s, measuredLong);

    // A stable sort keeps rule order among issues of equal severity, so severity 2 (problem)
    // issues come first and 0 (advice) last.
    std::stable_sort(out.begin(), out.end(),
                     [](const CoachIssue& a, const CoachIssue& b) { return a.severity > b.severity; });
    return out;
}
