#include "engine/space/SpaceEngine.h"

#include "engine/chain/WarmthType.h"
#include "engine/dsp/BiquadCoeffs.h"
#include "engine/dsp/BiquadPair.h"
#include "engine/dsp/BiquadSeries.h"
#include "engine/dsp/NearMathBlock.h"
#include "engine/support/DspMath.h"
#include "engine/support/SampleRateCheck.h"

#include <algorithm>
#include <cmath>

namespace
{

// The fixed character of the Space compressor: a firm, fast peak compressor.
CompressorSettings spaceCompressorSettings()
{
    CompressorSettings s;
    s.thresholdDb = -26.0;
    s.ratio = 4.0;
    s.kneeDb = 6.0;
    s.attackMs = 3.0;
    s.releaseMs = 90.0;
    s.makeupDb = 0.0;
    s.mix = 1.0;
    s.rmsMs = 0.0;
    s.sidechainHz = 0.0;
    s.autoRelease = false;
    return s;
}

// 0..1; anything that is not a number counts as 0.
double limitUnit(double x) noexcept
{
    if (!(x > 0.0))
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

double wrapPhase(double phase) noexcept { return phase >= 1.0 ? phase - std::floor(phase) : phase; }

// Above this rate the 15734 Hz line whine fits below Nyquist with room to spare.
constexpr double minimumWhineRate = 34000.0;
// About +6 dB of make-up inside the compression depth.
const double spaceCompressorMakeup = dspmath::dbToGain(6.0);

// The level match's constants, and one step of it on powers and a gain passed in (held in
// registers by a block loop).
struct LevelMatch
{
    double powerCoeff, levelTrim, levelGainCoeff;
};

[[gnu::always_inline]] inline void levelMatchStep(const LevelMatch& m, double& inPower, double& outPower, double& gain,
                                                  double dryLeft, double dryRight, double l, double r) noexcept
{
    inPower = m.powerCoeff * inPower + (1.0 - m.powerCoeff) * (dryLeft * dryLeft + dryRight * dryRight) / 2.0;
    outPower = m.powerCoeff * outPower + (1.0 - m.powerCoeff) * (l * l + r * r) / 2.0;
    // Hold the gain while either side is silent: a ratio of two silences means nothing.
    if (inPower > 1e-9 && outPower > 1e-12)
    {
        const double ratio = std::max(0.06, std::min(std::sqrt(inPower / outPower), 16.0));
        const double target = m.levelTrim * ratio;
        gain = target + (gain - target) * m.levelGainCoeff;
    }
}
} // namespace

SpaceEngine::SpaceEngine() { prepare(48000.0); }

bool SpaceEngine::prepare(double newSampleRate)
{
    if (!isUsableSampleRate(newSampleRate))
        return false;

    sampleRate = newSampleRate;
    reverb.prepare(sampleRate);

    const auto wobbleSize = static_cast<std::size_t>(0.03 * sampleRate) + 8;
    wobbleLeft.assign(wobbleSize, 0.0);
    wobbleRight.assign(wobbleSize, 0.0);

    compressor.prepare(sampleRate);
    compressor.setSettings(spaceCompressorSettings());

    crackleBandPass.c = designBiquad(BiquadType::bandPass, sampleRate, std::min(0.4 * sampleRate, 3200.0), 0.8, 0.0);
    popsBandPass.c = designBiquad(BiquadType::bandPass, sampleRate, 450.0, 1.2, 0.0);
    for (Biquad& rumble : rumbleLowPass)
        rumble.c = designBiquad(BiquadType::lowPass, sampleRate, 28.0, 0.7, 0.0);

    levelGainCoeff = std::exp(-1.0 / (1.5 * sampleRate));
    powerCoeff = std::exp(-1.0 / (0.8 * sampleRate));

    loadedMode = -1;
    setSettings(mode, amount, mix);
    reset();
    return true;
}

void SpaceEngine::setSettings(std::int32_t newMode, double newAmount, double newMix) noexcept
{
    amount = limitUnit(newAmount);
    mix = limitUnit(newMix);

    if (newMode != loadedMode)
        loadProfile(newMode);

    saturator.setSettings(WarmthType::tape, (0.4 + 0.6 * amount) * profile.driveDb, 1.0);
    reverb.setRoom(profile.reverbSize, profile.reverbDamping);
}

void SpaceEngine::loadProfile(std::int32_t newMode) noexcept
{
    mode = newMode;
    loadedMode = newMode;
    placeLoaded = newMode >= 1 && newMode <= SpaceProfile::modeCount;
    profile = SpaceProfile::forMode(newMode); // fixed-capacity value: no allocation
    stageCount = std::min(profile.stages.size(), maxStages);
    for (std::int32_t i = 0; i < stageCount; ++i)
    {
        designStage(i, std::min(0.45 * sampleRate, profile.stages[i].frequencyHz));
        left[static_cast<std::size_t>(i)].reset();
        right[static_cast<std::size_t>(i)].reset();
    }
    for (Biquad& hiss : hissHighPass)
        hiss.c = designBiquad(BiquadType::highPass, sampleRate, profile.hissHighPassHz, 0.7, 0.0);
    reverb.clear();
    levelTrim = dspmath::dbToGain(profile.levelDb);
    levelGain = levelTrim;
    inputPower = 1e-6;
    outputPower = 1e-6;
}

void SpaceEngine::designStage(std::int32_t index, double frequencyHz) noexcept
{
    const SpaceFilterStage& stage = profile.stages[index];
    const BiquadCoeffs c = designBiquad(stage.type, sampleRate, frequencyHz, stage.q, stage.gainDb);
    left[static_cast<std::size_t>(index)].c = c;
    right[static_cast<std::size_t>(index)].c = c;
}

void SpaceEngine::reset() noexcept
{
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i].reset();
        right[i].reset();
    }
    crackleBandPass.reset();
    popsBandPass.reset();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        hissHighPass[ch].reset();
        rumbleLowPass[ch].reset();
    }
    reverb.clear();
    std::fill(wobbleLeft.begin(), wobbleLeft.end(), 0.0);
    std::fill(wobbleRight.begin(), wobbleRight.end(), 0.0);
    wobbleWriteIndex = 0;
    compressor.reset();

    wowPhase = flutterPhase = humPhase = whinePhase = sweepPhase = 0.0;
    inputPower = outputPower = 1e-6;
    levelGain = 1.0;
    dropoutGain = dropoutTarget = 1.0;
    dropoutRemaining = 0;

    for (DcBlocker& blocker : driveDcBlockers)
        blocker.prepare(sampleRate);

    wetPathIdle = false; // everything is clean already
    wobbleRunning = true;
}

