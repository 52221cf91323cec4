#pragma once

#include <string>

// Numbers for report and coach texts. Always a point as the decimal separator, whatever
// locale the host has set for the process.

// One decimal, like "%.1f": -7.25 gives "-7.2", 3 gives "3.0".
std::string formatOneDecimal(double value);

// No decimals, like "%.0f": -7.6 gives "-8".
std::string formatNoDecimals(double value);

// One decimal with the sign always shown, like "%+.1f": 0.04 gives "+0.0".
std::string formatSignedOneDecimal(double value);
