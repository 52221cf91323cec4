#include "engine/chain/MasteringChain.h"

#include "engine/chain/WarmthType.h"
#include "engine/dsp/NearMath.h"
#include "engine/support/DspMath.h"
#include "engine/support/SampleRateCheck.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspmath::dbToGain;

// 0..1; anything that is not a number counts as 0 (off).
double limitUnit(double x) noexcept
{
    if (!(x > 0.0))
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

// Host audio may carry NaN or infinities; one such sample would poison every filter and
// detector state until the next prepare, so it is taken as silence.
double finiteOrSilence(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

// A setting that is not a finite number (a corrupt saved state, a failed calculation) keeps
// the value in force instead of turning every following sample into NaN.
void keepFinite(double& value, double previous) noexcept
{
    if (!std::isfinite(value))
        value = previous;
}

template <std::size_t N>
void keepFinite(double (&values)[N], const double (&previous)[N]) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        keepFinite(values[i], previous[i]);
}

void keepFinite(CompressorSettings& c, const CompressorSettings& p) noexcept
{
    keepFinite(c.thresholdDb, p.thresholdDb);
    keepFinite(c.ratio, p.ratio);
    keepFinite(c.kneeDb, p.kneeDb);
    keepFinite(c.attackMs, p.attackMs);
    keepFinite(c.releaseMs, p.releaseMs);
    keepFinite(c.makeupDb, p.makeupDb);
    keepFinite(c.mix, p.mix);
    keepFinite(c.rmsMs, p.rmsMs);
    keepFinite(c.sidechainHz, p.sidechainHz);
}

ChainSettings finiteSettings(ChainSettings s, const ChainSettings& p) noexcept
{
    keepFinite(s.inputTrimDb, p.inputTrimDb);
    keepFinite(s.toneGainDb, p.toneGainDb);
    keepFinite(s.toneAmount, p.toneAmount);

    keepFinite(s.eq.lowCutHz, p.eq.lowCutHz);
    keepFinite(s.eq.lowShelfHz, p.eq.lowShelfHz);
    keepFinite(s.eq.lowShelfDb, p.eq.lowShelfDb);
    keepFinite(s.eq.bellHz, p.eq.bellHz);
    keepFinite(s.eq.bellDb, p.eq.bellDb);
    keepFinite(s.eq.bellQ, p.eq.bellQ);
    keepFinite(s.eq.highShelfHz, p.eq.highShelfHz);
    keepFinite(s.eq.highShelfDb, p.eq.highShelfDb);

    keepFinite(s.bassMonoHz, p.bassMonoHz);
    keepFinite(s.width, p.width);

    keepFinite(s.multiband.split1Hz, p.multiband.split1Hz);
    keepFinite(s.multiband.split2Hz, p.multiband.split2Hz);
    for (std::size_t b = 0; b < 3; ++b)
        keepFinite(s.multiband.band[b], p.multiband.band[b]);
    keepFinite(s.multiband.bandGainDb, p.multiband.bandGainDb);
    keepFinite(s.multiband.mix, p.multiband.mix);
    keepFinite(s.glue, p.glue);

    keepFinite(s.driveDb, p.driveDb);
    keepFinite(s.warmthMix, p.warmthMix);
    keepFinite(s.pushDb, p.pushDb);
    keepFinite(s.clipperAmount, p.clipperAmount);
    keepFinite(s.ceilingDbtp, p.ceilingDbtp);
    keepFinite(s.limiterReleaseMs, p.limiterReleaseMs);
    keepFinite(s.spaceAmount, p.spaceAmount);
    keepFinite(s.spaceMix, p.spaceMix);
    return s;
}

template <std::size_t N>
bool same(const double (&a)[N], const double (&b)[N]) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool same(const CompressorSettings& a, const CompressorSettings& b) noexcept
{
    return a.thresholdDb == b.thresholdDb && a.ratio == b.ratio && a.kneeDb == b.kneeDb && a.attackMs == b.attackMs
           && a.releaseMs == b.releaseMs && a.makeupDb == b.makeupDb && a.mix == b.mix && a.rmsMs == b.rmsMs
           && a.sidechainHz == b.sidechainHz && a.autoRelease == b.autoRelease;
}

bool same(const MasteringEqSettings& a, const MasteringEqSettings& b) noexcept
{
    return a.lowCutHz == b.lowCutHz && a.lowCut24 == b.lowCut24 && a.lowShelfHz == b.lowShelfHz
           && a.lowShelfDb == b.lowShelfDb && same(a.bellHz, b.bellHz) && same(a.bellDb, b.bellDb)
           && same(a.bellQ, b.bellQ) && a.highShelfHz == b.highShelfHz && a.highShelfDb == b.highShelfDb;
}

bool same(const MultibandSettings& a, const MultibandSettings& b) noexcept
{
    return a.split1Hz == b.split1Hz && a.split2Hz == b.split2Hz && same(a.band[0], b.band[0])
           && same(a.band[1], b.band[1]) && same(a.band[2], b.band[2]) && same(a.bandGainDb, b.bandGainDb)
           && a.mix == b.mix;
}

// Exact comparison of every field: the processor hands over a fresh record every block, and
// most blocks change nothing.
bool same(const ChainSettings& a, const ChainSettings& b) noexcept
{
    return a.inputTrimDb == b.inputTrimDb && same(a.toneGainDb, b.toneGainDb) && a.toneAmount == b.toneAmount
           && same(a.eq, b.eq) && a.bassMonoHz == b.bassMonoHz && a.width == b.width && a.multibandOn == b.multibandOn
           && same(a.multiband, b.multiband) && a.glueOn == b.glueOn && same(a.glue, b.glue) && a.warmthOn == b.warmthOn
           && a.warmthType == b.warmthType && a.driveDb == b.driveDb && a.warmthMix == b.warmthMix
           && a.pushDb == b.pushDb && a.clipperAmount == b.clipperAmount && a.limiterOn == b.limiterOn
           && a.ceilingDbtp == b.ceilingDbtp && a.limiterReleaseMs == b.limiterReleaseMs
           && a.limiterAutoRelease == b.limiterAutoRelease && a.spaceMode == b.spaceMode
           && a.spaceAmount == b.spaceAmount && a.spaceMix == b.spaceMix && a.ditherBits == b.ditherBits;
}

int powerOfTwoAtLeast(int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Samples fed through the oversampled section to rebuild its state when it comes back into
// use: the up filter spans 64 inputs and the down filter 127 oversampled values (64 inputs),
// so 192 inputs reproduce the state of a section that never stopped.
constexpr int sectionPrimingSamples = 192;
} // namespace

MasteringChain::MasteringChain() { prepare(48000.0); }

bool MasteringChain::prepare(double newSampleRate)
{
    if (!isUsableSampleRate(newSampleRate))
        return false;

    sampleRate = newSampleRate;
    toneMatchEq.prepare(sampleRate);
    masteringEq.prepare(sampleRate);
    stereoStage.prepare(sampleRate);
    multibandCompressor.prepare(sampleRate);
    glueCompressor.prepare(sampleRate);
    glueCompressor.setSettings(settings.glue);
    oversampler.reset();
    limiter.prepare(sampleRate);
    space.prepare(sampleRate);
    for (DcBlocker& blocker : tubeDcBlockers)
        blocker.prepare(sampleRate);

    // Room for the limiter's delay, its look-ahead window and the detectors' history, so the
    // limiter can be primed from it.
    const int limiterHistory = powerOfTwoAtLeast(limiter.delaySamples() + limiter.lookAheadSamples() + 64);
    for (std::vector<double>& ring : limiterBypassDelay)
        ring.assign(static_cast<std::size_t>(limiterHistory), 0.0);
    limiterBypassMask = limiterHistory - 1;

    trimCoeff = std::exp(-1.0 / (0.02 * sampleRate));
    pushCoeff = std::exp(-1.0 / (0.03 * sampleRate));
    glideLength = LinearRamp::glideSamples(sampleRate);

    applySettings(settings, false); // the gains snap below

    toneMatchEq.reset();
    masteringEq.reset();
    stereoStage.reset();
    multibandCompressor.reset();
    glueCompressor.reset();
    oversampler.reset();
    limiter.reset();
    space.reset();
    for (DcBlocker& blocker : tubeDcBlockers)
        blocker.reset();
    clearDelays();

    trimGain = trimTarget = dbToGain(settings.inputTrimDb);
    pushGain = pushTarget = dbToGain(settings.pushDb);
    return true;
}

void MasteringChain::clearDelays() noexcept
{
    for (auto& ring : oversamplerBypassDelay)
        ring.fill(0.0);
    oversamplerBypassIndex = 0;
    for (std::vector<double>& ring : limiterBypassDelay)
        std::fill(ring.begin(), ring.end(), 0.0);
    limiterBypassIndex = 0;
    // Cleared state is what a running stage would hold after silence: nothing to prime.
    sectionWasRunning = true;
    limiterWasRunning = true;
    tubeBlockersRunning = true;
}

void MasteringChain::setSettings(const ChainSettings& incoming, bool snap)
{
    const ChainSettings s = finiteSettings(incoming, settings);
    // Every module would find nothing to redesign, but some still derive coefficients; an
    // unchanged record (the usual block) skips them all. A snap always applies, so that any
    // glide under way ends at once.
    if (snap || !same(s, settings))
        applySettings(s, !snap);
    if (snap)
    {
        trimGain = trimTarget;
        pushGain = pushTarget;
    }
}

void MasteringChain::applySettings(const ChainSettings& s, bool glide)
{
    // Compressors that come back into the path start from rest, not from the gain reduction
    // they held when they were switched off.
    if (s.multibandOn && !multibandRunning())
        multibandCompressor.reset();
    if (s.glueOn && !glueRunning())
        glueCompressor.reset();
    // Switched in and out of the path with a crossfade while audio runs.
    if (glide)
    {
        multibandShare.glideTo(s.multibandOn ? 1.0 : 0.0, glideLength);
        glueShare.glideTo(s.glueOn ? 1.0 : 0.0, glideLength);
    }
    else
    {
        multibandShare.snap(s.multibandOn ? 1.0 : 0.0);
        glueShare.snap(s.glueOn ? 1.0 : 0.0);
    }

    settings = s;

    double toneGains[ToneMatchEq::numBands];
    for (int band = 0; band < ToneMatchEq::numBands; ++band)
        toneGains[band] = s.toneGainDb[band] * s.toneAmount;
    toneMatchEq.setGains(toneGains, glide);

    masteringEq.setSettings(s.eq, glide);
    stereoStage.setSettings(s.bassMonoHz, s.width, glide);
    multibandCompressor.setSettings(s.multiband, glide);
    glueCompressor.setSettings(s.glue, glide);
    warmth.setSettings(s.warmthType, s.driveDb, s.warmthMix);

    clipperAmount = limitUnit(s.clipperAmount);
    // At amount 1 the clipper works at the ceiling, near 0 up to 6 dB above it.
    clipperLevel = dbToGain((1.0 - clipperAmount) * 6.0 + s.ceilingDbtp);

    limiter.setSettings(s.ceilingDbtp, s.limiterReleaseMs, s.limiterAutoRelease);
    space.setSettings(s.spaceMode, s.spaceAmount, s.spaceMix);
    dither.setSettings(s.ditherBits);

    trimTarget = dbToGain(s.inputTrimDb);
    pushTarget = dbToGain(s.pushDb);
}

void MasteringChain::processSample(double& left, double& right, bool tonePassOnly) noexcept
{
    const ScopedFlushDenormals flushDenormals; // decaying tails must not slow the thread down
    left = finiteOrSilence(left);
    right = finiteOrSilence(right);

    trimGain = trimTarget + (trimGain - trimTarget) * trimCoeff;
    left *= trimGain;
    right *= trimGain;

    toneMatchEq.process(left, right);
    masteringEq.process(left, right);
    stereoStage.process(left, right);
    if (tonePassOnly)
        return; // this half adds no delay

    if (multibandRunning())
        runCrossfaded(multibandShare, left, right, [this](double& l, double& r) { multibandCompressor.process(l, r); });
    if (glueRunning())
        runCrossfaded(glueShare, left, right, [this](double& l, double& r) { glueCompressor.process(l, r); });

    runOutputStage(left, right);
}

void MasteringChain::processBlock(double* left, double* right, int n, bool tonePassOnly, double* limiterGains) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    for (int done = 0; done < n;)
    {
        const int m = std::min(n - done, chunkSize);
        processChunk(left + done, right + done, m, tonePassOnly,
                     limiterGains != nullptr ? limiterGains + done : nullptr);
        done += m;
    }
}

