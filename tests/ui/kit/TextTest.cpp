/*
 * Checks the text helpers: zui::utf8 must read its bytes as UTF-8, for a C string or a
 * std::string, and treat a null pointer as empty, and the decimal formatters must round first and
 * then drop the sign of a result that rounds to zero.
 */
#include "ui/kit/Text.h"

#include <gtest/gtest.h>

#include <limits>

TEST(KitText, Utf8LiteralsAndEngineTextsKeepTheirCharacters)
{
    // The three escaped bytes must become one character, so a byte-per-character reading would
    // fail both the length of 6 and the first character.
    const juce::String bullet = zui::utf8("\xe2\x80\xa2 step");
    EXPECT_EQ(bullet.length(), 6);
    EXPECT_EQ(bullet[0], static_cast<juce::juce_wchar>(0x2022));
    const juce::String arrow = zui::utf8(std::string("\xe2\x96\xbe"));
    EXPECT_EQ(arrow.length(), 1);
    EXPECT_EQ(arrow[0], static_cast<juce::juce_wchar>(0x25be));
    EXPECT_TRUE(zui::utf8(static_cast<const char*>(nullptr)).isEmpty());
}

// Each case gives the expected one-decimal, two-decimal and signed text, so one value shows where
// rounding hides a sign: -0.04 keeps its minus at two decimals but becomes "0.0" at one.
TEST(KitText, NumbersNeverShowANegativeZero)
{
    const struct
    {
        double value;
        const char* one;
        const char* two;
        const char* sign;
    } cases[] {
        { 0.0, "0.0", "0.00", "+0.0" },
        { -0.0, "0.0", "0.00", "+0.0" },
        { -0.04, "0.0", "-0.04", "+0.0" },
        { -0.004, "0.0", "0.00", "+0.0" },
        { -0.06, "-0.1", "-0.06", "-0.1" },
        { 0.4, "0.4", "0.40", "+0.4" },
        { -14.0, "-14.0", "-14.00", "-14.0" },
        { 0.996, "1.0", "1.00", "+1.0" },
        { -100.0, "-100.0", "-100.00", "-100.0" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(zui::oneDecimal(c.value), c.one) << c.value;
        EXPECT_EQ(zui::twoDecimals(c.value), c.two) << c.value;
        EXPECT_EQ(zui::signedOneDecimal(c.value), c.sign) << c.value;
    }
    // NaN is passed straight through as "nan".
    EXPECT_EQ(zui::twoDecimals(std::numeric_limits<double>::quiet_NaN()), "nan");
}