// A path that was skipped for a while holds audio from an earlier moment; rather than
// replay it, start from silence as a freshly chosen place does.
void SpaceEngine::restartWetPath() noexcept
{
    for (std::int32_t i = 0; i < stageCount; ++i)
    {
        left[static_cast<std::size_t>(i)].reset();
        right[static_cast<std::size_t>(i)].reset();
    }
    reverb.clear();
    compressor.reset();
    for (DcBlocker& blocker : driveDcBlockers)
        blocker.prepare(sampleRate);
    levelGain = levelTrim;
    inputPower = outputPower = 1e-6;
    wobbleRunning = false;
    wetPathIdle = false;
}

void SpaceEngine::advanceSweep() noexcept
{
    // The counter wraps instead of growing, so it cannot overflow in a long session.
    if (++sweepCounter < 32)
        return;
    sweepCounter = 0;
    sweepPhase = wrapPhase(sweepPhase + 8.64 / sampleRate); // 32 x 0.27 Hz
    const double s = nearmath::sinTurns(sweepPhase);
    const double frequency = 450.0 * (1.0 + profile.sweep * amount * s);
    for (std::int32_t i = 0; i < stageCount; ++i)
        if (profile.stages[i].type == BiquadType::lowPass)
            designStage(i, frequency);
}

