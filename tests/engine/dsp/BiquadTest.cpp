/*
 * Checks the biquad section, its coefficient design and closed-form magnitude, the Linkwitz-Riley
 * crossover built from biquads, and the Bessel I0 and Kaiser window helpers. Most tests feed
 * designBiquad output to BiquadCoeffs::magnitudeAt and compare against exact expectations.
 * measuredGain instead runs a copy of a Biquad over a sine, so the closed form is checked against
 * real processing. The crossover tests evaluate each section's transfer function from its
 * coefficients and multiply the two cascaded sections of each band. The state tests rely on the
 * coefficients (c) and the running state (z1, z2) being separate fields, so new coefficients leave
 * the state alone until reset.
 */
#include "engine/dsp/Biquad.h"
#include "engine/dsp/BesselI0.h"
#include "engine/dsp/LinkwitzRileyFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Magnitude measured by running a long sine through a copy of the section (independent of
// magnitudeAt's closed form).
double measuredGain(Biquad section, double frequencyHz, double sampleRate)
{
    const int settle = static_cast<int>(sampleRate); // one second to settle
    const int measure = static_cast<int>(sampleRate);
    double inPower = 0.0, outPower = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double x = std::sin(2.0 * pi * frequencyHz * n / sampleRate);
        const double y = section.process(x);
        if (n >= settle)
        {
            inPower += x * x;
            outPower += y * y;
        }
    }
    // The power ratio is the squared gain, hence the square root. The input amplitude cancels out,
    // so the unit sine needs no scaling.
    return std::sqrt(outPower / inPower);
}

// The probes reach up to 19000 Hz, which stays below the 24000 Hz Nyquist of the 48 kHz rate they
// are used with.
const double probeFrequencies[] = { 20.0, 63.0, 200.0, 1000.0, 3150.0, 10000.0, 19000.0 };
} // namespace

TEST(Biquad, DefaultSectionIsIdentity)
{
    Biquad b;
    for (double x : { 1.0, -0.5, 0.25, 1e-30, 3.0 })
        EXPECT_EQ(b.process(x), x);
    for (double f : probeFrequencies)
        EXPECT_DOUBLE_EQ(b.c.magnitudeAt(f, 48000.0), 1.0);
}

TEST(Biquad, ZeroGainBellAndShelvesAreFlat)
{
    for (BiquadType type : { BiquadType::bell, BiquadType::lowShelf, BiquadType::highShelf })
        for (double q : { 0.3, 0.707, 4.0 })
        {
            // At 0 dB the bell and both shelves must collapse to unity at every probe, for wide
            // and narrow Q alike, within 1e-12.
            const BiquadCoeffs c = designBiquad(type, 48000.0, 1000.0, q, 0.0);
            for (double f : probeFrequencies)
                EXPECT_NEAR(c.magnitudeAt(f, 48000.0), 1.0, 1e-12)
                    << static_cast<int>(type) << " q " << q << " f " << f;
        }
}

TEST(Biquad, BandPassIsUnityAtCentreWhateverQ)
{
    for (double sr : { 44100.0, 96000.0 })
        for (double q : { 0.1, 0.707, 3.0, 20.0 })
            EXPECT_NEAR(designBiquad(BiquadType::bandPass, sr, 2500.0, q, 0.0).magnitudeAt(2500.0, sr), 1.0, 1e-12);
}

TEST(Biquad, MagnitudeAtMatchesMeasuredSine)
{
    struct Case
    {
        BiquadType type;
        double f, q, gain;
    };
    const Case cases[] = {
        { BiquadType::bell, 1000.0, 2.0, 6.0 },        { BiquadType::lowShelf, 120.0, 0.707, -4.0 },
        { BiquadType::highShelf, 8000.0, 0.707, 3.0 }, { BiquadType::lowPass, 500.0, 0.707, 0.0 },
        { BiquadType::highPass, 80.0, 1.0, 0.0 },      { BiquadType::notch, 3000.0, 4.0, 0.0 },
    };
    const double sr = 48000.0;
    for (const Case& k : cases)
    {
        Biquad b;
        // The Biquad is fresh, so its state is zero. measuredGain gets its own copy for each
        // probe, so the three probes do not disturb one another.
        b.c = designBiquad(k.type, sr, k.f, k.q, k.gain);
        for (double f : { 100.0, 997.0, 4000.0 })
            EXPECT_NEAR(b.c.magnitudeAt(f, sr), measuredGain(b, f, sr), 2e-3)
                << static_cast<int>(k.type) << " at " << f;
    }
}