void MasteringChain::processOutputStageBlock(double* left, double* right, int n, double* limiterGains) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    for (int done = 0; done < n;)
    {
        const int m = std::min(n - done, chunkSize);
        for (int k = done; k < done + m; ++k)
        {
            left[k] = finiteOrSilence(left[k]);
            right[k] = finiteOrSilence(right[k]);
        }
        runOutputStageChunk(left + done, right + done, m, limiterGains != nullptr ? limiterGains + done : nullptr);
        done += m;
    }
}

void MasteringChain::processChunk(double* left, double* right, int n, bool tonePassOnly, double* limiterGains) noexcept
{
    // A gain that has reached a finite target stays there exactly (its step adds 0), so the
    // steps are left out once it has.
    if (trimGain == trimTarget && std::isfinite(trimTarget))
        for (int k = 0; k < n; ++k)
        {
            left[k] = finiteOrSilence(left[k]) * trimGain;
            right[k] = finiteOrSilence(right[k]) * trimGain;
        }
    else
        for (int k = 0; k < n; ++k)
        {
            trimGain = trimTarget + (trimGain - trimTarget) * trimCoeff;
            left[k] = finiteOrSilence(left[k]) * trimGain;
            right[k] = finiteOrSilence(right[k]) * trimGain;
        }

    toneMatchEq.processBlock(left, right, n);
    masteringEq.processBlock(left, right, n);
    stereoStage.processBlock(left, right, n);
    if (tonePassOnly)
        return;

    // While a crossfade lasts, sample by sample (the stage may leave the path part-way).
    int k = 0;
    for (; k < n && multibandShare.isMoving(); ++k)
        runCrossfaded(multibandShare, left[k], right[k],
                      [this](double& l, double& r) { multibandCompressor.process(l, r); });
    if (k < n && settings.multibandOn)
        multibandCompressor.processBlock(left + k, right + k, n - k);
    for (k = 0; k < n && glueShare.isMoving(); ++k)
        runCrossfaded(glueShare, left[k], right[k], [this](double& l, double& r) { glueCompressor.process(l, r); });
    if (k < n && settings.glueOn)
        glueCompressor.processBlock(left + k, right + k, n - k);

    runOutputStageChunk(left, right, n, limiterGains);
}

