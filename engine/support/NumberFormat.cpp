#include "engine/support/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace
{
// std::to_chars never consults the locale, unlike printf, whose decimal separator follows
// LC_NUMERIC (a host may set a locale with a decimal comma).
std::string fixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0.0 ? "-inf" : "inf";

    char buffer[400]; // room for the largest double in fixed notation
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "?";
    return std::string(buffer, result.ptr);
}
} // namespace

std::string formatOneDecimal(double value) { return fixed(value, 1); }

std::string formatNoDecimals(double value) { return fixed(value, 0); }

std::string formatSignedOneDecimal(double value)
{
    std::string text = fixed(value, 1);
    if (text.front() != '-')
        text.insert(text.begin(), '+');
    return text;
}
