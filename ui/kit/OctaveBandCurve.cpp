/*
 * Evaluates a smooth curve through ten octave-band values by Catmull-Rom interpolation in octaves
 * above 31.5 Hz.
 */
#include "ui/kit/OctaveBandCurve.h"

#include <algorithm>
#include <cmath>

namespace zui
{
double octaveBandCurveAt(const double* bands, double frequencyHz)
{
    // For example, 1000 Hz is about 4.99 octaves up, so k = 4 and t is near 0.99.
    const double x = std::log2(frequencyHz / 31.5);
    if (!(x > 0.0)) // also a zero, negative or NaN frequency
        return bands[0];
    const double floorX = std::floor(x);
    if (floorX > 8.0) // at or above 16128 Hz, and infinity
        return bands[9];

    const int k = static_cast<int>(floorX);
    // Neighbours past either end repeat the end band, so at k = 8 p3 is bands[9].
    const double p0 = bands[std::max(k - 1, 0)];
    const double p1 = bands[k];
    const double p2 = bands[std::min(k + 1, 9)];
    const double p3 = bands[std::min(k + 2, 9)];
    const double t = x - floorX;
    return 0.5
           * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
              + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}
} // namespace zui
