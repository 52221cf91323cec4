/*
 * Counts levels into fixed 0.25 dB bins and reads percentiles back from the running counts.
 */
#include "engine/measure/LevelHistogram.h"

#include <cmath>

void LevelHistogram::add(double levelDb) noexcept
{
    // trunc rounds toward zero, so -120.1 dB gives -0.4 and still lands in bin 0, and 0 dB gives
    // bin 480.
    const double position = std::trunc((levelDb - lowestDb) / binWidthDb);
    int bin = 0;
    if (position >= binCount - 1)
        bin = binCount - 1;
    else if (position > 0.0) // also keeps a NaN level in the first bin
        bin = static_cast<int>(position);
    ++bins[static_cast<size_t>(bin)];
    ++count;
}

double LevelHistogram::percentile(double p) const noexcept
{
    if (count == 0)
        return -40.0;
    // For p = 95 of 10 entries the target is 10 (ceil of 9.5); a p above 100 passes every bin and
    // yields +12.
    const double target = std::ceil(static_cast<double>(count) * p / 100.0);
    std::int64_t runningSum = 0;
    for (int i = 0; i < binCount; ++i)
    {
        runningSum += bins[static_cast<size_t>(i)];
        if (static_cast<double>(runningSum) >= target)
            return i * binWidthDb + lowestDb;
    }
    return lowestDb + binCount * binWidthDb;
}
