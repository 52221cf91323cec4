/*
 * Tests the ten-band tone-matching equaliser. Its design repeatedly corrects per-band design gains
 * until the summed response of all sections, read at each band's measuring point, matches the
 * requested curve. The tests check that convergence against a plain reference, the band shapes and
 * frequency limits, bypass for tiny gains, and how filter state is handled on redesign, prepare,
 * reset and glide. The helpers build one-band requests and prepared instances, and sum section
 * magnitudes in dB.
 */
#include "engine/dsp/ToneMatchEq.h"

#include "tests/engine/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using filtertest::sameCoeffs;

const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Only the chosen band is set, so the others keep the zero of the value-initialised curve.
BandCurve single(int band, double gainDb)
{
    BandCurve g {};
    g[static_cast<size_t>(band)] = gainDb;
    return g;
}

// Gains are stored before prepare, so prepare designs them at the given rate.
ToneMatchEq prepared(double rate, const BandCurve& gains)
{
    ToneMatchEq eq;
    eq.setGains(gains);
    eq.prepare(rate);
    return eq;
}

// Summed response straight from the cookbook sections' closed form.
double responseDb(const ToneMatchEq& eq, double f)
{
    // The sections run in series, so adding their dB values gives the cascade's response. Each
    // section's dB value is floored at -150 so that a zero magnitude never sends log10 to minus
    // infinity.
    double sum = 0.0;
    for (const BiquadCoeffs& c : eq.bandCoeffs)
    {
        const double m = c.magnitudeAt(f, eq.sampleRate);
        sum += m > 0.0 ? std::max(20.0 * std::log10(m), -150.0) : -150.0;
    }
    return sum;
}

// The correction written the plain way, every design and evaluation from scratch with
// designBiquad and magnitudeAt.
std::array<BiquadCoeffs, 10> referenceDesign(double rate, const BandCurve& request)
{
    const auto design = [&](int k, double g) {
        // Band 0 is a 44 Hz low shelf and band 9 a high shelf whose frequency is the lower of 11.3
        // kHz and 0.45 × rate, e.g. 9922.5 Hz at 22.05 kHz. Bells use the table centres. Shelves
        // use Q 0.71 and bells Q 1.1.
        const double f = k == 0   ? 44.0
                         : k == 9 ? std::min(11300.0, 0.45 * rate)
                                  : toneBandCentres[static_cast<size_t>(k)];
        const BiquadType type = k == 0 ? BiquadType::lowShelf : k == 9 ? BiquadType::highShelf : BiquadType::bell;
        return designBiquad(type, rate, f, k == 0 || k == 9 ? 0.71 : 1.1, g);
    };
    // Design gains start at the request and are refined below, because each band leaks into its
    // neighbours' measuring points.
    BandCurve designDb = request;
    std::array<BiquadCoeffs, 10> coeffs;
    for (int k = 0; k < 10; ++k)
        coeffs[static_cast<size_t>(k)] = design(k, designDb[static_cast<size_t>(k)]);
    // There are at most 16 correction passes. If the error never drops under the tolerance, the
    // last design is returned anyway.
    for (int pass = 0; pass < 16; ++pass)
    {
        BandCurve error {};
        double worst = 0.0;
        for (size_t k = 0; k < 10; ++k)
        {
            double measured = 0.0;
            for (const BiquadCoeffs& c : coeffs)
            {
                // Each band is judged at its centre, capped at 0.45 × rate, so high bands are
                // still measured below Nyquist at low rates.
                const double m = c.magnitudeAt(std::min(0.45 * rate, toneBandCentres[k]), rate);
                measured += m > 0.0 ? std::max(20.0 * std::log10(m), -150.0) : -150.0;
            }
            error[k] = request[k] - measured;
            worst = std::max(worst, std::abs(error[k]));
        }
        // The 0.02 dB stop matches the tolerance the convergence test uses.
        if (worst < 0.02)
            break;
        for (size_t k = 0; k < 10; ++k)
        {
            // Each design gain moves by three quarters of its error, then is clamped to ±24 dB.
            // Example: a 6 dB request that measures 5.2 dB has an error of 0.8, so its design gain
            // rises by 0.6 dB before redesign.
            designDb[k] = std::clamp(designDb[k] + 0.75 * error[k], -24.0, 24.0);
            coeffs[k] = design(static_cast<int>(k), designDb[k]);
        }
    }
    return coeffs;
}
} // namespace

