#include "engine/dsp/MasteringEq.h"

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

bool gainIsOn(double db) { return std::abs(db) > activeGainDb; }
} // namespace

void MasteringEq::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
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

void MasteringEq::setSettings(const MasteringEqSettings& newSettings)
{
    if (!redesignPending && sameAsDesigned(newSettings))
        return;

    stageWasOn = stageOn;
    redesignPending = false;
    settings = newSettings;
    stageOn.fill(false);

    const MasteringEqSettings& s = settings;
    if (s.lowCutHz > lowCutOnAboveHz)
    {
        const double q = s.lowCut24 ? lowCutQ24First : lowCutQ12;
        setStage(lowCut1, designBiquad(BiquadType::highPass, sampleRate, s.lowCutHz, q, 0.0));
        if (s.lowCut24)
            setStage(lowCut2, designBiquad(BiquadType::highPass, sampleRate, s.lowCutHz, lowCutQ24Second, 0.0));
    }
    if (gainIsOn(s.lowShelfDb))
        setStage(lowShelf, designBiquad(BiquadType::lowShelf, sampleRate, s.lowShelfHz, shelfQ, s.lowShelfDb));
    for (int b = 0; b < 3; ++b)
        if (gainIsOn(s.bellDb[b]))
            setStage(bell1 + b, designBiquad(BiquadType::bell, sampleRate, s.bellHz[b], s.bellQ[b], s.bellDb[b]));
    if (gainIsOn(s.highShelfDb))
        setStage(highShelf, designBiquad(BiquadType::highShelf, sampleRate, s.highShelfHz, shelfQ, s.highShelfDb));
}

void MasteringEq::setStage(int stage, const BiquadCoeffs& coeffs)
{
    const size_t i = static_cast<size_t>(stage);
    if (!stageWasOn[i])
    {
        left[i].reset();
        right[i].reset();
    }
    stageOn[i] = true;
    left[i].c = coeffs;
    right[i].c = coeffs;
}

double MasteringEq::responseDbAt(double frequencyHz) const
{
    const ResponsePoint point = ResponsePoint::at(frequencyHz, sampleRate);
    double sum = 0.0;
    for (size_t i = 0; i < stageOn.size(); ++i)
    {
        if (!stageOn[i])
            continue;
        const double m = left[i].c.magnitudeAt(point);
        sum += m > 0.0 ? std::max(20.0 * std::log10(m), -150.0) : -150.0;
    }
    return sum;
}