void SpaceEngine::applyWobble(double& l, double& r) noexcept
{
    startWobble();
    readWobble(l, r, nextWobbleDelay());
}

void SpaceEngine::startWobble() noexcept
{
    if (wobbleRunning)
        return;
    // Whatever the rings hold is from an earlier moment.
    std::fill(wobbleLeft.begin(), wobbleLeft.end(), 0.0);
    std::fill(wobbleRight.begin(), wobbleRight.end(), 0.0);
    wobbleRunning = true;
}

// The wobble's delay for the next sample, in samples (one draw of the generator).
double SpaceEngine::nextWobbleDelay() noexcept
{
    advanceWobblePhases();
    // A component of zero depth adds exactly nothing; skip its sine.
    const double wowSine = profile.wowDepthMs > 0.0 ? nearmath::sinTurns(wowPhase) : 0.0;
    const double flutterSine = profile.flutterDepthMs > 0.0 ? nearmath::sinTurns(flutterPhase) : 0.0;
    return wobbleDelayFor(wowSine, flutterSine);
}

// The wow and flutter phases of the next sample (one draw of the generator).
void SpaceEngine::advanceWobblePhases() noexcept
{
    wowPhase = wrapPhase(wowPhase + profile.wowRateHz / sampleRate);
    const double u = nextRandom();
    flutterPhase = wrapPhase(flutterPhase + (1.0 + 0.15 * (2.0 * u - 1.0)) * profile.flutterRateHz / sampleRate);
}

// The delay in samples for the sines of the two phases; a component of zero depth is left out.
double SpaceEngine::wobbleDelayFor(double wowSine, double flutterSine) const noexcept
{
    double wobbleMs = 0.0;
    if (profile.wowDepthMs > 0.0)
        wobbleMs += (wowSine + 1.0) * profile.wowDepthMs;
    if (profile.flutterDepthMs > 0.0)
        wobbleMs += (flutterSine + 1.0) * profile.flutterDepthMs;
    return (1.0 + amount * wobbleMs) * 0.001 * sampleRate;
}

void SpaceEngine::readWobble(double& l, double& r, double delay) noexcept
{
    const auto size = static_cast<std::int32_t>(wobbleLeft.size());
    wobbleLeft[static_cast<std::size_t>(wobbleWriteIndex)] = l;
    wobbleRight[static_cast<std::size_t>(wobbleWriteIndex)] = r;

    double readPosition = wobbleWriteIndex - delay;
    while (readPosition < 0.0)
        readPosition += size;
    auto i = static_cast<std::int32_t>(readPosition);
    const double f = readPosition - i;
    if (i >= size)
        i -= size;
    const std::int32_t next = (i + 1 == size) ? 0 : i + 1;
    l = wobbleLeft[static_cast<std::size_t>(i)]
        + (wobbleLeft[static_cast<std::size_t>(next)] - wobbleLeft[static_cast<std::size_t>(i)]) * f;
    r = wobbleRight[static_cast<std::size_t>(i)]
        + (wobbleRight[static_cast<std::size_t>(next)] - wobbleRight[static_cast<std::size_t>(i)]) * f;

    if (++wobbleWriteIndex >= size)
        wobbleWriteIndex = 0;
}

void SpaceEngine::applyDropouts(double& l, double& r) noexcept
{
    const double gain = nextDropoutGain();
    l *= gain;
    r *= gain;
}

// The dropout gain for the next sample (a draw of the generator while no dropout runs, two more
// when one starts).
double SpaceEngine::nextDropoutGain() noexcept
{
    if (dropoutRemaining == 0)
    {
        if (profile.dropouts * amount * 0.35 / sampleRate > nextRandom())
        {
            dropoutTarget = 0.15 + 0.5 * nextRandom();
            const double seconds = 0.02 + 0.08 * nextRandom();
            dropoutRemaining = std::max(1, static_cast<std::int32_t>(seconds * sampleRate));
        }
    }
    else if (--dropoutRemaining == 0)
    {
        dropoutTarget = 1.0;
    }

    const double coeff = dropoutGain > dropoutTarget ? 0.995 : 0.9993; // fall fast, recover slowly
    dropoutGain = dropoutTarget + (dropoutGain - dropoutTarget) * coeff;
    return dropoutGain;
}