// The target band must land within 0.02 dB of its gain, and every other band's point must stay
// within 0.02 dB of flat. This shows the correction cancels leakage between bands.
TEST(ToneMatchEq, SingleBandConvergesAtItsCentre)
{
    for (double rate : sampleRates)
        for (int band : { 0, 3, 5, 9 })
            for (double gain : { 6.0, -6.0 })
            {
                const ToneMatchEq eq = prepared(rate, single(band, gain));
                for (int k = 0; k < 10; ++k)
                {
                    const double f = std::min(0.45 * rate, toneBandCentres[static_cast<size_t>(k)]);
                    const double want = k == band ? gain : 0.0;
                    EXPECT_NEAR(responseDb(eq, f), want, 0.02) << rate << " band " << band << " at " << f;
                }
            }
}

// This measures real processing of sine tones through the helper rather than the closed form, so
// the tolerance is slightly looser.
TEST(ToneMatchEq, ProcessedSineMatchesTheRequest)
{
    BandCurve g { 2.0, -1.0, 0.0, 3.0, 0.0, 0.0, -4.0, 0.0, 1.5, 5.0 };
    const ToneMatchEq eq = prepared(48000.0, g);
    for (int k : { 0, 3, 6, 9 })
        EXPECT_NEAR(filtertest::measuredSineGainDb(eq, toneBandCentres[static_cast<size_t>(k)]),
                    g[static_cast<size_t>(k)], 0.03)
            << k;
}

// Alternating ±18 dB requests make neighbours cancel each other, so the design gains are pushed
// beyond the request. Exact equality with 24 holds because std::clamp returns the bound itself,
// which proves the clamp engaged.
TEST(ToneMatchEq, DesignGainsStopAtTwentyFourDb)
{
    const BandCurve zigzag { 18.0, -18.0, 18.0, -18.0, 18.0, -18.0, 18.0, -18.0, 18.0, -18.0 };
    const ToneMatchEq eq = prepared(48000.0, zigzag);
    bool reachedLimit = false;
    for (double d : eq.designDb)
    {
        EXPECT_LE(std::abs(d), 24.0);
        reachedLimit = reachedLimit || std::abs(d) == 24.0;
    }
    EXPECT_TRUE(reachedLimit);
}

// The low rates 22050 and 32000 move the top shelf and the top measuring point, so the precomputed
// redesign must follow those cases too.
TEST(ToneMatchEq, PrecomputedRedesignGivesTheSameCoefficients)
{
    const BandCurve requests[] = {
        single(4, 6.0),
        { 2.0, -1.0, 0.0, 3.0, 0.0, 0.0, -4.0, 0.0, 1.5, 5.0 },
        { 18.0, -18.0, 18.0, -18.0, 18.0, -18.0, 18.0, -18.0, 18.0, -18.0 },
        { 12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.0, 12.0 },
    };
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const BandCurve& request : requests)
        {
            const ToneMatchEq eq = prepared(rate, request);
            const auto reference = referenceDesign(rate, request);
            for (size_t k = 0; k < 10; ++k)
                EXPECT_TRUE(sameCoeffs(eq.bandCoeffs[k], reference[k])) << rate << " band " << k;
        }
}

TEST(ToneMatchEq, HighShelfAndTopMeasuringPointAtLowRates)
{
    // At 32 kHz the shelf stays at 11.3 kHz and the top band is judged at 14.4 kHz.
    const BiquadCoeffs at32 = ToneMatchEq::designBand(9, 32000.0, 6.0);
    EXPECT_TRUE(sameCoeffs(at32, designBiquad(BiquadType::highShelf, 32000.0, 11300.0, 0.71, 6.0)));
    // 0.45 × 32000 = 14400 Hz is above 11300, so only the measuring point moves.
    EXPECT_NEAR(responseDb(prepared(32000.0, single(9, 6.0)), 14400.0), 6.0, 0.02);

    // At 22.05 kHz shelf and measuring point both sit at 9922.5 Hz.
    const BiquadCoeffs at22 = ToneMatchEq::designBand(9, 22050.0, 6.0);
    EXPECT_TRUE(sameCoeffs(at22, designBiquad(BiquadType::highShelf, 22050.0, 9922.5, 0.71, 6.0)));
    EXPECT_NEAR(responseDb(prepared(22050.0, single(9, 6.0)), 9922.5), 6.0, 0.02);
}

TEST(ToneMatchEq, BandsUseTheirShapes)
{
    EXPECT_TRUE(sameCoeffs(ToneMatchEq::designBand(0, 48000.0, 3.0),
                           designBiquad(BiquadType::lowShelf, 48000.0, 44.0, 0.71, 3.0)));
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(
            sameCoeffs(ToneMatchEq::designBand(k, 48000.0, -2.0),
                       designBiquad(BiquadType::bell, 48000.0, toneBandCentres[static_cast<size_t>(k)], 1.1, -2.0)));
    // The 8 kHz bell at a low rate is limited to just below half the rate.
    EXPECT_TRUE(sameCoeffs(ToneMatchEq::designBand(8, 8000.0, 1.0),
                           designBiquad(BiquadType::bell, 8000.0, 0.4999 * 8000.0, 1.1, 1.0)));
}