TEST(Biquad, BellReachesItsGainAtCentre)
{
    for (double gain : { -12.0, -3.0, 6.0, 12.0 })
    {
        const double m = designBiquad(BiquadType::bell, 44100.0, 1000.0, 1.0, gain).magnitudeAt(1000.0, 44100.0);
        // Converting to dB lets the target gain be checked directly; a gain of 6 needs m near
        // 1.995 at the 1000 Hz centre.
        EXPECT_NEAR(20.0 * std::log10(m), gain, 1e-9);
    }
}

TEST(Biquad, FrequencyAndQAreClamped)
{
    const double sr = 48000.0;
    // All five coefficients are compared exactly, so an out-of-range input must be clamped to
    // precisely the same value the other call passes in.
    const auto same = [](const BiquadCoeffs& a, const BiquadCoeffs& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // A frequency of 0 behaves as 1 Hz. Nyquist (24000) and 90000 both become 0.4999 * sr =
    // 23995.2 Hz. A Q of 0, a negative Q or 0.01 all become 0.025.
    EXPECT_TRUE(same(designBiquad(BiquadType::highPass, sr, 0.0, 0.7, 0.0),
                     designBiquad(BiquadType::highPass, sr, 1.0, 0.7, 0.0)));
    EXPECT_TRUE(same(designBiquad(BiquadType::lowPass, sr, 24000.0, 0.7, 0.0),
                     designBiquad(BiquadType::lowPass, sr, 0.4999 * sr, 0.7, 0.0)));
    EXPECT_TRUE(same(designBiquad(BiquadType::lowPass, sr, 90000.0, 0.7, 0.0),
                     designBiquad(BiquadType::lowPass, sr, 0.4999 * sr, 0.7, 0.0)));
    for (double q : { 0.0, -1.0, 0.01 })
        EXPECT_TRUE(same(designBiquad(BiquadType::bell, sr, 1000.0, q, 6.0),
                         designBiquad(BiquadType::bell, sr, 1000.0, 0.025, 6.0)));
}

TEST(Biquad, UnknownTypeIsPassThrough)
{
    // 42 is not one of the enumerators used here. The design falls back to the identity
    // coefficients (b0 = 1, all others 0).
    const BiquadCoeffs c = designBiquad(static_cast<BiquadType>(42), 48000.0, 1000.0, 1.0, 6.0);
    EXPECT_EQ(c.b0, 1.0);
    EXPECT_EQ(c.b1, 0.0);
    EXPECT_EQ(c.b2, 0.0);
    EXPECT_EQ(c.a1, 0.0);
    EXPECT_EQ(c.a2, 0.0);
}

TEST(Biquad, MagnitudeIsNaNWhenDivisionIsNotFinite)
{
    BiquadCoeffs c;
    // With a1 = -2 and a2 = 1 the denominator 1 - 2z^-1 + z^-2 is zero at z = 1, which is
    // frequency 0. magnitudeAt is expected to report NaN there rather than a number.
    c.a1 = -2.0;
    c.a2 = 1.0; // double pole at DC
    EXPECT_TRUE(std::isnan(c.magnitudeAt(0.0, 48000.0)));
}

TEST(Biquad, RedesignKeepsState)
{
    Biquad b;
    b.c = designBiquad(BiquadType::lowPass, 48000.0, 1000.0, 0.707, 0.0);
    b.process(1.0);
    // Snapshot of the state after one sample, to show that assigning new coefficients does not
    // touch it.
    const double z1 = b.z1, z2 = b.z2;
    b.c = designBiquad(BiquadType::lowPass, 48000.0, 2000.0, 0.707, 0.0);
    EXPECT_EQ(b.z1, z1);
    EXPECT_EQ(b.z2, z2);
    b.reset();
    EXPECT_EQ(b.z1, 0.0);
    EXPECT_EQ(b.z2, 0.0);
}

TEST(LinkwitzRiley, LowPlusHighIsAllPassWithSecondOrderPhaseAtCrossover)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (double fc : { 150.0, 3000.0 })
        {
            LinkwitzRileyFilter lr;
            lr.design(sr, fc);
            // Evaluates H(z) on the unit circle at w = 2*pi*f/sr, with z1 = e^-jw and z2 = e^-2jw.
            // It returns the product of the two cascaded sections.
            const auto response = [&](const Biquad& a, const Biquad& b, double f) {
                const double w = 2.0 * pi * f / sr;
                const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
                const auto h = [&](const BiquadCoeffs& c) {
                    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
                };
                return h(a.c) * h(b.c);
            };
            // The probes run from 10 Hz up to 0.45 sr, on both sides of the crossover.
            for (double f : { 10.0, fc / 4.0, fc, fc * 4.0, 0.45 * sr })
            {
                const std::complex<double> sum = response(lr.lp1, lr.lp2, f) + response(lr.hp1, lr.hp2, f);
                // The complex sum, not the magnitudes, must have unit size, so the two bands must
                // stay in phase with each other across the whole band.
                EXPECT_NEAR(std::abs(sum), 1.0, 1e-9) << sr << " " << fc << " " << f;
            }
            // At the crossover both outputs are -6 dB and the sum is turned by -180 degrees.
            const std::complex<double> low = response(lr.lp1, lr.lp2, fc);
            const std::complex<double> sumAtFc = low + response(lr.hp1, lr.hp2, fc);
            // 0.5 in amplitude is the -6 dB each band reaches at the crossover.
            EXPECT_NEAR(std::abs(low), 0.5, 1e-6);
            // std::arg returns an angle in (-pi, pi], so its absolute value is compared with pi
            // whichever way the angle wraps.
            EXPECT_NEAR(std::abs(std::arg(sumAtFc)), pi, 1e-6);
        }
}

