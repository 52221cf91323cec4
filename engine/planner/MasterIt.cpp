/*
 * Plans a full set of mastering chain settings for a stereo song by rendering the song offline
 * stage by stage and measuring each result. Planner::run drives a fixed order: gain staging, a
 * tone estimate, low cut and stereo, then a tone render into private working buffers that is
 * corrected from measured spectra. Multiband and glue compression then run over those same buffers
 * in place, warmth and limiter are set, a secant search finds the limiter push that hits the
 * target loudness, and a final check measures the output. Settings build up in `settings` and
 * report lines in `result.steps`, and every later stage reads the working buffers, so the stages
 * cannot be reordered. PassTimer counts and times each whole-song pass into optional stats.
 */
#include "engine/planner/MasterIt.h"

#include "engine/chain/ChainSettingsRanges.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/MultibandCompressor.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/planner/FinalCheckAhead.h"
#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/StyleProfiles.h"
#include "engine/planner/TonePassJob.h"
#include "engine/space/SpaceProfile.h"
#include "engine/support/DspMath.h"
#include "engine/support/NumberFormat.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Where the processors like to be hit: the input trim brings the song's loudness here.
constexpr double stagingLufs = -18.0;

double roundTo(double x, double step)
{
    // Divides by the step, rounds to a whole number and multiplies back. For example, 0.37 with
    // step 0.1 gives 3.7, which rounds to 4 and returns about 0.4. The result is a double product,
    // so it is not always the exact decimal.
    return std::round(x / step) * step; // halves away from zero
}

double q1(double x) { return roundTo(x, 0.1); }
double q2(double x) { return roundTo(x, 0.01); }

// A value rounded to zero prints without a sign ("0.0", "+0.0"), never as "-0.0".
std::string withoutNegativeZero(std::string text, const char* zero)
{
    // Replaces text that starts with '-' and holds only '-', '0' and '.' characters, such as
    // "-0.0" from formatting -0.04. "-0.5" is kept because of the '5', and a lone "-" is kept
    // because of the size test.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        return zero;
    return text;
}

std::string f1(double x) { return withoutNegativeZero(formatOneDecimal(x), "0.0"); }
std::string f0(double x) { return withoutNegativeZero(formatNoDecimals(x), "0"); }
std::string fSigned(double x) { return withoutNegativeZero(formatSignedOneDecimal(x), "+0.0"); }

// Any value other than tube or console maps to "Tape", including out-of-range integers.
const char* warmthTypeName(std::int32_t type)
{
    switch (static_cast<WarmthType>(type))
    {
        case WarmthType::tube:
            return "Tube";
        case WarmthType::console:
            return "Console";
        default:
            return "Tape";
    }
}

// Averages bands 2 to 7, six bands, which is the same reference estimateTone uses. This lets tone
// corrections ignore overall level and keeps the outer bands from pulling the mean. The curve
// needs at least eight entries.
double meanOfMidBands(const BandCurve& curve)
{
    double sum = 0.0;
    for (int i = 2; i <= 7; ++i)
        sum += curve[static_cast<size_t>(i)];
    return sum / 6.0;
}

// The ranges the user can set; planned values stay within them, so that the master the user
// hears is the master that was measured and reported.
using Ranges = ChainSettingsRanges;

// Counts one whole-song pass and adds its wall time to the stats, when stats are wanted.
class PassTimer
{
public:
    // The pointers to members let one class fill any pair of counter and seconds fields. The clock
    // starts at construction, so the timed span is the rest of the enclosing scope.
    PassTimer(MasterItStats* statsToFill, int MasterItStats::*counter, double MasterItStats::*seconds)
        : stats(statsToFill), count(counter), time(seconds), start(std::chrono::steady_clock::now())
    {
    }

    // Runs on every exit from the scope, including early returns on cancel, so passes that were
    // cut short are still counted and timed. When stats is null, nothing is recorded.
    ~PassTimer()
    {
        if (stats == nullptr)
            return;
        ++(stats->*count);
        stats->*time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

private:
    MasterItStats* stats;
    int MasterItStats::*count;
    double MasterItStats::*time;
    std::chrono::steady_clock::time_point start;
};

// A NaN or infinite input returns the fallback rather than a clamped value. For example,
// limitTo(NaN, -8, 5, 0) returns 0, while limitTo(7, -8, 5, 0) returns 5.
double limitTo(double x, double lo, double hi, double fallback)
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

// Leaves the clamping and the non-finite handling to the range's own limit, with the same fallback
// rule.
double limitTo(double x, const Ranges::Range& range, double fallback) { return range.limit(x, fallback); }

// Holds references to the caller's audio, analysis, choices and progress callback, so it must not
// outlive them. run() fills `settings` and `result` as it goes, so each instance serves one run.
class Planner
{
public:
    Planner(const std::vector<float>& leftIn, const std::vector<float>& rightIn, double rate,
            const SongAnalysis& songAnalysis, const AssistChoices& assistChoices,
            const MasterItProgress& progressCallback, const std::atomic<bool>* cancelFlag, const ParallelWork& workers,
            MasterItStats* statsToFill)
        : left(leftIn), right(rightIn), sampleRate(rate), analysis(songAnalysis), choices(assistChoices),
          progress(progressCallback), cancel(cancelFlag), parallel(workers), stats(statsToFill),
          style(getStyleProfile(assistChoices.style))
    {
        // Only the shorter channel's length is used. Any extra samples in the longer channel are
        // ignored by every pass.
        n = static_cast<std::int64_t>(std::min(left.size(), right.size()));
    }

