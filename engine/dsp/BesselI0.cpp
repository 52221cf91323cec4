/*
 * Evaluates I0 by its power series and divides it into a beta 7 Kaiser window that is 1 at t = 0.
 */
#include "engine/dsp/BesselI0.h"

#include <algorithm>
#include <cmath>

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 49; ++k)
    {
        const double r = x / (2.0 * k);
        // Term k equals (x/2)^(2k) / (k!)^2.
        term *= r * r;
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

double kaiserWindow(double t) { return besselI0(7.0 * std::sqrt(std::max(0.0, 1.0 - t * t))) / besselI0(7.0); }