// Requests within ±0.01 dB leave the stage inactive, and processing must then return each input
// bit for bit. A single band at 0.011 dB already activates it.
TEST(ToneMatchEq, SmallGainsBypassBitExact)
{
    for (double g : { 0.0, 0.01, -0.01 })
    {
        ToneMatchEq eq = prepared(48000.0, BandCurve { g, g, g, g, g, g, g, g, g, g });
        EXPECT_FALSE(eq.active);
        for (int n = 0; n < 1000; ++n)
        {
            const double x = std::sin(0.1 * n) * 0.9, y = -0.3 + 1e-5 * n;
            double l = x, r = y;
            eq.process(l, r);
            ASSERT_EQ(l, x);
            ASSERT_EQ(r, y);
        }
    }
    ToneMatchEq on = prepared(48000.0, single(2, 0.011));
    EXPECT_TRUE(on.active);
}

// A gain change without glide replaces the coefficients of both channels' sections but keeps their
// z1/z2 state.
TEST(ToneMatchEq, RedesignKeepsRunningState)
{
    ToneMatchEq eq = prepared(48000.0, single(5, 4.0));
    for (int n = 0; n < 100; ++n)
    {
        double l = std::sin(0.05 * n), r = std::cos(0.05 * n);
        eq.process(l, r);
    }
    const auto before = eq.left;
    eq.setGains(single(5, -3.0));
    for (size_t k = 0; k < 10; ++k)
    {
        EXPECT_EQ(eq.left[k].z1, before[k].z1);
        EXPECT_EQ(eq.left[k].z2, before[k].z2);
        EXPECT_TRUE(sameCoeffs(eq.left[k].c, eq.bandCoeffs[k]));
        EXPECT_TRUE(sameCoeffs(eq.right[k].c, eq.bandCoeffs[k]));
    }
}

// A DC input leaves state in the sections. After an inactive spell, the output must equal a fresh
// instance sample for sample, so that state has to be cleared on reactivation.
TEST(ToneMatchEq, BecomingActiveAgainStartsFromSilence)
{
    ToneMatchEq eq = prepared(48000.0, single(1, 6.0));
    for (int n = 0; n < 100; ++n)
    {
        double l = 1.0, r = -1.0; // charges the low bands
        eq.process(l, r);
    }
    eq.setGains(BandCurve {});
    EXPECT_FALSE(eq.active);
    eq.setGains(single(1, 6.0));
    ASSERT_TRUE(eq.active);

    ToneMatchEq fresh = prepared(48000.0, single(1, 6.0));
    for (int n = 0; n < 200; ++n)
    {
        const double x = std::sin(0.02 * n);
        double l1 = x, r1 = x, l2 = x, r2 = x;
        eq.process(l1, r1);
        fresh.process(l2, r2);
        ASSERT_EQ(l1, l2) << n;
        ASSERT_EQ(r1, r2) << n;
    }
}

// prepare redesigns the stored gains for the new rate and zeroes every section's state.
TEST(ToneMatchEq, PrepareRedesignsForTheNewRateAndClears)
{
    ToneMatchEq eq = prepared(48000.0, single(7, 5.0));
    double l = 1.0, r = 1.0;
    eq.process(l, r);
    eq.prepare(96000.0);
    const ToneMatchEq fresh = prepared(96000.0, single(7, 5.0));
    for (size_t k = 0; k < 10; ++k)
    {
        EXPECT_TRUE(sameCoeffs(eq.bandCoeffs[k], fresh.bandCoeffs[k]));
        EXPECT_EQ(eq.left[k].z1, 0.0);
        EXPECT_EQ(eq.right[k].z2, 0.0);
    }
    EXPECT_NEAR(responseDb(eq, 4000.0), 5.0, 0.02);
}