    // Each planning stage writes its settings before the next stage renders or measures, so later
    // passes hear the earlier decisions. Warnings are added only when every stage finished. A
    // cancel at any check point returns through cancelled(), which keeps the report lines written
    // so far.
    MasterResult run()
    {
        if (!hasEnoughAudio())
        {
            result.warnings.push_back("Not enough audio to analyse. Play at least 10 seconds.");
            return result;
        }
        setUp();
        stageGain();
        estimateTone();
        planLowCut();
        planStereo();
        if (!shapeTone())
            return cancelled();
        addToneLine();
        if (isCancelled(cancel) || !planMultiband())
            return cancelled();
        if (isCancelled(cancel) || !planGlue())
            return cancelled();
        if (isCancelled(cancel))
            return cancelled();
        planWarmth();
        planLimiter();
        if (!searchLoudness())
            return cancelled();
        if (!finalCheck())
            return cancelled();
        for (auto& warning : masterItWarnings(analysis, style, result))
            result.warnings.push_back(std::move(warning));
        result.settings = settings;
        result.valid = true;
        reportProgress(progress, 1.0, "Done");
        return result;
    }

private:
    const std::vector<float>& left;
    const std::vector<float>& right;
    const double sampleRate;
    const SongAnalysis& analysis;
    const AssistChoices& choices;
    const MasterItProgress& progress;
    const std::atomic<bool>* cancel;
    // Held as a copy, unlike the other inputs, which are held by reference.
    const ParallelWork parallel;
    MasterItStats* stats;
    const StyleProfile& style;

    std::int64_t n = 0;
    // Scales the wanted gain reduction of multiband and glue: 0.7 for gentle, 1.25 for loud, and
    // 1.0 otherwise.
    double strength = 1.0;
    ChainSettings settings {};
    MasterResult result {};
    std::vector<float> bufferLeft, bufferRight;
    // Members are destroyed in reverse order of declaration, so this checker goes before the
    // buffers it reads.
    std::unique_ptr<FinalCheckAhead> finalAhead; // declared after the buffers it reads

    bool referenceUsable() const { return choices.hasReference && choices.reference.valid; }

    bool hasEnoughAudio() const
    {
        if (!analysis.valid || !std::isfinite(sampleRate) || sampleRate <= 0.0)
            return false;
        // Needs at least trunc(sampleRate) frames, which is one second of audio. At 44100.0 Hz,
        // for example, that means 44100 frames.
        return static_cast<double>(n) >= std::trunc(sampleRate);
    }

    // A cancelled run keeps the lines and targets written so far, but no plan.
    MasterResult cancelled()
    {
        // Releases the look-ahead checker before clearing the buffers it reads.
        finalAhead.reset();
        bufferLeft = {};
        bufferRight = {};
        result.valid = false;
        result.settings = ChainSettings {};
        return result;
    }

    void setUp()
    {
        // The targets are filled first, so even a cancelled result still reports the target
        // loudness and curve.
        result.targetLufs = computeTargetLufs(choices);
        result.targetCurve = computeTargetCurve(choices);
        result.tolerances = getToneTolerances();
        result.stylePlr = style.typicalPlr;
        if (choices.loudness() == LoudnessChoice::gentle)
            strength = 0.7;
        else if (choices.loudness() == LoudnessChoice::loud)
            strength = 1.25;
    }

    void stageGain()
    {
        // The trim parameter moves in 0.1 dB steps; plan on that grid.
        const double trim = q1(limitTo(stagingLufs - analysis.integratedLufs, Ranges::inputTrimDb, 0.0));
        settings.inputTrimDb = trim;
        if (std::abs(trim) >= 0.5)
            result.steps.push_back(std::string("Gain staging: ") + (trim > 0.0 ? "raised" : "lowered") + " the input "
                                   + f1(std::abs(trim)) + " dB so it hits the processors at -18 LUFS.");
    }