void SpaceEngine::updateLevelMatch(double dryLeft, double dryRight, double l, double r) noexcept
{
    levelMatchStep(LevelMatch { powerCoeff, levelTrim, levelGainCoeff }, inputPower, outputPower, levelGain, dryLeft,
                   dryRight, l, r);
}

void SpaceEngine::addNoises(double& nL, double& nR) noexcept
{
    const double a = amount;
    if (profile.hiss > 0.0)
    {
        const double whiteL = 2.0 * nextRandom() - 1.0;
        const double whiteR = 2.0 * nextRandom() - 1.0;
        nL += profile.hiss * a * hissHighPass[0].process(whiteL);
        nR += profile.hiss * a * hissHighPass[1].process(whiteR);
    }
    if (profile.crackle > 0.0)
    {
        const double click = drawClick(a);
        const double v = crackleBandPass.process(click);
        nL += v;
        nR += 0.8 * v;
    }
    if (profile.pops > 0.0)
    {
        const double pop = drawPop(a);
        const double v = popsBandPass.process(pop);
        nL += 0.5 * v;
        nR += 0.5 * v;
    }
    if (profile.rumble > 0.0)
    {
        const double whiteL = 2.0 * nextRandom() - 1.0;
        const double whiteR = 2.0 * nextRandom() - 1.0;
        nL += 6.0 * profile.rumble * a * rumbleLowPass[0].process(whiteL);
        nR += 6.0 * profile.rumble * a * rumbleLowPass[1].process(whiteR);
    }
    if (profile.hum > 0.0)
    {
        humPhase = wrapPhase(humPhase + 60.0 / sampleRate);
        // 60 Hz mains with its third harmonic at half level.
        const double v = (nearmath::sinTurns(humPhase) + 0.5 * nearmath::sinTurns(3.0 * humPhase)) * profile.hum * a;
        nL += v;
        nR += v;
    }
    if (profile.whine > 0.0 && sampleRate > minimumWhineRate)
    {
        whinePhase = wrapPhase(whinePhase + 15734.0 / sampleRate);
        const double v = nearmath::sinTurns(whinePhase) * profile.whine * a;
        nL += v;
        nR += v;
    }
}

void SpaceEngine::process(double& l, double& r) noexcept
{
    if (!placeLoaded || !(mix > 0.0))
    {
        wetPathIdle = true;
        return;
    }
    if (wetPathIdle)
        restartWetPath();

    const double a = amount;
    const double dryL = l;
    const double dryR = r;

    if (profile.sweep > 0.0)
        advanceSweep();

    if (profile.mono > 0.0)
    {
        const double mid = (l + r) / 2.0;
        l += profile.mono * (mid - l);
        r += profile.mono * (mid - r);
    }

    if (profile.wowDepthMs > 0.0 || profile.flutterDepthMs > 0.0)
        applyWobble(l, r);
    else
        wobbleRunning = false;

    for (std::size_t i = 0; i < static_cast<std::size_t>(stageCount); ++i)
    {
        l = left[i].process(l);
        r = right[i].process(r);
    }

    if (profile.compression > 0.0)
    {
        const double g = compressor.computeGain(l, r);
        const double h = (spaceCompressorMakeup * g - 1.0) * a * profile.compression + 1.0;
        l *= h;
        r *= h;
    }

    if (profile.driveDb > 0.0)
    {
        l = driveDcBlockers[0].process(saturator.process(1.5 * l) / 1.5);
        r = driveDcBlockers[1].process(saturator.process(1.5 * r) / 1.5);
    }

    if (profile.hardClip > 0.0)
    {
        l = std::max(-0.3, std::min(l, 0.3));
        r = std::max(-0.3, std::min(r, 0.3));
    }

    if (profile.reverbMix > 0.0)
    {
        double outL = 0.0, outR = 0.0;
        reverb.process(l, r, outL, outR);
        const double h = (0.5 + 0.5 * a) * profile.reverbMix;
        l = h * outL + (1.0 - h / 2.0) * l;
        r = h * outR + (1.0 - h / 2.0) * r;
    }

    if (profile.dropouts > 0.0)
        applyDropouts(l, r);

    updateLevelMatch(dryL, dryR, l, r);

    double nL = 0.0, nR = 0.0;
    addNoises(nL, nR);

    l = spaceSoftClip(dryL + mix * (nL + levelGain * l - dryL));
    r = spaceSoftClip(dryR + mix * (nR + levelGain * r - dryR));
}