TEST(ToneMatchEq, ResetClearsEverySection)
{
    ToneMatchEq eq = prepared(48000.0, single(3, 3.0));
    double l = 1.0, r = 1.0;
    eq.process(l, r);
    eq.reset();
    for (size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(eq.left[k].z1 == 0.0 && eq.left[k].z2 == 0.0 && eq.right[k].z1 == 0.0 && eq.right[k].z2 == 0.0);
}

// Exact equality requires responseDbAt to use the same -150 floor and the same summing order as
// the test's helper.
TEST(ToneMatchEq, CurveHelperAgreesWithTheSections)
{
    const ToneMatchEq eq = prepared(44100.0, BandCurve { 2.0, -1.0, 0.0, 3.0, 0.0, 0.0, -4.0, 0.0, 1.5, 5.0 });
    for (double f : { 20.0, 100.0, 700.0, 3000.0, 12000.0, 20000.0 })
        EXPECT_EQ(eq.responseDbAt(f), responseDb(eq, f));
}

// The plain double[10] overload must design exactly what the BandCurve form designs.
TEST(ToneMatchEq, AcceptsThePlainArrayOfTheChainSettings)
{
    const double gains[10] { 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0 };
    ToneMatchEq a, b;
    a.setGains(gains);
    b.setGains(single(5, 2.0));
    for (size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(sameCoeffs(a.bandCoeffs[k], b.bandCoeffs[k]));
}

TEST(ToneMatchEq, SameRequestTwiceDesignsOnce)
{
    // 42 is only a marker that no design would produce.
    ToneMatchEq eq = prepared(48000.0, single(6, 3.0));
    // A marker in the stored design survives only if the repeated request designs nothing.
    eq.bandCoeffs[6].b0 = 42.0;
    eq.setGains(single(6, 3.0));
    EXPECT_EQ(eq.bandCoeffs[6].b0, 42.0);
    eq.setGains(single(6, 3.5));
    EXPECT_NE(eq.bandCoeffs[6].b0, 42.0);
}

// Automation glides: the stage fades into the path and out of it again over a few
// milliseconds, and once the fade out is over the signal passes bit-exact.
TEST(ToneMatchEq, GlidesInAndOutOfThePath)
{
    // The glide length comes from LinearRamp at this rate, so the loops below cover exactly one
    // fade.
    const double fs = 48000.0;
    const int glide = LinearRamp::glideSamples(fs);
    ToneMatchEq eq = prepared(fs, BandCurve {});
    const auto input = [](int n) { return 0.5 * std::sin(0.05 * n); };

    // With a glide, active turns on at once while isRunning reports the fade still in progress.
    eq.setGains(single(4, -12.0), true);
    EXPECT_TRUE(eq.active);
    EXPECT_TRUE(eq.isRunning());
    double firstChange = 1.0;
    for (int n = 0; n < glide; ++n)
    {
        double l = input(n), r = input(n);
        eq.process(l, r);
        if (n == 0)
            firstChange = std::fabs(l - input(n));
    }
    // The input amplitude is 0.5, so a change under 0.01 on the first sample shows that the output
    // starts almost dry.
    EXPECT_LT(firstChange, 0.01); // the first sample is still nearly dry
    for (size_t k = 0; k < eq.left.size(); ++k)
        EXPECT_TRUE(sameCoeffs(eq.left[k].c, eq.bandCoeffs[k])) << k;

    // active turns false at once, but the stage keeps processing until the fade out ends.
    eq.setGains(BandCurve {}, true); // back to flat: out of the path with a fade
    EXPECT_FALSE(eq.active);
    EXPECT_TRUE(eq.isRunning());
    for (int n = 0; n < glide; ++n)
    {
        double l = input(n), r = input(n);
        eq.process(l, r);
    }
    // Once the fade has finished, the stage leaves the path and both channels pass unchanged.
    EXPECT_FALSE(eq.isRunning());
    for (int n = 0; n < 100; ++n)
    {
        double l = input(n), r = -input(n);
        eq.process(l, r);
        ASSERT_EQ(l, input(n));
        ASSERT_EQ(r, -input(n));
    }
}

// A glide reaches exactly the design a direct change makes, and a request without glide ends
// a glide under way at once.
TEST(ToneMatchEq, GlideEndsOnTheDesign)
{
    const double fs = 44100.0;
    ToneMatchEq gliding = prepared(fs, single(2, 6.0));
    // After half the glide, the running coefficients lie between the old and new designs.
    gliding.setGains(single(2, -3.0), true);
    for (int n = 0; n < LinearRamp::glideSamples(fs) / 2; ++n)
    {
        double l = 0.1, r = 0.2;
        gliding.process(l, r);
    }
    EXPECT_FALSE(sameCoeffs(gliding.left[2].c, gliding.bandCoeffs[2]));
    // This repeats the same gains without a glide. Although an identical request normally designs
    // nothing, it must still snap both channels to the final design.
    gliding.setGains(single(2, -3.0));
    const ToneMatchEq direct = prepared(fs, single(2, -3.0));
    for (size_t k = 0; k < direct.left.size(); ++k)
    {
        EXPECT_TRUE(sameCoeffs(gliding.left[k].c, direct.bandCoeffs[k])) << k;
        EXPECT_TRUE(sameCoeffs(gliding.right[k].c, direct.bandCoeffs[k])) << k;
    }
}
