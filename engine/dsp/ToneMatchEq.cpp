/*
 * Runs a stereo equaliser of numBands sections in series: a low shelf, bells, and a high shelf.
 * setGains designs the sections, then corrects the design gains because neighbouring bands
 * overlap, so the summed response at each centre meets the request. installDesign then swaps in
 * the coefficients at once or glides them, with a wet ramp that fades the sections into or out of
 * the path. The flags running and active and the glide counter decide whether samples go through
 * processGliding, the block series, or pass untouched.
 */
#include "engine/dsp/ToneMatchEq.h"

#include "engine/dsp/BiquadSeries.h"
#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspmath::pi;
constexpr double shelfQ = 0.71; // alpha = sin w / 1.42
constexpr double bellQ = 1.1;   // alpha = sin w / 2.2
// If every requested gain is within ±0.01 dB, the equaliser counts as flat and is taken out of the
// path.
constexpr double activeThresholdDb = 0.01;
constexpr double toleranceDb = 0.02;
// Each correction pass adds 75% of the error: 6 dB requested and 5 dB measured raise the design
// gain by 0.75 dB.
constexpr double correctionStep = 0.75;
constexpr double designLimitDb = 24.0;
// After 16 passes the last design is kept even if it is not within tolerance.
constexpr int maxPasses = 16;
// A zero or negative magnitude counts as -150 dB, so no logarithm of zero enters a sum.
constexpr double floorDb = -150.0;

BiquadType bandType(int band)
{
    if (band == 0)
        return BiquadType::lowShelf;
    if (band == ToneMatchEq::numBands - 1)
        return BiquadType::highShelf;
    return BiquadType::bell;
}

double bandQ(int band) { return bandType(band) == BiquadType::bell ? bellQ : shelfQ; }

// The frequency a band's section is designed at, already limited to 1 Hz .. 0.4999 fs.
double bandFrequency(int band, double sampleRate)
{
    // The shelves use fixed design frequencies. At a 22050 Hz rate the high shelf sits at
    // min(11300, 9922.5) = 9922.5 Hz.
    double f = toneBandCentres[static_cast<size_t>(band)];
    if (band == 0)
        f = 44.0;
    else if (band == ToneMatchEq::numBands - 1)
        f = std::min(11300.0, 0.45 * sampleRate);
    return limitFilterFrequency(f, sampleRate);
}

// The overlap of neighbouring bands is judged at each centre, but never above 0.45 fs.
double measuringFrequency(int band, double sampleRate)
{
    // At 44100 Hz a centre above 19845 Hz is measured at 19845 Hz.
    return std::min(0.45 * sampleRate, toneBandCentres[static_cast<size_t>(band)]);
}

double termDb(double magnitude) { return magnitude > 0.0 ? std::max(20.0 * std::log10(magnitude), floorDb) : floorDb; }
} // namespace

ToneMatchEq::ToneMatchEq() { precomputeForRate(); }

void ToneMatchEq::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    glideLength = LinearRamp::glideSamples(sampleRate);
    precomputeForRate();
    // The coefficients depend on the rate, so the next setGains must redesign even when the gains
    // have not changed.
    redesignPending = true;
    setGains(requestedDb);
    reset();
}

void ToneMatchEq::reset() noexcept
{
    for (Biquad& section : left)
        section.reset();
    for (Biquad& section : right)
        section.reset();
}

void ToneMatchEq::precomputeForRate()
{
    for (int k = 0; k < numBands; ++k)
    {
        const size_t i = static_cast<size_t>(k);
        // Cached so that each correction pass designs without recomputing the trigonometry.
        const double w = 2.0 * pi * bandFrequency(k, sampleRate) / sampleRate;
        cosW[i] = std::cos(w);
        sinW[i] = std::sin(w);
        measuringPoints[i] = ResponsePoint::at(measuringFrequency(k, sampleRate), sampleRate);
    }
}

BiquadCoeffs ToneMatchEq::designBand(int band, double rate, double gainDb)
{
    const double w = 2.0 * pi * bandFrequency(band, rate) / rate;
    return designBiquadFromTrig(bandType(band), std::cos(w), std::sin(w), bandQ(band), gainDb);
}

void ToneMatchEq::setGains(const double (&gainsDb)[numBands], bool glide)
{
    BandCurve g;
    std::copy(std::begin(gainsDb), std::end(gainsDb), g.begin());
    setGains(g, glide);
}

void ToneMatchEq::setGains(const BandCurve& gainsDb, bool glide)
{
    // An unchanged request needs no redesign, but a call without glide still ends any glide under
    // way.
    if (!redesignPending && gainsDb == lastRequestDb)
    {
        if (!glide)
            finishGlide();
        return;
    }
    redesignPending = false;
    lastRequestDb = gainsDb;
    requestedDb = gainsDb;

    active = std::any_of(gainsDb.begin(), gainsDb.end(), [](double g) { return std::abs(g) > activeThresholdDb; });

    designDb = requestedDb;
    designAllBands();
    correctDesignGains();
    // running tells installDesign whether the sections were in the path before this design.
    installDesign(glide, running);
}