// process for a block, in passes: first everything the generator decides (the wobble's delays,
// the dropout gains and the noises, drawn in the same order as process draws them), then each
// stage over the whole block, so that the compressor's, the drive's and the filters' work runs
// as vector kernels. Exactly the results of process sample by sample.
void SpaceEngine::processBlock(double* leftSamples, double* rightSamples, int n) noexcept
{
    if (!placeLoaded || !(mix > 0.0))
    {
        wetPathIdle = true; // as process does
        return;
    }
    if (wetPathIdle)
        restartWetPath();
    for (int done = 0; done < n;)
    {
        const int m = std::min(n - done, blockPart);
        processPart(leftSamples + done, rightSamples + done, m);
        done += m;
    }
}

void SpaceEngine::processPart(double* l, double* r, int n) noexcept
{
    const double a = amount;
    const bool wobbles = profile.wowDepthMs > 0.0 || profile.flutterDepthMs > 0.0;
    double dryL[blockPart], dryR[blockPart], delay[blockPart], dropout[blockPart], noiseL[blockPart], noiseR[blockPart],
        work[blockPart];

    // The generator's draws, in the order process makes them sample by sample; the wobble's
    // phases are kept and their sines taken afterwards as vector passes.
    NoiseDraws draws;
    double wowSine[blockPart], flutterSine[blockPart];
    for (int k = 0; k < n; ++k)
    {
        if (wobbles)
        {
            advanceWobblePhases();
            wowSine[k] = wowPhase;
            flutterSine[k] = flutterPhase;
        }
        if (profile.dropouts > 0.0)
            dropout[k] = nextDropoutGain();
        drawNoises(draws, k);
    }
    noisesFromDraws(draws, noiseL, noiseR, n);
    if (wobbles)
    {
        if (profile.wowDepthMs > 0.0)
            nearmath::sinTurnsOf(wowSine, wowSine, n, 1.0);
        if (profile.flutterDepthMs > 0.0)
            nearmath::sinTurnsOf(flutterSine, flutterSine, n, 1.0);
        for (int k = 0; k < n; ++k)
            delay[k] = wobbleDelayFor(wowSine[k], flutterSine[k]);
    }

    for (int k = 0; k < n; ++k)
    {
        dryL[k] = l[k];
        dryR[k] = r[k];
        if (profile.mono > 0.0)
        {
            const double mid = (l[k] + r[k]) / 2.0;
            l[k] += profile.mono * (mid - l[k]);
            r[k] += profile.mono * (mid - r[k]);
        }
    }
    if (wobbles)
    {
        startWobble();
        for (int k = 0; k < n; ++k)
            readWobble(l[k], r[k], delay[k]);
    }
    else
        wobbleRunning = false;

    if (profile.sweep > 0.0)
        for (int k = 0; k < n; ++k)
        {
            advanceSweep(); // may redesign the low-pass stages from this sample on
            for (std::size_t i = 0; i < static_cast<std::size_t>(stageCount); ++i)
            {
                l[k] = left[i].process(l[k]);
                r[k] = right[i].process(r[k]);
            }
        }
    else if (stageCount > 0)
    {
        Biquad* stagesLeft[maxStages];
        Biquad* stagesRight[maxStages];
        for (std::size_t i = 0; i < static_cast<std::size_t>(stageCount); ++i)
        {
            stagesLeft[i] = &left[i];
            stagesRight[i] = &right[i];
        }
        BiquadSeries::run(stagesLeft, stagesRight, stageCount, l, r, n);
    }

    if (profile.compression > 0.0)
    {
        compressor.computeGains(l, r, n, work);
        for (int k = 0; k < n; ++k)
        {
            const double h = (spaceCompressorMakeup * work[k] - 1.0) * a * profile.compression + 1.0;
            l[k] *= h;
            r[k] *= h;
        }
    }

    if (profile.driveDb > 0.0)
    {
        double workRight[blockPart];
        for (int k = 0; k < n; ++k)
        {
            work[k] = 1.5 * l[k];
            workRight[k] = 1.5 * r[k];
        }
        saturator.processBlock(work, work, n);
        saturator.processBlock(workRight, workRight, n);
        // Both blockers in one loop, their states in registers: two recursions side by side.
        DcBlocker blockLeft = driveDcBlockers[0], blockRight = driveDcBlockers[1];
        for (int k = 0; k < n; ++k)
        {
            l[k] = blockLeft.process(work[k] / 1.5);
            r[k] = blockRight.process(workRight[k] / 1.5);
        }
        driveDcBlockers[0] = blockLeft;
        driveDcBlockers[1] = blockRight;
    }

    if (profile.hardClip > 0.0)
        for (int k = 0; k < n; ++k)
        {
            l[k] = std::max(-0.3, std::min(l[k], 0.3));
            r[k] = std::max(-0.3, std::min(r[k], 0.3));
        }

    if (profile.reverbMix > 0.0)
    {
        const double h = (0.5 + 0.5 * a) * profile.reverbMix;
        for (int k = 0; k < n; ++k)
        {
            double outL = 0.0, outR = 0.0;
            reverb.process(l[k], r[k], outL, outR);
            l[k] = h * outL + (1.0 - h / 2.0) * l[k];
            r[k] = h * outR + (1.0 - h / 2.0) * r[k];
        }
    }

    // The level match as updateLevelMatch runs it, with its powers and gain in registers.
    const bool dropouts = profile.dropouts > 0.0;
    const LevelMatch match { powerCoeff, levelTrim, levelGainCoeff };
    double inPower = inputPower, outPower = outputPower, gain = levelGain;
    for (int k = 0; k < n; ++k)
    {
        if (dropouts)
        {
            l[k] *= dropout[k];
            r[k] *= dropout[k];
        }
        levelMatchStep(match, inPower, outPower, gain, dryL[k], dryR[k], l[k], r[k]);
        l[k] = spaceSoftClip(dryL[k] + mix * (noiseL[k] + gain * l[k] - dryL[k]));
        r[k] = spaceSoftClip(dryR[k] + mix * (noiseR[k] + gain * r[k] - dryR[k]));
    }
    inputPower = inPower;
    outputPower = outPower;
    levelGain = gain;
}

