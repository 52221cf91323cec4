/*
 * Applies bass mono and width to a stereo pair through mid and side. setSettings snaps or glides
 * the width and mono-share ramps and redesigns the two shared high-pass sections only when the
 * usable corner changes. Each sample takes one of three paths: the gliding path while either ramp
 * moves, an untouched bypass for unity width with mono off, or the plain mid/side path.
 * processBlock runs the gliding samples first, then an unrolled filter loop whose states are
 * written back at the end.
 */
#include "engine/dsp/StereoStage.h"

#include <cmath>

namespace
{
// Two identical Butterworth sections in series give the fourth-order Linkwitz-Riley slope.
constexpr double butterworthQ = 0.70710678; // alpha = sin w / 1.41421356
// A width within 0.0001 of 1 counts as unity, so with bass mono off the samples pass untouched.
constexpr double unityWidthTolerance = 0.0001;
} // namespace

void StereoStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    glideLength = LinearRamp::glideSamples(sampleRate);
    // -1 matches no corner, so the setSettings call below redesigns for the new rate.
    designedMonoHz = -1.0;
    // Without glide this snaps both ramps to the stored settings.
    setSettings(monoHz, width);
    reset();
}

void StereoStage::setSettings(double cornerHz, double newWidth, bool glide)
{
    // The side filter is not run while bass mono is off (or fading out), so what it holds
    // belongs to an earlier moment: bass mono coming back starts it from silence instead of
    // replaying that.
    const bool filterRunning = monoOn() || monoShare.isMoving();
    // The same 20 Hz rule as monoOn, applied to the incoming corner.
    const bool nowOn = cornerHz >= lowestCornerHz;
    if (!filterRunning && nowOn)
        reset();
    monoHz = cornerHz;
    width = newWidth;
    if (glide)
    {
        widthRamp.glideTo(width, glideLength);
        monoShare.glideTo(nowOn ? 1.0 : 0.0, glideLength);
    }
    else
    {
        widthRamp.snap(width);
        monoShare.snap(nowOn ? 1.0 : 0.0);
    }
    // Below the lowest corner the filter is not used; its last design stays until a usable
    // corner comes back.
    if (cornerHz == designedMonoHz || cornerHz < lowestCornerHz)
        return;
    const BiquadCoeffs c = designBiquad(BiquadType::highPass, sampleRate, cornerHz, butterworthQ, 0.0);
    for (Biquad& section : sideHighPass)
        section.c = c;
    designedMonoHz = cornerHz;
}

void StereoStage::reset() noexcept
{
    for (Biquad& section : sideHighPass)
        section.reset();
}

void StereoStage::process(double& left, double& right) noexcept
{
    if (widthRamp.isMoving() || monoShare.isMoving())
    {
        processGliding(left, right);
        return;
    }
    const bool filtered = monoOn();
    // Unity width and no filter leave the pair as it is, with no mid/side rounding.
    if (!filtered && std::abs(width - 1.0) < unityWidthTolerance)
        return;
    double side = (left - right) / 2.0;
    if (filtered)
        side = sideHighPass[1].process(sideHighPass[0].process(side));
    const double mid = (left + right) / 2.0;
    left = mid + width * side;
    right = mid - width * side;
}

void StereoStage::processGliding(double& left, double& right) noexcept
{
    const double w = widthRamp.next();
    // This is checked before next() advances the ramp, so the sample that ends a fade-out still
    // runs the filter.
    const bool filterRunning = monoOn() || monoShare.isMoving();
    const double share = monoShare.next();
    double side = (left - right) / 2.0;
    if (filterRunning)
    {
        const double filtered = sideHighPass[1].process(sideHighPass[0].process(side));
        // A share of exactly 1 takes the filtered side directly, so a finished fade-in matches
        // process.
        side = share == 1.0 ? filtered : side + (filtered - side) * share;
    }
    const double mid = (left + right) / 2.0;
    left = mid + w * side;
    right = mid - w * side;
}

void StereoStage::processBlock(double* leftSamples, double* rightSamples, int n) noexcept
{
    int k = 0;
    // Samples are handled one by one until both ramps stop, which may be partway through the
    // block.
    for (; k < n && (widthRamp.isMoving() || monoShare.isMoving()); ++k)
        processGliding(leftSamples[k], rightSamples[k]);
    const bool filtered = monoOn();
    // With the ramps done, the checks in process decide for the rest of the block.
    if (k == n || (!filtered && std::abs(width - 1.0) < unityWidthTolerance))
        return;
    if (!filtered)
    {
        // Without the filter this is a plain width scale, handled by process.
        for (; k < n; ++k)
            process(leftSamples[k], rightSamples[k]);
        return;
    }
    // The side's two high-pass sections with their states in registers (the rule of
    // Biquad::process).
    const BiquadCoeffs a = sideHighPass[0].c, b = sideHighPass[1].c;
    double a1 = sideHighPass[0].z1, a2 = sideHighPass[0].z2, b1 = sideHighPass[1].z1, b2 = sideHighPass[1].z2;
    for (; k < n; ++k)
    {
        const double l = leftSamples[k], r = rightSamples[k];
        const double x = (l - r) / 2.0;
        // Each section follows the same update: y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x -
        // a2 y.
        const double y = a.b0 * x + a1;
        a1 = a.b1 * x - a.a1 * y + a2;
        a2 = a.b2 * x - a.a2 * y;
        const double side = b.b0 * y + b1;
        b1 = b.b1 * y - b.a1 * side + b2;
        b2 = b.b2 * y - b.a2 * side;
        const double mid = (l + r) / 2.0;
        leftSamples[k] = mid + width * side;
        rightSamples[k] = mid - width * side;
    }
    // The register states go back into the sections so that the next call continues from them.
    sideHighPass[0].z1 = a1;
    sideHighPass[0].z2 = a2;
    sideHighPass[1].z1 = b1;
    sideHighPass[1].z2 = b2;
}
