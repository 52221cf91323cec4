// The minimum-requirement signals of EBU Tech 3341 (loudness and true peak) and Tech 3342
// (loudness range), synthesised here from their published descriptions, with the tolerances
// those documents set.

#include "engine/measure/LoudnessMeter.h"
#include "tests/common/StereoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr double silent = -std::numeric_limits<double>::infinity();

struct Segment
{
    double seconds;
    double dbfs; // peak level of the sine in each channel; silent for digital silence
};

// A 1 kHz sine in both channels, continuous in phase across level changes.
Stereo toneSegments(const std::vector<Segment>& segments)
{
    Stereo s;
    double t = 0.0;
    std::size_t n = 0;
    for (const Segment& seg : segments)
    {
        const double amplitude = std::isinf(seg.dbfs) ? 0.0 : std::pow(10.0, seg.dbfs / 20.0);
        t += seg.seconds;
        const auto end = static_cast<std::size_t>(std::llround(t * fs));
        for (; n < end; ++n)
            s.left.push_back(amplitude * std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / fs));
    }
    s.right = s.left;
    return s;
}

std::vector<Segment> repeated(std::vector<Segment> period, int times)
{
    std::vector<Segment> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), period.begin(), period.end());
    return all;
}

// A sine of the given frequency, amplitude and phase for 3 s (true-peak cases). It fades in
// and out over 20 ms: a sine switched on abruptly is a step, and the waveform a converter
// rebuilds from a step really does overshoot, which is not what these cases measure.
Stereo sineAt(double frequency, double amplitude, double phaseDegrees)
{
    Stereo s;
    const auto count = static_cast<std::size_t>(3 * fs);
    const auto fade = static_cast<std::size_t>(0.02 * fs);
    for (std::size_t n = 0; n < count; ++n)
    {
        const std::size_t edge = std::min(n, count - 1 - n);
        const double gain =
            edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(pi * static_cast<double>(edge) / static_cast<double>(fade));
        s.left.push_back(gain * amplitude
                         * std::sin(2.0 * pi * frequency * static_cast<double>(n) / fs + phaseDegrees * pi / 180.0));
    }
    s.right = s.left;
    return s;
}

// A narrow-band burst whose continuous waveform peaks at exactly 1.0 (0 dBTP) a fraction of
// a sample after a sample instant: an 11 kHz tone under a smooth Gaussian envelope, both
// peaking at the same instant. Its samples miss the peak by up to 2.4 dB.
Stereo interSamplePeak(double offsetSamples)
{
    Stereo s;
    const auto count = static_cast<std::size_t>(1 * fs);
    const double peakAt = 0.5 * fs + offsetSamples; // in samples
    const double sigma = 0.001 * fs;                // 1 ms envelope
    for (std::size_t n = 0; n < count; ++n)
    {
        const double d = static_cast<double>(n) - peakAt;
        s.left.push_back(std::cos(2.0 * pi * 11000.0 * d / fs) * std::exp(-d * d / (2.0 * sigma * sigma)));
    }
    s.right = s.left;
    return s;
}

enum class Reading
{
    momentaryShortTermIntegrated, // every M after 0.4 s, every S after 3 s, and I
    integrated,
    momentaryAfter, // every M from `after` seconds on
    shortTermAfter, // every S from `after` seconds on
    maxShortTerm,
    loudnessRange,
    truePeak
};

struct ConformanceCase
{
    std::string name;
    std::function<Stereo()> signal;
    Reading reading;
    double expected;
    double below; // tolerance under the expected value
    double above; // tolerance over it
    double after = 0.0;
};

void PrintTo(const ConformanceCase& c, std::ostream* os) { *os << c.name; }

struct Trace
{
    std::vector<double> times, momentary, shortTerm;
};

Trace measure(LoudnessMeter& meter, const Stereo& s)
{
    Trace trace;
    std::int64_t blocks = 0;
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        meter.push(s.left[i], s.right[i], true);
        if (meter.getBlockCount() != blocks)
        {
            blocks = meter.getBlockCount();
            trace.times.push_back(static_cast<double>(meter.samplesPushed) / fs);
            trace.momentary.push_back(meter.momentaryLufs);
            trace.shortTerm.push_back(meter.shortTermLufs);
        }
    }
    return trace;
}

// Checks every reading taken at or after `from` seconds.
void expectReadingsFrom(const std::vector<double>& values, const Trace& trace, double from, const ConformanceCase& c,
                        const char* what)
{
    int checked = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (trace.times[i] + 1e-9 < from)
            continue;
        ++checked;
        EXPECT_GE(values[i], c.expected - c.below) << what << " at " << trace.times[i] << " s";
        EXPECT_LE(values[i], c.expected + c.above) << what << " at " << trace.times[i] << " s";
    }
    EXPECT_GT(checked, 0) << what;
}

