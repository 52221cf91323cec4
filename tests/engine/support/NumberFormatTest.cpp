/*
 * Checks that formatOneDecimal, formatNoDecimals and formatSignedOneDecimal give the same text as
 * snprintf with %.1f, %.0f and %+.1f in the C locale. They must also keep a decimal point while
 * the process numeric locale uses a comma. CommaLocale switches LC_NUMERIC for the life of one
 * test, trying installed locales first and otherwise building one with localedef in a temporary
 * folder. On destruction it sets "C" again and removes that folder. The comma test skips when no
 * such locale can be set up.
 */
#include "engine/support/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// The samples cover signed zeros, ties and near-ties at the shown precision (0.25, 2.5, -7.25,
// 0.35), values that carry into a new digit (99.95, -0.96), tiny values that round to a signed
// zero, and a large 1e15.
const double samples[] = { 0.0, -0.0,  0.04,       -0.04, 0.05, 0.25, 0.35,  -7.6,  -7.25, 2.5,
                           3.5, -14.0, 123456.789, -0.96, 0.95, 1e-9, -1e-9, 99.95, 1e15 };

std::string printfC(const char* format, double value)
{
    // The longest sample, 1e15 with one decimal, needs about twenty characters, well inside this
    // buffer.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Switches the numeric locale to one with a decimal comma for the test's lifetime: an
// installed one if there is one, else a minimal one compiled into a private temporary folder
// (only its numeric part matters here).
class CommaLocale
{
public:
    CommaLocale()
    {
        // tryLocale accepts a name only if numbers really print with a comma under it, so the
        // first name that works ends the search.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR" })
            if (tryLocale(name))
                return;
        compilePrivateLocale();
    }

    ~CommaLocale()
    {
        // This resets to "C" whether or not a comma locale was set, so later tests run with the
        // default numeric locale.
        std::setlocale(LC_NUMERIC, "C");
        if (!folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    bool active() const { return isActive; }

private:
    void compilePrivateLocale()
    {
        // mkdtemp rewrites the trailing XXXXXX in place and creates the folder, so the string must
        // be writable; if it fails, isActive stays false and the test skips.
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        {
            std::ofstream source(folder / "comma.src");
            // The source defines only LC_CTYPE and LC_NUMERIC, with a comma as the decimal point.
            source << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                      "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        // The missing categories only draw warnings (and a non-zero status); -c still writes.
        const std::string command = "localedef -c -i '" + (folder / "comma.src").string() + "' -f UTF-8 '"
                                    + (folder / "xx_XX.UTF-8").string() + "' >/dev/null 2>&1";
        // The exit status is not used; tryLocale below is what decides whether the built locale
        // works.
        [[maybe_unused]] const int status = std::system(command.c_str());
        // LOCPATH points setlocale at the private folder for the built name. Unsetting it
        // afterwards leaves whatever locale was loaded in force.
        setenv("LOCPATH", folder.c_str(), 1);
        tryLocale("xx_XX.UTF-8");
        unsetenv("LOCPATH");
    }

    bool tryLocale(const char* name)
    {
        if (std::setlocale(LC_NUMERIC, name) == nullptr)
            return false;
        // A name that setlocale accepts but that still prints "2.5" is rolled back to "C" and
        // counts as a failure.
        isActive = printfC("%.1f", 2.5) == "2,5";
        if (!isActive)
            std::setlocale(LC_NUMERIC, "C");
        return isActive;
    }

    std::filesystem::path folder;
    bool isActive = false;
};
} // namespace

TEST(NumberFormat, MatchesPrintfInTheCLocale)
{
    for (double v : samples)
    {
        EXPECT_EQ(formatOneDecimal(v), printfC("%.1f", v)) << v;
        EXPECT_EQ(formatNoDecimals(v), printfC("%.0f", v)) << v;
        EXPECT_EQ(formatSignedOneDecimal(v), printfC("%+.1f", v)) << v;
    }
}

TEST(NumberFormat, SignIsAlwaysShown)
{
    EXPECT_EQ(formatSignedOneDecimal(0.04), "+0.0");
    EXPECT_EQ(formatSignedOneDecimal(2.0), "+2.0");
    EXPECT_EQ(formatSignedOneDecimal(-2.0), "-2.0");
    EXPECT_EQ(formatNoDecimals(-7.6), "-8");
}

TEST(NumberFormat, DecimalPointSurvivesACommaLocale)
{
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up on this machine";

    // -7.25 is exact in binary; printf rounds the tie to the even digit, so the expected strings
    // here follow the same rule.
    EXPECT_EQ(printfC("%.1f", -7.25), "-7,2"); // the locale really is in force
    EXPECT_EQ(formatOneDecimal(-7.25), "-7.2");
    EXPECT_EQ(formatSignedOneDecimal(1.25), "+1.2");
    // 2.5 becomes "2" as %.0f gives it, not the half-up "3".
    EXPECT_EQ(formatNoDecimals(2.5), "2");
    EXPECT_EQ(formatOneDecimal(123456.789), "123456.8");
}