double SpaceEngine::drawClick(double a) noexcept
{
    if (!(profile.crackle * a * 60.0 / sampleRate > nextRandom()))
        return 0.0;
    const double u2 = nextRandom();
    const double u3 = nextRandom();
    return (2.0 * u3 - 1.0 > 0.0 ? 1.0 : -1.0) * u2 * u2 * u2 * 0.6;
}

double SpaceEngine::drawPop(double a) noexcept
{
    if (!(profile.pops * a * 0.6 / sampleRate > nextRandom()))
        return 0.0;
    const double u2 = nextRandom();
    const double u3 = nextRandom();
    return (2.0 * u2 - 1.0 > 0.0 ? 1.0 : -1.0) * (0.4 + 0.6 * u3);
}

void SpaceEngine::drawNoises(NoiseDraws& d, int k) noexcept
{
    const double a = amount;
    if (profile.hiss > 0.0)
    {
        d.hissLeft[k] = 2.0 * nextRandom() - 1.0;
        d.hissRight[k] = 2.0 * nextRandom() - 1.0;
    }
    if (profile.crackle > 0.0)
    {
        const double click = drawClick(a);
        d.click[k] = click;
    }
    if (profile.pops > 0.0)
    {
        const double pop = drawPop(a);
        d.pop[k] = pop;
    }
    if (profile.rumble > 0.0)
    {
        d.rumbleLeft[k] = 2.0 * nextRandom() - 1.0;
        d.rumbleRight[k] = 2.0 * nextRandom() - 1.0;
    }
}

