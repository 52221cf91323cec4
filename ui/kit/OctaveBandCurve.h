#pragma once

namespace zui
{
// The value at a frequency of a smooth curve through ten octave-band values (bands[k] at
// 31.5 x 2^k Hz): bands[0] at 31.5 Hz and below, bands[9] from 16128 Hz up, a Catmull-Rom
// spline in log frequency between, passing exactly through every band value.
double octaveBandCurveAt(const double* bands, double frequencyHz);
} // namespace zui