void MasteringChain::runOutputStageChunk(double* left, double* right, int n, double* limiterGains) noexcept
{
    if (pushGain == pushTarget && std::isfinite(pushTarget)) // stays there exactly, as the trim gain does
        std::fill(scratch.push.begin(), scratch.push.begin() + n, pushGain);
    else
        for (int k = 0; k < n; ++k)
        {
            pushGain = pushTarget + (pushGain - pushTarget) * pushCoeff;
            scratch.push[static_cast<std::size_t>(k)] = pushGain;
        }
    runSectionChunk(left, right, n);
    runLimiterChunk(left, right, n, limiterGains);
    space.processBlock(left, right, n);
    if (dither.getBits() > 0)
        for (int k = 0; k < n; ++k)
        {
            left[k] = dither.process(left[k]);
            right[k] = dither.process(right[k]);
        }
}

// The oversampled Warmth and clipper (or the plain delay standing in for it) over a chunk; the
// settings cannot change within it, so the path is the same for every sample.
void MasteringChain::runSectionChunk(double* left, double* right, int n) noexcept
{
    const bool sectionRunning = settings.warmthOn || clipperAmount > 0.0;
    const bool tube = settings.warmthOn && settings.warmthType == static_cast<std::int32_t>(WarmthType::tube);
    if (sectionRunning)
    {
        if (!sectionWasRunning)
        {
            // From the history before this chunk, at the push gain of its first sample.
            const double chunkEndPush = pushGain;
            pushGain = scratch.push[0];
            primeOversampledSection();
            pushGain = chunkEndPush;
        }
        else if (tube && !tubeBlockersRunning)
            for (DcBlocker& blocker : tubeDcBlockers)
                blocker.reset();
        tubeBlockersRunning = tube;
    }
    else
        tubeBlockersRunning = false;
    sectionWasRunning = sectionRunning;

    // The section's input history, written whichever path runs.
    for (int k = 0; k < n; ++k)
    {
        const auto at = static_cast<std::size_t>(oversamplerBypassIndex);
        oversamplerBypassDelay[0][at] = left[k];
        oversamplerBypassDelay[1][at] = right[k];
        if (!sectionRunning)
        {
            const auto delayedAt = static_cast<std::size_t>((oversamplerBypassIndex - oversamplingLatencySamples)
                                                            & (sectionHistorySize - 1));
            left[k] = oversamplerBypassDelay[0][delayedAt] * scratch.push[static_cast<std::size_t>(k)];
            right[k] = oversamplerBypassDelay[1][delayedAt] * scratch.push[static_cast<std::size_t>(k)];
        }
        oversamplerBypassIndex = (oversamplerBypassIndex + 1) & (sectionHistorySize - 1);
    }
    if (!sectionRunning)
        return;

    ChunkScratch& s = scratch;
    oversampler.upsampleBlock(left, right, n, s.leftFirst.data(), s.leftSecond.data(), s.rightFirst.data(),
                              s.rightSecond.data());
    // The clipper's curve leaves values up to its knee alone (clipperCurve's first test): only
    // the others take the call.
    const bool clipping = clipperAmount > 0.0;
    const double knee = clipperKnee * clipperLevel;
    for (double* values : { s.leftFirst.data(), s.leftSecond.data(), s.rightFirst.data(), s.rightSecond.data() })
    {
        if (settings.warmthOn)
            warmth.processBlock(values, values, n);
        for (int k = 0; k < n; ++k)
        {
            const double v = values[k] * s.push[static_cast<std::size_t>(k)];
            values[k] = clipping && !(std::fabs(v) <= knee) ? softClip(v) : v;
        }
    }
    oversampler.downsampleBlock(s.leftFirst.data(), s.leftSecond.data(), s.rightFirst.data(), s.rightSecond.data(), n,
                                left, right);
    if (tube)
        for (int k = 0; k < n; ++k)
        {
            left[k] = tubeDcBlockers[0].process(left[k]);
            right[k] = tubeDcBlockers[1].process(right[k]);
        }
}

