#include "engine/dsp/MasteringEq.h"

#include "engine/dsp/BiquadSeries.h"

#include <algorithm>
#include <cmath>

namespace
{
// Butterworth sections: one for 12 dB/oct, two (fourth order) for 24 dB/oct.
constexpr double lowCutQ12 = 0.7071068;
constexpr double lowCutQ24First = 0.5411961;
constexpr double lowCutQ24Second = 1.306563;
constexpr double shelfQ = 0.71;
constexpr double lowCutOnAboveHz = 10.5;
constexpr double activeGainDb = 0.01;
// Bells and shelves are designed at most this far up the band. Nearer to half the rate the
// cookbook design squeezes a bell into a sliver whose poles sit all but on the unit circle:
// such a section has nothing left to shape, and moving its settings while audio runs can pump
// its state up without bound (seen at 11.025 kHz with a bell set to 18 kHz).
constexpr double highestShapeFraction = 0.45;

bool gainIsOn(double db) { return std::abs(db) > activeGainDb; }
} // namespace

void MasteringEq::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    glideLength = LinearRamp::glideSamples(sampleRate);
    redesignPending = true;
    setSettings(settings);
    reset();
}

void MasteringEq::reset() noexcept
{
    for (Biquad& section : left)
        section.reset();
    for (Biquad& section : right)
        section.reset();
}

bool MasteringEq::sameAsDesigned(const MasteringEqSettings& s) const
{
    const MasteringEqSettings& d = settings;
    bool same = s.lowCutHz == d.lowCutHz && s.lowCut24 == d.lowCut24 && s.lowShelfHz == d.lowShelfHz
                && s.lowShelfDb == d.lowShelfDb && s.highShelfHz == d.highShelfHz && s.highShelfDb == d.highShelfDb;
    for (int b = 0; b < 3 && same; ++b)
        same = s.bellHz[b] == d.bellHz[b] && s.bellDb[b] == d.bellDb[b] && s.bellQ[b] == d.bellQ[b];
    return same;
}

void MasteringEq::setSettings(const MasteringEqSettings& newSettings, bool glide)
{
    if (!redesignPending && sameAsDesigned(newSettings))
    {
        if (!glide)
            finishGlide();
        return;
    }

    // A stage still fading out counts as on: it keeps its state if it comes straight back.
    for (size_t i = 0; i < stageOn.size(); ++i)
        stageWasOn[i] = glide ? stageRunning[i] : stageOn[i];
    if (!glide)
        finishGlide();
    redesignPending = false;
    settings = newSettings;
    stageOn.fill(false);

    const MasteringEqSettings& s = settings;
    const auto shaped = [this](double frequencyHz) { return std::min(frequencyHz, highestShapeFraction * sampleRate); };
    if (s.lowCutHz > lowCutOnAboveHz)
    {
        const double q = s.lowCut24 ? lowCutQ24First : lowCutQ12;
        setStage(lowCut1, { BiquadType::highPass, s.lowCutHz, q, 0.0 });
        if (s.lowCut24)
            setStage(lowCut2, { BiquadType::highPass, s.lowCutHz, lowCutQ24Second, 0.0 });
    }
    if (gainIsOn(s.lowShelfDb))
        setStage(lowShelf, { BiquadType::lowShelf, shaped(s.lowShelfHz), shelfQ, s.lowShelfDb });
    for (int b = 0; b < 3; ++b)
        if (gainIsOn(s.bellDb[b]))
            setStage(bell1 + b, { BiquadType::bell, shaped(s.bellHz[b]), s.bellQ[b], s.bellDb[b] });
    if (gainIsOn(s.highShelfDb))
        setStage(highShelf, { BiquadType::highShelf, shaped(s.highShelfHz), shelfQ, s.highShelfDb });

    if (glide)
        startGlide();
    else
        for (size_t i = 0; i < stageOn.size(); ++i)
        {
            stageRunning[i] = stageOn[i];
            share[i] = stageOn[i] ? 1.0 : 0.0;
            if (stageOn[i])
            {
                left[i].c = stageDesign[i];
                right[i].c = stageDesign[i];
                shapeNow[i] = stageShape[i];
            }
        }
}

void MasteringEq::setStage(int stage, const Shape& shape)
{
    const size_t i = static_cast<size_t>(stage);
    if (!stageWasOn[i])
    {
        left[i].reset();
        right[i].reset();
    }
    stageOn[i] = true;
    stageShape[i] = shape;
    stageDesign[i] = design(shape);
}

BiquadCoeffs MasteringEq::design(const Shape& shape) const
{
    return designBiquad(shape.type, sampleRate, shape.frequencyHz, shape.q, shape.gainDb);
}

