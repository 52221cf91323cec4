#pragma once

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x);

// Kaiser window with beta 7 at t in -1..1, as used by the interpolating filters.
double kaiserWindow(double t);