    void estimateTone()
    {
        // For each band, takes target minus measured. Subtracting the mean of bands 2 to 7 then
        // leaves only the shape, because overall level is handled by the input trim and the push.
        std::array<double, 10> d {};
        for (size_t i = 0; i < 10; ++i)
            d[i] = result.targetCurve[i] - analysis.bandDb[i];
        double mean = 0.0;
        for (size_t i = 2; i <= 7; ++i)
            mean += d[i];
        mean /= 6.0;
        for (auto& value : d)
            value -= mean;

        std::array<double, 10> e = d;
        // Smooths bands 1 to 8 with 0.2/0.6/0.2 weights over their neighbours, while bands 0 and 9
        // keep their raw values. For example, a lone +3 dB between two 0 dB bands becomes +1.8.
        for (size_t i = 1; i <= 8; ++i)
            e[i] = 0.2 * d[i - 1] + 0.6 * d[i] + 0.2 * d[i + 1];

        for (int band = 0; band < 10; ++band)
        {
            const auto i = static_cast<size_t>(band);
            // A band quieter than -30 dB gets at most +1 dB of boost; cuts in such a band are not
            // limited here.
            if (analysis.bandDb[i] < -30.0 && e[i] > 0.0)
                e[i] = std::min(e[i], 1.0); // nearly empty band: do not lift noise
            e[i] = limitTo(e[i], getToneCutLimit(band), getToneBoostLimit(band), 0.0);
            settings.toneGainDb[i] = q1(e[i]);
        }
        settings.toneAmount = 1.0;
    }

    void planLowCut()
    {
        // Adds a low cut when the lowest band is more than 4 dB over its target or the DC offset
        // exceeds 0.002 in magnitude. Otherwise the low-cut settings keep their defaults.
        if (analysis.bandDb[0] > result.targetCurve[0] + 4.0 || std::abs(analysis.dcOffset) > 0.002)
        {
            settings.eq.lowCutHz = 24.0;
            settings.eq.lowCut24 = true;
            result.steps.push_back("Low cut at 24 Hz to clear rumble below the music.");
        }
    }

    void planStereo()
    {
        double monoHz = style.monoHz;
        // When the bass side signal is within 12 dB of the mid and the style leaves bass stereo
        // (below 20 Hz), mono is forced below 80 Hz.
        if (analysis.bassSideToMidDb > -12.0 && style.monoHz < 20.0)
            monoHz = 80.0;
        settings.bassMonoHz = limitTo(monoHz, Ranges::bassMonoHz, 0.0);

        double width = 1.0;
        // With a reference, the side-to-mid gap is turned into a gain. For example, a reference at
        // -10 dB against a song at -14 dB gives +4 dB, about 1.58, which is clamped to 1.35.
        // Without a reference, a very narrow mix is widened to 1.15, and a very wide or poorly
        // correlated one is narrowed to 0.85.
        if (referenceUsable())
            width = std::clamp(dspmath::dbToGain(choices.reference.sideToMidDb - analysis.sideToMidDb), 0.75, 1.35);
        else if (analysis.sideToMidDb < -20.0)
            width = 1.15;
        else if (analysis.sideToMidDb > -4.0 || analysis.correlation < 0.2)
            width = 0.85;
        settings.width = limitTo(q2(width), Ranges::width, 1.0);

        // A mono frequency below 20 Hz is treated as off and is not reported.
        if (settings.bassMonoHz >= 20.0)
            result.steps.push_back("Stereo: bass made mono below " + f0(settings.bassMonoHz)
                                   + " Hz for a solid centre.");
        // Only reported when the width moved by more than one percent.
        if (std::abs(settings.width - 1.0) > 0.01)
            result.steps.push_back(std::string("Stereo: width ") + (settings.width > 1.0 ? "opened" : "narrowed")
                                   + " to " + f0(100.0 * settings.width) + "%.");
    }

    // Octave bands of the working buffers' long-term spectrum. False when the run was cancelled;
    // measured false when no frame counted.
    bool measureSpectrum(BandCurve& bands, bool& measured) const
    {
        const PassTimer timer(stats, &MasterItStats::spectrumPasses, &MasterItStats::spectrumSeconds);
        measured =
            measureSongOctaveBands(bufferLeft.data(), bufferRight.data(), n, sampleRate, cancel, bands, parallel);
        return !isCancelled(cancel);
    }

    bool renderTone(const TonePassJob& job) const
    {
        const PassTimer timer(stats, &MasterItStats::toneRenders, &MasterItStats::toneSeconds);
        return job.run();
    }