void MasteringEq::startGlide()
{
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        if (stageOn[i] && !stageWasOn[i])
        {
            // Switching on: from silence, with the new design, faded in.
            left[i].c = stageDesign[i];
            right[i].c = stageDesign[i];
            shapeNow[i] = stageShape[i];
            share[i] = 0.0;
        }
        stageRunning[i] = stageRunning[i] || stageOn[i];
        // A stage that stays on moves from the shape it has reached towards its new one.
        shapeFrom[i] = shapeNow[i];
        shareStep[i] = ((stageOn[i] ? 1.0 : 0.0) - share[i]) / glideLength;
    }
    glideRemaining = glideLength;
    segmentRemaining = 0;
}

void MasteringEq::finishGlide() noexcept
{
    if (glideRemaining == 0)
        return;
    glideRemaining = 0;
    segmentRemaining = 0;
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        stageRunning[i] = stageOn[i];
        share[i] = stageOn[i] ? 1.0 : 0.0;
        if (stageOn[i])
        {
            left[i].c = stageDesign[i];
            right[i].c = stageDesign[i];
            shapeNow[i] = stageShape[i];
        }
    }
}

// The shape a fraction t of the way: frequency and Q move evenly on a logarithmic scale and
// the gain in decibels, so every point on the way is a sensible equaliser curve (moving the
// coefficients alone would pass through curves far louder than either end).
MasteringEq::Shape MasteringEq::Shape::between(const Shape& from, const Shape& to, double t) noexcept
{
    const auto logBetween = [t](double a, double b) { return a == b ? a : a * std::pow(b / a, t); };
    return { to.type, logBetween(from.frequencyHz, to.frequencyHz), logBetween(from.q, to.q),
             from.gainDb + (to.gainDb - from.gainDb) * t };
}

bool MasteringEq::Shape::operator==(const Shape& o) const noexcept
{
    return type == o.type && frequencyHz == o.frequencyHz && q == o.q && gainDb == o.gainDb;
}

// The next stretch of a glide: each stage that stays on is designed at the shape it reaches at
// the stretch's end, and its coefficients move there in equal steps.
void MasteringEq::startSegment() noexcept
{
    segmentRemaining = std::min(glideRemaining, segmentLength);
    const double t = 1.0 - static_cast<double>(glideRemaining - segmentRemaining) / glideLength;
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        if (!stageRunning[i] || !stageOn[i])
        {
            glideStep[i] = BiquadCoeffs { 0.0, 0.0, 0.0, 0.0, 0.0 };
            segmentDesign[i] = left[i].c;
            continue;
        }
        const bool arrives = t >= 1.0 || shapeFrom[i] == stageShape[i];
        shapeNow[i] = arrives ? stageShape[i] : Shape::between(shapeFrom[i], stageShape[i], t);
        segmentDesign[i] = arrives ? stageDesign[i] : design(shapeNow[i]);
        glideStep[i] = left[i].c.stepTowards(segmentDesign[i], segmentRemaining);
    }
}

void MasteringEq::processGliding(double& leftSample, double& rightSample) noexcept
{
    if (segmentRemaining == 0)
        startSegment();
    const bool segmentEnds = --segmentRemaining == 0;
    const bool last = --glideRemaining == 0;
    double l = leftSample;
    double r = rightSample;
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        if (!stageRunning[i])
            continue;
        if (segmentEnds)
            left[i].c = segmentDesign[i]; // land exactly on the stretch's design
        else
            left[i].c.advance(glideStep[i]);
        // Fully in or out of the path at the end.
        share[i] = last ? (stageOn[i] ? 1.0 : 0.0) : share[i] + shareStep[i];
        right[i].c = left[i].c;
        const double filteredLeft = left[i].process(l);
        const double filteredRight = right[i].process(r);
        if (share[i] == 1.0)
        {
            l = filteredLeft;
            r = filteredRight;
        }
        else
        {
            l += (filteredLeft - l) * share[i];
            r += (filteredRight - r) * share[i];
        }
        if (last)
            stageRunning[i] = stageOn[i];
    }
    leftSample = l;
    rightSample = r;
}

double MasteringEq::responseDbAt(double frequencyHz) const
{
    const ResponsePoint point = ResponsePoint::at(frequencyHz, sampleRate);
    double sum = 0.0;
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        if (!stageOn[i])
            continue;
        const double m = stageDesign[i].magnitudeAt(point);
        sum += m > 0.0 ? std::max(20.0 * std::log10(m), -150.0) : -150.0;
    }
    return sum;
}

void MasteringEq::processBlock(double* leftSamples, double* rightSamples, int n) noexcept
{
    int k = 0;
    for (; k < n && glideRemaining > 0; ++k)
        process(leftSamples[k], rightSamples[k]);
    Biquad* l[numStages];
    Biquad* r[numStages];
    int count = 0;
    for (size_t i = 0; i < stageOn.size(); ++i)
        if (stageOn[i])
        {
            l[count] = &left[i];
            r[count] = &right[i];
            ++count;
        }
    if (k < n && count > 0)
        BiquadSeries::run(l, r, count, leftSamples + k, rightSamples + k, n - k);
}