void MasteringChain::runLimiterChunk(double* left, double* right, int n, double* limiterGains) noexcept
{
    if (settings.limiterOn && !limiterWasRunning)
        primeLimiter(); // from the history before this chunk
    limiterWasRunning = settings.limiterOn;
    if (settings.limiterOn)
        for (int k = 0; k < n; ++k)
        {
            const auto at = static_cast<std::size_t>(limiterBypassIndex);
            limiterBypassDelay[0][at] = left[k];
            limiterBypassDelay[1][at] = right[k];
            limiterBypassIndex = (limiterBypassIndex + 1) & limiterBypassMask;
        }
    if (settings.limiterOn)
    {
        limiter.processBlock(left, right, n, limiterGains);
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        const auto at = static_cast<std::size_t>(limiterBypassIndex);
        limiterBypassDelay[0][at] = left[k];
        limiterBypassDelay[1][at] = right[k];
        const auto delayedAt =
            static_cast<std::size_t>((limiterBypassIndex - limiter.delaySamples()) & limiterBypassMask);
        left[k] = limiterBypassDelay[0][delayedAt];
        right[k] = limiterBypassDelay[1][delayedAt];
        limiterBypassIndex = (limiterBypassIndex + 1) & limiterBypassMask;
        if (limiterGains != nullptr)
            limiterGains[k] = limiter.outputGain;
    }
}