    bool shapeTone()
    {
        reportProgress(progress, 0.05, "Shaping tone");
        // Zero-filled to n frames. These are the working copy that every later stage processes or
        // measures.
        bufferLeft.assign(static_cast<size_t>(n), 0.0f);
        bufferRight.assign(static_cast<size_t>(n), 0.0f);
        const TonePassJob job { settings, sampleRate, n, left, right, bufferLeft, bufferRight, cancel, parallel };
        if (!renderTone(job))
            return false;

        // Up to two rounds of measuring and correcting. A round renders again only when some band
        // moved by at least 0.2 dB, so there are at most three renders in all.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (isCancelled(cancel))
                return false;
            BandCurve measured {};
            bool accumulated = false;
            if (!measureSpectrum(measured, accumulated))
                return false;
            if (!accumulated)
                break; // nothing measurable: keep the first estimate
            const double change = correctTone(measured);
            reportProgress(progress, 0.08 + 0.04 * pass, "Shaping tone");
            // A correction smaller than 0.2 dB stays in the settings without a fresh render.
            if (change < 0.2)
                break;
            if (!renderTone(job))
                return false;
        }
        return true;
    }

    // One correction of the tone gains towards the target; returns the largest change.
    double correctTone(const BandCurve& measured)
    {
        // The residual is target minus measured, with the mid-band mean removed. Residuals under a
        // quarter of the band's tolerance are zeroed, so small errors do not keep the loop going.
        BandCurve r {};
        for (size_t i = 0; i < 10; ++i)
            r[i] = result.targetCurve[i] - measured[i];
        const double mean = meanOfMidBands(r);
        for (size_t i = 0; i < 10; ++i)
        {
            r[i] -= mean;
            if (std::abs(r[i]) < 0.25 * result.tolerances[i])
                r[i] = 0.0;
        }

        double change = 0.0;
        for (int band = 0; band < 10; ++band)
        {
            const auto i = static_cast<size_t>(band);
            const double old = settings.toneGainDb[i];
            // Applies 85% of the residual. For example, an old gain of 2.0 with a residual of 1.0
            // becomes 2.85 and is stored as 2.9, while the reported change is the unrounded 0.85.
            double updated = old + 0.85 * r[i];
            // In a quiet band, a boost over 1 dB is held at 1 dB, or at the old gain if that was
            // already higher.
            if (analysis.bandDb[i] < -30.0 && updated > 1.0)
                updated = std::max(1.0, old);
            updated = limitTo(updated, getToneCutLimit(band), getToneBoostLimit(band), old);
            change = std::max(change, std::abs(updated - old));
            settings.toneGainDb[i] = q1(updated);
        }
        return change;
    }

    void addToneLine()
    {
        // Band indices are sorted by gain size, largest first. The sort is stable, so tied bands
        // keep the lower band first.
        std::array<int, 10> order {};
        for (int i = 0; i < 10; ++i)
            order[static_cast<size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return std::abs(settings.toneGainDb[a]) > std::abs(settings.toneGainDb[b]);
        });

        std::string line;
        if (referenceUsable())
            line = "Tone (matched to your reference): ";
        else
            line = std::string("Tone (") + (choices.style == neutralStyleIndex ? "no style picked" : style.name) + ", "
                   + getCharacterName(choices.character) + "): ";