void ToneMatchEq::installDesign(bool glide, bool wasRunning)
{
    // Sections are not run while bypassed, so their state is stale: start from silence.
    if (active && !wasRunning)
        reset();
    // Installs at once when glide is off or the sections were not running, since there is nothing
    // to glide from.
    if (!glide || !wasRunning)
    {
        for (size_t k = 0; k < bandCoeffs.size(); ++k)
        {
            left[k].c = bandCoeffs[k];
            right[k].c = bandCoeffs[k];
        }
        glideRemaining = 0;
        running = active;
        if (glide && active)
        {
            wet.snap(0.0); // entering the path: fade in from the dry signal
            wet.glideTo(1.0, glideLength);
        }
        else
            wet.snap(active ? 1.0 : 0.0);
        return;
    }
    // Already running: the sections move to the new design, and fade out of the path when
    // it went flat (or back in when it comes back during a fade out).
    for (size_t k = 0; k < bandCoeffs.size(); ++k)
        glideStep[k] = left[k].c.stepTowards(bandCoeffs[k], glideLength);
    glideRemaining = glideLength;
    wet.glideTo(active ? 1.0 : 0.0, glideLength);
}

void ToneMatchEq::finishGlide() noexcept
{
    if (!gliding())
        return;
    for (size_t k = 0; k < bandCoeffs.size(); ++k)
    {
        left[k].c = bandCoeffs[k];
        right[k].c = bandCoeffs[k];
    }
    glideRemaining = 0;
    // The fade jumps to its end, and running then follows active.
    wet.snap(wet.target());
    running = active;
}

void ToneMatchEq::processGliding(double& leftSample, double& rightSample) noexcept
{
    if (glideRemaining > 0)
    {
        // The last step lands exactly on the design, so rounding in the added steps does not
        // remain.
        const bool last = --glideRemaining == 0;
        for (size_t k = 0; k < bandCoeffs.size(); ++k)
        {
            if (last)
                left[k].c = bandCoeffs[k]; // land exactly on the design
            else
                left[k].c.advance(glideStep[k]);
            // Both channels share the left coefficients during a glide.
            right[k].c = left[k].c;
        }
    }
    const double dryLeft = leftSample;
    const double dryRight = rightSample;
    double l = leftSample;
    double r = rightSample;
    for (size_t k = 0; k < left.size(); ++k)
    {
        l = left[k].process(l);
        r = right[k].process(r);
    }
    const double share = wet.next();
    // A share of exactly 1 gives the filtered output without blending; a share of 0 leaves the
    // samples untouched.
    if (share == 1.0)
    {
        leftSample = l;
        rightSample = r;
    }
    else if (share == 0.0)
    {
        // Out of the path: the dry signal exactly, and the sections stop until they are
        // needed again (they then start from silence).
        running = wet.isMoving() || active;
    }
    else
    {
        leftSample = dryLeft + (l - dryLeft) * share;
        rightSample = dryRight + (r - dryRight) * share;
    }
}

void ToneMatchEq::designAllBands()
{
    for (int k = 0; k < numBands; ++k)
    {
        const size_t i = static_cast<size_t>(k);
        bandCoeffs[i] = designBiquadFromTrig(bandType(k), cosW[i], sinW[i], bandQ(k), designDb[i]);
    }
}

BandCurve ToneMatchEq::measureAtCentres() const
{
    BandCurve measured {};
    for (size_t k = 0; k < measuringPoints.size(); ++k)
    {
        double sum = 0.0;
        for (const BiquadCoeffs& c : bandCoeffs)
            sum += termDb(c.magnitudeAt(measuringPoints[k]));
        measured[k] = sum;
    }
    return measured;
}

void ToneMatchEq::correctDesignGains()
{
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        const BandCurve measured = measureAtCentres();
        BandCurve error {};
        double worst = 0.0;
        for (size_t k = 0; k < error.size(); ++k)
        {
            error[k] = requestedDb[k] - measured[k];
            worst = std::max(worst, std::abs(error[k]));
        }
        // Stops once every centre is within 0.02 dB of the request.
        if (worst < toleranceDb)
            return;
        for (size_t k = 0; k < designDb.size(); ++k)
            designDb[k] = std::clamp(designDb[k] + correctionStep * error[k], -designLimitDb, designLimitDb);
        designAllBands();
    }
}

double ToneMatchEq::responseDbAt(double frequencyHz) const
{
    // Uses the target design in bandCoeffs, not coefficients that are still gliding.
    const ResponsePoint point = ResponsePoint::at(frequencyHz, sampleRate);
    double sum = 0.0;
    for (const BiquadCoeffs& c : bandCoeffs)
        sum += termDb(c.magnitudeAt(point));
    return sum;
}

void ToneMatchEq::processBlock(double* leftSamples, double* rightSamples, int n) noexcept
{
    int k = 0;
    // While a glide is under way, samples go one at a time through process.
    for (; k < n && running && gliding(); ++k)
        process(leftSamples[k], rightSamples[k]);
    // With the sections out of the path, the rest of the block stays dry.
    if (k == n || !running)
        return;
    Biquad* l[numBands];
    Biquad* r[numBands];
    for (size_t b = 0; b < left.size(); ++b)
    {
        l[b] = &left[b];
        r[b] = &right[b];
    }
    // The rest of the block, after any gliding samples, goes through the sections in band order
    // for both channels.
    BiquadSeries::run(l, r, numBands, leftSamples + k, rightSamples + k, n - k);
}