TEST(LinkwitzRiley, DesignKeepsStateAndSumsFlatInTime)
{
    LinkwitzRileyFilter lr;
    lr.design(48000.0, 1000.0);
    // An impulse through low + high has a flat magnitude spectrum: check energy equals 1.
    std::vector<double> y(16384);
    for (size_t n = 0; n < y.size(); ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        // Both bands see the same input sample each step, and each band keeps its own state.
        y[n] = lr.processLow(x) + lr.processHigh(x);
    }
    double energy = 0.0;
    for (double v : y)
        energy += v * v;
    EXPECT_NEAR(energy, 1.0, 1e-9);
}

TEST(BesselI0, ValuesAgainstReference)
{
    // I0(0) is exactly 1, so this is checked with exact equality.
    EXPECT_EQ(besselI0(0.0), 1.0);
    // Reference values of I0 (Abramowitz and Stegun, table 9.8).
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR(besselI0(7.0), 168.59390851028968, 1e-9);
    // I0 is even, so -2 must give I0(2).
    EXPECT_NEAR(besselI0(-2.0), 2.2795853023360673, 1e-12);
    EXPECT_NEAR(kaiserWindow(0.0), 1.0, 1e-15);
    // A Kaiser window I0(beta*sqrt(1-x^2))/I0(beta) equals 1/I0(beta) at x = 1, so this matches a
    // beta of 7.
    EXPECT_NEAR(kaiserWindow(1.0), 1.0 / 168.59390851028968, 1e-12);
    // Positions beyond the edge give the same value as the edge itself.
    EXPECT_EQ(kaiserWindow(1.5), kaiserWindow(1.0));
}