        std::string moves;
        // Names at most the three largest moves. It stops at the first move under 0.8 dB, since
        // every later one is smaller.
        for (size_t k = 0; k < 3; ++k)
        {
            const int band = order[k];
            const double gain = settings.toneGainDb[band];
            if (std::abs(gain) < 0.8)
                break;
            if (!moves.empty())
                moves += ", ";
            moves +=
                std::string(gain < 0.0 ? "cut " : "lifted ") + getBandName(band) + " " + f1(std::abs(gain)) + " dB";
        }
        line += moves.empty() ? "already close to the target, only small touches" : moves;
        result.steps.push_back(line + ".");
    }

    bool planMultiband()
    {
        reportProgress(progress, 0.2, "Setting multiband");
        // The crossovers are fixed at 150 Hz and 3 kHz. Each band gets its own RMS, attack and
        // release times, running from slow in the low band to fast in the high band.
        settings.multibandOn = true;
        MultibandSettings& mb = settings.multiband;
        mb.split1Hz = 150.0;
        mb.split2Hz = 3000.0;
        mb.mix = 1.0;

        const double rmsMs[3] = { 20.0, 8.0, 4.0 };
        const double attackMs[3] = { 30.0, 15.0, 5.0 };
        const double releaseMs[3] = { 250.0, 150.0, 90.0 };
        const auto levels = [&] {
            const PassTimer timer(stats, &MasterItStats::levelPasses, &MasterItStats::levelSeconds);
            // Returns the 90th-percentile detector level of each band in the tone-shaped buffers,
            // on the same scale the compressors read.
            return measureBandLevels(bufferLeft, bufferRight, sampleRate, 150.0, 3000.0, rmsMs, cancel);
        }();
        if (isCancelled(cancel))
            return false;

        const double ratio = limitTo(style.mbRatio, Ranges::ratio, 2.0);
        const double wantedGrDb = strength * style.mbGrDb;
        for (size_t k = 0; k < 3; ++k)
        {
            CompressorSettings& band = mb.band[k];
            band.ratio = ratio;
            band.kneeDb = 6.0;
            band.attackMs = limitTo(attackMs[k], Ranges::bandAttackMs, 10.0);
            band.releaseMs = limitTo(releaseMs[k], Ranges::bandReleaseMs, 150.0);
            band.rmsMs = rmsMs[k];
            // The threshold sits below the loud level by the overshoot that yields the wanted
            // reduction, since a ratio-r compressor removes overshoot × (1 - 1/r). Example: level
            // -12, wanted 2 dB, ratio 2 gives 2 / 0.5 = 4, so the threshold is -16.0. A ratio of 1
            // makes the quotient infinite, and the threshold then falls back to -20.
            band.thresholdDb =
                limitTo(q1(levels[k] - wantedGrDb / (1.0 - 1.0 / style.mbRatio)), Ranges::bandThresholdDb, -20.0);
        }
        result.steps.push_back("Multiband: " + f1(style.mbRatio) + ":1 in three bands (split 150 Hz / 3 kHz), about "
                               + f1(wantedGrDb) + " dB on the loudest moments.");

        auto compressor = std::make_unique<MultibandCompressor>();
        compressor->prepare(sampleRate);
        compressor->setSettings(mb);
        const PassTimer timer(stats, &MasterItStats::dynamicsPasses, &MasterItStats::dynamicsSeconds);
        // Compresses the working buffers in place, so the glue level is measured on the multiband
        // output.
        return runMultibandOverSong(*compressor, bufferLeft, bufferRight, cancel, parallel);
    }

    bool planGlue()
    {
        reportProgress(progress, 0.35, "Setting glue");
        settings.glueOn = true;
        CompressorSettings& glue = settings.glue;
        glue.ratio = limitTo(style.glueRatio, Ranges::ratio, 2.0);
        glue.kneeDb = 6.0;
        glue.attackMs = limitTo(style.glueAttackMs, Ranges::glueAttackMs, 30.0);
        glue.releaseMs = limitTo(style.glueReleaseMs, Ranges::glueReleaseMs, 150.0);
        glue.mix = 1.0;
        glue.rmsMs = 8.0;
        glue.sidechainHz = 90.0;
        glue.autoRelease = true;

        const double level = [&] {
            const PassTimer timer(stats, &MasterItStats::levelPasses, &MasterItStats::levelSeconds);
            // Measures with the same 8 ms RMS time and 90 Hz side-chain high-pass that the glue
            // settings use, taking the 90th percentile.
            return measureGlueLevel(bufferLeft, bufferRight, sampleRate, 8.0, 90.0, 90.0, cancel);
        }();
        if (isCancelled(cancel))
            return false;
        const double wantedGrDb = strength * style.glueGrDb;
        // Uses the same placement rule as the multiband. For example, a level of -14 with 2 dB
        // wanted at ratio 2 gives -18.0.
        glue.thresholdDb =
            limitTo(q1(level - wantedGrDb / (1.0 - 1.0 / style.glueRatio)), Ranges::glueThresholdDb, -18.0);
        result.steps.push_back("Glue: " + f1(style.glueRatio) + ":1, " + f0(style.glueAttackMs)
                               + " ms attack, auto release, about " + f1(wantedGrDb) + " dB to pull the mix together.");

        auto compressor = std::make_unique<Compressor>();
        compressor->prepare(sampleRate);
        compressor->setSettings(glue);
        // Glue output replaces the buffer contents, so the loudness search measures audio after
        // both compressors.
        return processBufferBlocks([&](double* l, double* r, int count) { compressor->processBlock(l, r, count); });
    }

    // Runs every sample of the working buffers through a stereo process in place.
    template <typename Process>
    bool processBuffers(Process&& process)
    {
        const ScopedFlushDenormals flushDenormals;
        const PassTimer timer(stats, &MasterItStats::dynamicsPasses, &MasterItStats::dynamicsSeconds);
        for (std::int64_t i = 0; i < n; ++i)
        {
            if (i % cancelPollInterval == 0 && isCancelled(cancel))
                return false;
            const auto index = static_cast<size_t>(i);
            double l = bufferLeft[index];
            double r = bufferRight[index];
            process(l, r);
            bufferLeft[index] = static_cast<float>(l);
            bufferRight[index] = static_cast<float>(r);
        }
        return true;
    }

    // Runs the working buffers through a block process in place, a block at a time.
    template <typename Process>
    bool processBufferBlocks(Process&& process)
    {
        const ScopedFlushDenormals flushDenormals;
        const PassTimer timer(stats, &MasterItStats::dynamicsPasses, &MasterItStats::dynamicsSeconds);
        // Each block is copied to double, processed, and written back as float.
        constexpr std::int64_t block = 4096;
        std::vector<double> l(block), r(block);
        for (std::int64_t start = 0; start < n; start += block)
        {
            if (start % cancelPollInterval == 0 && isCancelled(cancel))
                return false;
            // The last block is shorter. For example, n = 10000 gives blocks of 4096, 4096 and
            // 1808 frames.
            const std::int64_t count = std::min(block, n - start);
            for (std::int64_t k = 0; k < count; ++k)
            {
                l[static_cast<size_t>(k)] = bufferLeft[static_cast<size_t>(start + k)];
                r[static_cast<size_t>(k)] = bufferRight[static_cast<size_t>(start + k)];
            }
            process(l.data(), r.data(), static_cast<int>(count));
            for (std::int64_t k = 0; k < count; ++k)
            {
                bufferLeft[static_cast<size_t>(start + k)] = static_cast<float>(l[static_cast<size_t>(k)]);
                bufferRight[static_cast<size_t>(start + k)] = static_cast<float>(r[static_cast<size_t>(k)]);
            }
        }
        return true;
    }

    void planWarmth()
    {
        settings.warmthOn = true;
        settings.warmthMix = 1.0;
        double drive = style.warmthDriveDb;
        // Warm picks tape with 1.4 times the style's drive, and bright picks console with 0.7
        // times. Any other character keeps the style's type and drive; for example, a 2.0 dB style
        // drive becomes 2.8 dB when warm.
        if (choices.characterChoice() == CharacterChoice::warm)
        {
            settings.warmthType = static_cast<std::int32_t>(WarmthType::tape);
            drive = 1.4 * style.warmthDriveDb;
        }
        else if (choices.characterChoice() == CharacterChoice::bright)
        {
            settings.warmthType = static_cast<std::int32_t>(WarmthType::console);
            drive = 0.7 * style.warmthDriveDb;
        }
        else
        {
            settings.warmthType = style.warmthType;
        }
        // The drive parameter moves in 0.1 dB steps; plan on that grid.
        settings.driveDb = limitTo(q1(drive), Ranges::driveDb, 0.0);
        result.steps.push_back(std::string("Warmth: ") + warmthTypeName(settings.warmthType) + ", "
                               + f1(settings.driveDb) + " dB drive.");
    }

    void planLimiter()
    {
        settings.limiterOn = true;
        // The ceiling comes from the user's choice, with -1 dBTP if it is not finite. Space and
        // dither are switched off in the plan.
        settings.ceilingDbtp = limitTo(choices.ceilingDbtp, Ranges::ceilingDbtp, -1.0);
        settings.limiterReleaseMs = limitTo(style.limiterReleaseMs, Ranges::limiterReleaseMs, 120.0);
        settings.limiterAutoRelease = true;
        settings.spaceMode = SpaceProfile::offMode;
        settings.ditherBits = 0;
    }

    // Integrated loudness of the working buffers (after multiband and glue); false on cancel.
    bool measureLoudnessBeforeOutput(double& lufs) const
    {
        const ScopedFlushDenormals flushDenormals;
        const PassTimer timer(stats, &MasterItStats::loudnessPasses, &MasterItStats::loudnessSeconds);
        auto meter = std::make_unique<LoudnessMeter>();
        meter->prepare(sampleRate);
        // Only integrated loudness is read here, so peak measuring is switched off.
        meter->measurePeaks = false;
        for (std::int64_t i = 0; i < n; ++i)
        {
            if (i % cancelPollInterval == 0 && isCancelled(cancel))
                return false;
            const auto index = static_cast<size_t>(i);
            meter->push(bufferLeft[index], bufferRight[index], true);
        }
        lufs = meter->getIntegratedLoudness();
        return true;
    }

    // The push the final check uses when this one turns out the best.
    static double finalPushFor(double pushDb) { return std::clamp(q2(pushDb), Ranges::pushDb.min, Ranges::pushDb.max); }

    // Loudness of the master for one push (with that push's final check beside it, when there
    // are workers for both); false when the run was cancelled during the render.
    bool loudnessAt(double pushDb, double& lufs) const
    {
        const PassTimer timer(stats, &MasterItStats::outputRenders, &MasterItStats::outputSeconds);
        // The loudness render uses the unrounded push. The look-ahead check is started for the
        // rounded push, and the lambda measures with the workers it is handed.
        finalAhead->measureBeside(settings, finalPushFor(pushDb), [&](const ParallelWork& workers) {
            lufs = measureOutputStage(bufferLeft, bufferRight, sampleRate, settings, pushDb, false, cancel, workers)
                       .integratedLufs;
        });
        return !isCancelled(cancel);
    }

    bool searchLoudness()
    {
        double pre = 0.0;
        if (!measureLoudnessBeforeOutput(pre))
            return false;
        const double target = result.targetLufs;
        // The first guess assumes each dB of push adds a dB of loudness. For example, a target of
        // -9 with -17 measured gives 8.0 dB, within the push range. That is over 3, so a style
        // with a clipper turns it on unless loudness is gentle.
        double x0 = std::clamp(target - pre, Ranges::pushDb.min, Ranges::pushDb.max);
        double clipper = 0.0;
        if (style.clipperAmount > 0.0 && x0 > 3.0 && choices.loudness() != LoudnessChoice::gentle)
            clipper = std::clamp(q2(style.clipperAmount), 0.0, 1.0);
        reportProgress(progress, 0.5, "Hitting the loudness target");

        finalAhead = std::make_unique<FinalCheckAhead>(bufferLeft, bufferRight, sampleRate, cancel, parallel);
        double best = x0;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            settings.clipperAmount = clipper;
            double bestErr = 0.0;
            if (!searchWithClipper(attempt, x0, best, bestErr))
                return false;
            // Stops once within 0.15 LU of the target, once the clipper is already full, or after
            // the third attempt.
            if (bestErr <= 0.15 || clipper >= 1.0 || attempt == 2)
                break;
            // Missed the target: let the clipper shave more peaks and try again from the best push.
            clipper = std::min(q2(clipper + (clipper < 0.3 ? 0.5 : 0.35)), 1.0);
            x0 = best;
        }
        settings.pushDb = finalPushFor(best);
        return true;
    }

    // One attempt of the secant search for the push that hits the target; false on cancel.
    bool searchWithClipper(int attempt, double x0, double& best, double& bestErr)
    {
        // Each attempt starts its best and its error over from x0. The previous attempt's best
        // carries over only as the new x0.
        const double target = result.targetLufs;
        double l0 = 0.0;
        if (!loudnessAt(x0, l0))
            return false;
        best = x0;
        bestErr = std::abs(target - l0);
        // The look-ahead is narrowed to the current best rounded push and clipper amount.
        finalAhead->keepOnly(finalPushFor(best), settings.clipperAmount);
        // The second point adds the remaining error to x0, assuming a slope of 1.
        double x1 = std::clamp(x0 + (target - l0), Ranges::pushDb.min, Ranges::pushDb.max);
        // At most seven more renders per attempt. The loop ends early when within 0.08 LU or when
        // the next step would be under 0.005 dB.
        for (int k = 1; k <= 7; ++k)
        {
            if (bestErr <= 0.08)
                break;
            if (isCancelled(cancel))
                return false;
            if (std::abs(x1 - x0) < 0.005)
                break;
            double l1 = 0.0;
            if (!loudnessAt(x1, l1))
                return false;
            reportProgress(progress, std::min(0.5 + 0.05 * (k + 8 * attempt), 0.9), "Hitting the loudness target");
            if (std::abs(target - l1) < bestErr)
            {
                best = x1;
                bestErr = std::abs(target - l1);
            }
            finalAhead->keepOnly(finalPushFor(best), settings.clipperAmount);
            // Example: a push of 6 gives -10 and a push of 7 gives -9.4, so the slope is 0.6. With
            // a target of -9, the next push is 7 + 0.4 / 0.6, about 7.67. A non-finite slope
            // becomes 1, and the clamp keeps a flat or steep estimate from throwing the next push
            // far away.
            double slope = (l1 - l0) / (x1 - x0);
            if (!std::isfinite(slope))
                slope = 1.0;
            slope = std::clamp(slope, 0.1, 1.2);
            const double x2 = std::clamp(x1 + (target - l1) / slope, Ranges::pushDb.min, Ranges::pushDb.max);
            x0 = x1;
            l0 = l1;
            x1 = x2;
        }
        return true;
    }

    bool finalCheck()
    {
        reportProgress(progress, 0.95, "Final check");
        const OutputMeasurement m = [&] {
            const PassTimer timer(stats, &MasterItStats::outputRenders, &MasterItStats::outputSeconds);
            OutputMeasurement ahead;
            // Uses the look-ahead measurement when it matches the final settings. Otherwise it
            // renders the output once more at the stored push.
            if (finalAhead->take(settings, ahead) || isCancelled(cancel))
                return ahead; // (a cancelled run discards it)
            return measureOutputStage(bufferLeft, bufferRight, sampleRate, settings, settings.pushDb, true, cancel,
                                      parallel);
        }();
        // Records how many look-ahead checks were started during the search.
        if (stats != nullptr)
            stats->finalChecksAhead = finalAhead->startedCount();
        if (isCancelled(cancel))
            return false;
        result.reachedLufs = m.integratedLufs;
        result.truePeakDbtp = m.truePeakDbtp;
        result.loudnessRange = m.loudnessRange;
        result.meanLimiterGrDb = m.meanLimiterGrDb;
        result.maxLimiterGrDb = m.maxLimiterGrDb;
        // Example: -1.0 dBTP at -9.0 LUFS gives a PLR of 8.0 dB.
        result.plr = m.truePeakDbtp - m.integratedLufs;
        result.steps.push_back("Loudness: pushed " + fSigned(settings.pushDb) + " dB into the limiter"
                               + (settings.clipperAmount > 0.0 ? " (with the clipper shaving peaks)" : "") + " -> "
                               + f1(result.reachedLufs) + " LUFS, " + f1(result.truePeakDbtp)
                               + " dBTP, limiter averaging " + f1(result.meanLimiterGrDb) + " dB.");
        return true;
    }
};
} // namespace

