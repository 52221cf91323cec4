/*
 * Makes interface texts: utf8 reads literals and engine strings as UTF-8, and the number
 * formatters build on formatOneDecimal or std::to_chars. Both formatters strip the sign from a
 * reading that rounds to zero, and signedOneDecimal then puts a plus before anything that is not
 * negative.
 */
#include "ui/kit/Text.h"

#include "engine/support/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace zui
{
namespace
{
// "-0.0" and "-0.00" lose their sign: a reading that rounds to zero is zero.
std::string withoutNegativeZero(std::string text)
{
    // Only a minus followed by nothing but zeros and points qualifies: "-0.00" becomes "0.00",
    // while "-0.01" keeps its sign.
    if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(text.begin());
    return text;
}
} // namespace

juce::String utf8(const char* text)
{
    // A null pointer gives an empty string.
    return text == nullptr ? juce::String() : juce::String(juce::CharPointer_UTF8(text));
}

juce::String utf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::String oneDecimal(double value) { return utf8(withoutNegativeZero(formatOneDecimal(value))); }

juce::String twoDecimals(double value)
{
    if (!std::isfinite(value))
        return utf8(formatOneDecimal(value)); // "nan", "inf", "-inf" as the one-decimal texts write them
    char buffer[400];
    // to_chars always writes a point whatever the locale; 400 characters hold the widest fixed
    // double, about 309 digits plus sign and decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return "?";
    return utf8(withoutNegativeZero(std::string(buffer, result.ptr)));
}

juce::String signedOneDecimal(double value)
{
    std::string text = withoutNegativeZero(formatOneDecimal(value));
    // "-0.0" has already lost its sign above, so it is shown as "+0.0".
    if (text.front() != '-')
        text.insert(text.begin(), '+');
    return utf8(text);
}
} // namespace zui