std::vector<ConformanceCase> conformanceCases()
{
    const double lu = 0.1;
    std::vector<ConformanceCase> cases {
        { "Tech3341_1_Sine_minus23",
          [] {
              return toneSegments({ { 20, -23 } });
          },
          Reading::momentaryShortTermIntegrated, -23, lu, lu },
        { "Tech3341_2_Sine_minus33",
          [] {
              return toneSegments({ { 20, -33 } });
          },
          Reading::momentaryShortTermIntegrated, -33, lu, lu },
        { "Tech3341_3_RelativeGate",
          [] {
              return toneSegments({ { 10, -36 }, { 60, -23 }, { 10, -36 } });
          },
          Reading::integrated, -23, lu, lu },
        { "Tech3341_4_BothGates",
          [] {
              return toneSegments({ { 10, -72 }, { 10, -36 }, { 60, -23 }, { 10, -36 }, { 10, -72 } });
          },
          Reading::integrated, -23, lu, lu },
        { "Tech3341_5_LouderMiddle",
          [] {
              return toneSegments({ { 20, -26 }, { 20.1, -20 }, { 20, -26 } });
          },
          Reading::integrated, -23, lu, lu },
        { "Tech3341_9_ShortTermSteadyOverAlternation",
          [] {
              return toneSegments(repeated({ { 1.34, -20 }, { 1.66, -30 } }, 5));
          },
          Reading::shortTermAfter, -23, lu, lu, 3.0 },
        { "Tech3341_12_MomentarySteadyOverAlternation",
          [] {
              return toneSegments(repeated({ { 0.18, -20 }, { 0.22, -30 } }, 50));
          },
          Reading::momentaryAfter, -23, lu, lu, 1.0 },
        { "Tech3342_1_StepDown10",
          [] {
              return toneSegments({ { 20, -20 }, { 20, -30 } });
          },
          Reading::loudnessRange, 10, 1, 1 },
        { "Tech3342_2_StepUp5",
          [] {
              return toneSegments({ { 20, -20 }, { 20, -15 } });
          },
          Reading::loudnessRange, 5, 1, 1 },
        { "Tech3342_3_StepUp20",
          [] {
              return toneSegments({ { 20, -40 }, { 20, -20 } });
          },
          Reading::loudnessRange, 20, 1, 1 },
        { "Tech3342_4_RiseAndFall",
          [] {
              return toneSegments({ { 20, -50 }, { 20, -35 }, { 20, -20 }, { 20, -35 }, { 20, -50 } });
          },
          Reading::loudnessRange, 15, 1, 1 },
        { "Tech3341_15_QuarterRate", [] { return sineAt(fs / 4, 0.5, 0); }, Reading::truePeak, -6.0, 0.4, 0.2 },
        { "Tech3341_16_QuarterRate45", [] { return sineAt(fs / 4, 0.5, 45); }, Reading::truePeak, -6.0, 0.4, 0.2 },
        { "Tech3341_17_SixthRate60", [] { return sineAt(fs / 6, 0.5, 60); }, Reading::truePeak, -6.0, 0.4, 0.2 },
        { "Tech3341_18_EighthRate67", [] { return sineAt(fs / 8, 0.5, 67.5); }, Reading::truePeak, -6.0, 0.4, 0.2 },
        { "Tech3341_19_QuarterRateOver", [] { return sineAt(fs / 4, 1.41, 45); }, Reading::truePeak, 3.0, 0.4, 0.2 },
        { "Tech3341_20_InterSampleOffset0", [] { return interSamplePeak(0.0); }, Reading::truePeak, 0.0, 0.4, 0.2 },
        { "Tech3341_21_InterSampleOffset1", [] { return interSamplePeak(0.25); }, Reading::truePeak, 0.0, 0.4, 0.2 },
        { "Tech3341_22_InterSampleOffset2", [] { return interSamplePeak(0.5); }, Reading::truePeak, 0.0, 0.4, 0.2 },
        { "Tech3341_23_InterSampleOffset3", [] { return interSamplePeak(0.75); }, Reading::truePeak, 0.0, 0.4, 0.2 },
    };

    // Case 10: a 3 s burst at -23 dBFS must reach -23 on the short-term maximum wherever it
    // starts. Twenty starts sweep the whole 100 ms block grid.
    for (int k = 0; k < 20; ++k)
    {
        const double lead = 1.0 + k * 0.005;
        cases.push_back({ "Tech3341_10_Burst" + std::to_string(k + 1),
                          [lead] {
                              return toneSegments({ { lead, silent }, { 3.0, -23 }, { 3.5, silent } });
                          },
                          Reading::maxShortTerm, -23, lu, lu });
    }
    return cases;
}
} // namespace

class LoudnessConformance : public ::testing::TestWithParam<ConformanceCase>
{
};

TEST_P(LoudnessConformance, MeetsTheStandardsTolerance)
{
    const ConformanceCase& c = GetParam();
    LoudnessMeter meter;
    ASSERT_TRUE(meter.prepare(fs));
    meter.measurePeaks = c.reading == Reading::truePeak;

    const Trace trace = measure(meter, c.signal());

    auto expectWithin = [&c](double value, const char* what) {
        EXPECT_GE(value, c.expected - c.below) << what;
        EXPECT_LE(value, c.expected + c.above) << what;
    };

    switch (c.reading)
    {
        case Reading::momentaryShortTermIntegrated:
            expectReadingsFrom(trace.momentary, trace, 0.4, c, "momentary");
            expectReadingsFrom(trace.shortTerm, trace, 3.0, c, "short-term");
            expectWithin(meter.getIntegratedLoudness(), "integrated");
            break;
        case Reading::integrated:
            expectWithin(meter.getIntegratedLoudness(), "integrated");
            break;
        case Reading::momentaryAfter:
            expectReadingsFrom(trace.momentary, trace, c.after, c, "momentary");
            break;
        case Reading::shortTermAfter:
            expectReadingsFrom(trace.shortTerm, trace, c.after, c, "short-term");
            break;
        case Reading::maxShortTerm:
            expectWithin(meter.maxShortTermLufs, "short-term maximum");
            break;
        case Reading::loudnessRange:
            expectWithin(meter.getLoudnessRange(), "loudness range");
            break;
        case Reading::truePeak:
            expectWithin(20.0 * std::log10(meter.truePeakMax), "true peak");
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Ebu, LoudnessConformance, ::testing::ValuesIn(conformanceCases()),
                         [](const ::testing::TestParamInfo<ConformanceCase>& testCase) { return testCase.param.name; });