// What addNoises adds sample by sample, from the draws: the noises' filters in one loop with
// their states in registers, so that their recursions overlap (hiss left and right side by side,
// the crackle and pops sections side by side where both run), summed in addNoises' order.
void SpaceEngine::noisesFromDraws(NoiseDraws& d, double* noiseL, double* noiseR, int n) noexcept
{
    const double a = amount;
    const bool hiss = profile.hiss > 0.0;
    const bool crackle = profile.crackle > 0.0;
    const bool pops = profile.pops > 0.0;
    const bool rumble = profile.rumble > 0.0;
    const double hissGain = profile.hiss * a;           // the products addNoises takes first
    const double rumbleGain = 6.0 * profile.rumble * a; // (same rounding)
    // A filter whose noise is off is not run, so its state waits untouched.
    BiquadPair hissPair, rumblePair, clickPair;
    if (hiss)
        hissPair = BiquadPair(hissHighPass[0], hissHighPass[1]);
    if (rumble)
        rumblePair = BiquadPair(rumbleLowPass[0], rumbleLowPass[1]);
    Biquad idleClicks {}, idlePops {}; // stand-ins for a section that is not run
    if (crackle || pops)
        clickPair = BiquadPair(crackle ? crackleBandPass : idleClicks, pops ? popsBandPass : idlePops);
    for (int k = 0; k < n; ++k)
    {
        double nL = 0.0, nR = 0.0;
        if (hiss)
        {
            const Lanes2 v = hissPair.process(Lanes2 { d.hissLeft[k], d.hissRight[k] });
            nL += hissGain * v[0];
            nR += hissGain * v[1];
        }
        if (crackle || pops)
        {
            const Lanes2 v = clickPair.process(Lanes2 { crackle ? d.click[k] : 0.0, pops ? d.pop[k] : 0.0 });
            if (crackle)
            {
                nL += v[0];
                nR += 0.8 * v[0];
            }
            if (pops)
            {
                nL += 0.5 * v[1];
                nR += 0.5 * v[1];
            }
        }
        if (rumble)
        {
            const Lanes2 v = rumblePair.process(Lanes2 { d.rumbleLeft[k], d.rumbleRight[k] });
            nL += rumbleGain * v[0];
            nR += rumbleGain * v[1];
        }
        noiseL[k] = nL;
        noiseR[k] = nR;
    }
    hissPair.keep();
    rumblePair.keep();
    clickPair.keep();
    if (profile.hum > 0.0)
    {
        for (int k = 0; k < n; ++k)
        {
            humPhase = wrapPhase(humPhase + 60.0 / sampleRate);
            d.phase[k] = humPhase;
        }
        nearmath::sinTurnsOf(d.phase, d.tone, n, 1.0);
        nearmath::sinTurnsOf(d.phase, d.overtone, n, 3.0);
        for (int k = 0; k < n; ++k)
        {
            // 60 Hz mains with its third harmonic at half level.
            const double v = (d.tone[k] + 0.5 * d.overtone[k]) * profile.hum * a;
            noiseL[k] += v;
            noiseR[k] += v;
        }
    }
    if (profile.whine > 0.0 && sampleRate > minimumWhineRate)
    {
        for (int k = 0; k < n; ++k)
        {
            whinePhase = wrapPhase(whinePhase + 15734.0 / sampleRate);
            d.phase[k] = whinePhase;
        }
        nearmath::sinTurnsOf(d.phase, d.tone, n, 1.0);
        for (int k = 0; k < n; ++k)
        {
            const double v = d.tone[k] * profile.whine * a;
            noiseL[k] += v;
            noiseR[k] += v;
        }
    }
}