template <typename Stage>
void MasteringChain::runCrossfaded(LinearRamp& share, double& left, double& right, Stage&& stage) noexcept
{
    if (!share.isMoving())
    {
        stage(left, right);
        return;
    }
    const double dryLeft = left;
    const double dryRight = right;
    stage(left, right);
    const double wet = share.next();
    left = dryLeft + (left - dryLeft) * wet;
    right = dryRight + (right - dryRight) * wet;
}

void MasteringChain::processOutputStage(double& left, double& right) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    left = finiteOrSilence(left);
    right = finiteOrSilence(right);
    runOutputStage(left, right);
}

double MasteringChain::clipperCurve(double x, double level, double kneeFraction) noexcept
{
    const double knee = kneeFraction * level;
    const double magnitude = std::fabs(x);
    if (magnitude <= knee)
        return x;
    const double width = (1.0 - kneeFraction) * level;
    // 1 - 2^-52 takes at least one step of rounding off any level, so the hold is below it.
    const double hold = level * (1.0 - 0x1p-52);
    const double shaped = std::min(knee + width * nearmath::tanh((magnitude - knee) / width), hold);
    return x < 0.0 ? -shaped : shaped;
}

double MasteringChain::softClip(double x) const noexcept { return clipperCurve(x, clipperLevel, clipperKnee); }

// The four oversampled values of a stereo sample: Warmth, push, clipper.
void MasteringChain::shapeOversampled(double& value) const noexcept
{
    if (settings.warmthOn)
        value = warmth.process(value);
    value *= pushGain;
    if (clipperAmount > 0.0)
        value = softClip(value);
}

