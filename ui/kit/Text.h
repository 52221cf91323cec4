#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zui
{
// Texts for the interface. juce::String(const char*) reads its bytes as 8-bit characters,
// so "•" or "▾" in a literal would come out as garbage: every literal with more than ASCII
// and every std::string from the engine goes through utf8().
juce::String utf8(const char* text);
juce::String utf8(const std::string& text);

// Numbers with a fixed count of decimals and a point as separator whatever the locale. A value
// that rounds to zero prints without a sign ("0.0", never "-0.0").
juce::String oneDecimal(double value);
juce::String twoDecimals(double value);

// One decimal with the sign always shown ("+0.4", "-1.0", "+0.0").
juce::String signedOneDecimal(double value);
} // namespace zui
