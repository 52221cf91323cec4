#include "TruePeakDetector.h"

#include "BesselI0.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

TruePeakDetector::TruePeakDetector()
{
    for (int phase = 1; phase <= phaseCount; ++phase)
    {
        auto& taps = phaseTaps[static_cast<size_t>(phase - 1)];
        double sum = 0.0;
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            const double d = j - 11 - phase / 8.0;
            const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
            const double tap = sinc * kaiserWindow(d / 12.0);
            taps[static_cast<size_t>(j)] = tap;
            sum += tap;
        }
        // Unity gain at DC for every phase, so a constant reads as itself.
        for (double& tap : taps)
            tap /= sum;
    }
}

void TruePeakDetector::reset() noexcept
{
    history.fill(0.0);
    historyIndex = 0;
}

double TruePeakDetector::process(double x) noexcept
{
    historyIndex = (historyIndex + 1) % historySize;
    history[static_cast<size_t>(historyIndex)] = x;

    const auto back = [this](int samplesBack) {
        return history[static_cast<size_t>((historyIndex - samplesBack + historySize) % historySize)];
    };

    double result = std::abs(back(reportDelay));
    for (const auto& taps : phaseTaps)
    {
        double v = 0.0;
        for (int j = 0; j < tapsPerPhase; ++j)
            v += taps[static_cast<size_t>(j)] * back(tapsPerPhase - 1 - j);
        result = std::max(result, std::abs(v));
    }
    return result;
}