// Each check stands alone and adds at most one line, in a fixed order. A song that passes every
// check gets an empty list.
std::vector<std::string> masterItWarnings(const SongAnalysis& analysis, const StyleProfile& style,
                                          const MasterResult& result)
{
    std::vector<std::string> warnings;
    if (analysis.clipSpots > 0)
        warnings.push_back("Your mix is clipping before mastering (" + std::to_string(analysis.clipSpots)
                           + " spots). Pull the mix down a few dB and run Listen again.");
    if (analysis.integratedLufs > -10.0)
        warnings.push_back("The mix is already loud (" + f1(analysis.integratedLufs)
                           + " LUFS). Mastering works best from about -18 to -14 LUFS with peaks under -3 dBFS.");
    if (analysis.seconds < 30.0)
        warnings.push_back("Only " + f1(analysis.seconds) + " s analysed. For the best result play the whole song.");
    if (analysis.correlation < 0.0)
        warnings.push_back("The mix has phase problems (correlation " + f1(analysis.correlation)
                           + "). Check for flipped or widened parts that cancel in mono.");
    // Warns when the master's PLR is more than 0.5 dB below the style's typical value.
    if (result.plr < style.typicalPlr - 0.5)
        warnings.push_back("Hitting " + f1(result.targetLufs) + " LUFS squashes the peaks (PLR " + f1(result.plr)
                           + " dB; " + style.name + " usually keeps " + f1(style.typicalPlr)
                           + "+). Try a gentler loudness setting for more punch.");
    // Limiter reduction is a negative dB figure. Beyond -7 dB it warns, printing the amount as
    // positive.
    if (result.maxLimiterGrDb < -7.0)
        warnings.push_back("The limiter peaks at " + f1(-result.maxLimiterGrDb)
                           + " dB of reduction on the loudest hits.");
    // Warns when the master missed the target by more than 0.3 LU in either direction.
    if (std::abs(result.reachedLufs - result.targetLufs) > 0.3)
        warnings.push_back("Could only reach " + f1(result.reachedLufs) + " LUFS (target " + f1(result.targetLufs)
                           + ").");
    return warnings;
}

MasterResult runMasterIt(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         const SongAnalysis& analysis, const AssistChoices& choices, const MasterItProgress& progress,
                         const std::atomic<bool>* cancel)
{
    // Runs with a default ParallelWork and no stats.
    return runMasterIt(left, right, sampleRate, analysis, choices, progress, cancel, ParallelWork {}, nullptr);
}

MasterResult runMasterIt(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         const SongAnalysis& analysis, const AssistChoices& choices, const MasterItProgress& progress,
                         const std::atomic<bool>* cancel, const ParallelWork& parallel, MasterItStats* stats)
{
    // Denormals are flushed on this thread for the whole run. The total time is recorded even when
    // the run ended early or was cancelled.
    const ScopedFlushDenormals flushDenormals;
    const auto start = std::chrono::steady_clock::now();
    Planner planner(left, right, sampleRate, analysis, choices, progress, cancel, parallel, stats);
    MasterResult result = planner.run();
    if (stats != nullptr)
        stats->totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