void MasteringChain::runOversampledSection(double& left, double& right) noexcept
{
    double leftFirst = 0.0, leftSecond = 0.0, rightFirst = 0.0, rightSecond = 0.0;
    oversampler.upsample(left, right, leftFirst, leftSecond, rightFirst, rightSecond);
    shapeOversampled(leftFirst);
    shapeOversampled(leftSecond);
    shapeOversampled(rightFirst);
    shapeOversampled(rightSecond);
    oversampler.downsample(leftFirst, leftSecond, rightFirst, rightSecond, left, right);
    if (settings.warmthOn && settings.warmthType == static_cast<std::int32_t>(WarmthType::tube))
    {
        left = tubeDcBlockers[0].process(left);
        right = tubeDcBlockers[1].process(right);
    }
}

// Rebuilds the section's state from its recent input (the sample just written excluded), as
// if it had been running all along; cheaper than running it idle every sample.
void MasteringChain::primeOversampledSection() noexcept
{
    oversampler.reset();
    for (DcBlocker& blocker : tubeDcBlockers)
        blocker.reset();
    for (int back = sectionPrimingSamples; back >= 1; --back)
    {
        const auto at = static_cast<std::size_t>((oversamplerBypassIndex - back) & (sectionHistorySize - 1));
        double l = oversamplerBypassDelay[0][at];
        double r = oversamplerBypassDelay[1][at];
        runOversampledSection(l, r);
    }
}

void MasteringChain::primeLimiter() noexcept
{
    limiter.reset();
    const int span = limiter.delaySamples() + limiter.lookAheadSamples() + 32;
    for (int back = span; back >= 1; --back)
    {
        const auto at = static_cast<std::size_t>((limiterBypassIndex - back) & limiterBypassMask);
        double l = limiterBypassDelay[0][at];
        double r = limiterBypassDelay[1][at];
        limiter.process(l, r);
    }
}

void MasteringChain::runOutputStage(double& left, double& right) noexcept
{
    pushGain = pushTarget + (pushGain - pushTarget) * pushCoeff;

    // Oversampled Warmth and clipper, or a plain delay of the same length.
    const auto sectionAt = static_cast<std::size_t>(oversamplerBypassIndex);
    oversamplerBypassDelay[0][sectionAt] = left;
    oversamplerBypassDelay[1][sectionAt] = right;
    const bool sectionRunning = settings.warmthOn || clipperAmount > 0.0;
    if (sectionRunning)
    {
        const bool tube = settings.warmthOn && settings.warmthType == static_cast<std::int32_t>(WarmthType::tube);
        if (!sectionWasRunning)
            primeOversampledSection(); // clears the Tube blockers and runs them on the history
        else if (tube && !tubeBlockersRunning)
            for (DcBlocker& blocker : tubeDcBlockers)
                blocker.reset(); // its last state belongs to an earlier moment
        tubeBlockersRunning = tube;
        runOversampledSection(left, right);
    }
    else
    {
        const auto delayedAt =
            static_cast<std::size_t>((oversamplerBypassIndex - oversamplingLatencySamples) & (sectionHistorySize - 1));
        left = oversamplerBypassDelay[0][delayedAt] * pushGain;
        right = oversamplerBypassDelay[1][delayedAt] * pushGain;
        tubeBlockersRunning = false;
    }
    sectionWasRunning = sectionRunning;
    oversamplerBypassIndex = (oversamplerBypassIndex + 1) & (sectionHistorySize - 1);

    // Limiter, or a plain delay of the same length so the latency never changes.
    const auto limiterAt = static_cast<std::size_t>(limiterBypassIndex);
    limiterBypassDelay[0][limiterAt] = left;
    limiterBypassDelay[1][limiterAt] = right;
    if (settings.limiterOn)
    {
        if (!limiterWasRunning)
            primeLimiter();
        limiter.process(left, right);
    }
    else
    {
        const auto delayedAt =
            static_cast<std::size_t>((limiterBypassIndex - limiter.delaySamples()) & limiterBypassMask);
        left = limiterBypassDelay[0][delayedAt];
        right = limiterBypassDelay[1][delayedAt];
    }
    limiterWasRunning = settings.limiterOn;
    limiterBypassIndex = (limiterBypassIndex + 1) & limiterBypassMask;

    space.process(left, right);

    left = dither.process(left);
    right = dither.process(right);
}
