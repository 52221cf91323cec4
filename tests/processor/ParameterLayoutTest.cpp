/*
 * Pins the processor's host parameter list: order, ids, names, value types, ranges, steps, skews,
 * defaults and the texts shown at the range ends and at the default. expectedTable builds the
 * expected rows with one small helper per kind of parameter. The main test then walks the
 * processor's parameters in index order against those rows. Further tests cover list choice names,
 * the Off and kHz text rules, parsing typed text back, the log frequency mapping, and the helpers
 * that compose ids.
 */
#include "processor/ParameterLayout.h"
#include "processor/DravonAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Chooses which checks a row gets: linear rows compare start, end, step and skew; log frequency
// rows compare the ends and a zero step; toggles check only their class; lists check their class
// and choice count.
enum class Kind
{
    linear,
    logFrequency,
    toggle,
    list
};

// One row of the expected parameter table, written out from the product's parameter list.
struct Row
{
    juce::String id;
    juce::String name;
    Kind kind;
    // The defaults describe 0..1 with no step and no skew. Toggle and list rows keep them because
    // their ranges are never compared.
    float start = 0, end = 1, step = 0, skew = 1;
    float defaultValue = 0;
    juce::String label;
    // Expected getText results at normalised 0, 1 and the default; checked only for linear and
    // frequency rows.
    juce::String textAtStart, textAtEnd, textAtDefault;
    int numChoices = 0;
};

// Skew comes last so it can default to 1, a linear mapping. The braced list follows Row's member
// order, which puts skew before defaultValue.
Row linear(juce::String id, juce::String name, float start, float end, float step, float def, juce::String label,
           juce::String atStart, juce::String atEnd, juce::String atDefault, float skew = 1.0f)
{
    return { id, name, Kind::linear, start, end, step, skew, def, label, atStart, atEnd, atDefault };
}

// Step 0 and skew 1 fill the row but are not compared for frequency rows. The label defaults to
// Hz; eq_lc passes an empty label because its bottom reads Off.
Row frequency(juce::String id, juce::String name, float start, float end, float def, juce::String atStart,
              juce::String atEnd, juce::String atDefault, juce::String label = "Hz")
{
    return { id, name, Kind::logFrequency, start, end, 0, 1, def, label, atStart, atEnd, atDefault };
}

// A toggle row carries only its id, name and default, stored as 1 or 0 so it compares as a plain
// value.
Row toggle(juce::String id, juce::String name, bool on)
{
    Row r {};
    r.id = id;
    r.name = name;
    r.kind = Kind::toggle;
    r.defaultValue = on ? 1.0f : 0.0f;
    return r;
}

// The default is the choice index as a float, because defaults are compared in plain units.
Row list(juce::String id, juce::String name, int count, int def)
{
    Row r {};
    r.id = id;
    r.name = name;
    r.kind = Kind::list;
    r.numChoices = count;
    r.defaultValue = static_cast<float>(def);
    return r;
}

// Step 0.1 dB with one-decimal texts, so a -24..24 range shows -24.0 dB and 24.0 dB.
Row decibels(juce::String id, juce::String name, float start, float end, float def)
{
    const auto text = [](float v) { return juce::String(v, 1) + " dB"; };
    return linear(id, name, start, end, 0.1f, def, "dB", text(start), text(end), text(def));
}

// Percent rows start at 0 with a step of 1 and show whole numbers, so an end of 150 reads 150 %.
Row percent(juce::String id, juce::String name, float end, float def)
{
    return linear(id, name, 0.0f, end, 1.0f, def, "%", "0 %", juce::String(end, 0) + " %", juce::String(def, 0) + " %");
}

// The rows must follow the processor's parameter order exactly, and the main test requires 75 of
// them.
std::vector<Row> expectedTable()
{
    std::vector<Row> rows;
    rows.push_back(decibels("in_trim", "Input Trim", -24, 24, 0));
    // The index b gives both the id tb_b and its name, so tb_3 is Tone 250.
    const char* toneNames[10] { "Tone 31.5", "Tone 63", "Tone 125", "Tone 250", "Tone 500",
                                "Tone 1k",   "Tone 2k", "Tone 4k",  "Tone 8k",  "Tone 16k" };
    for (int b = 0; b < 10; ++b)
        rows.push_back(decibels("tb_" + juce::String(b), toneNames[b], -12, 12, 0));
    rows.push_back(percent("tb_amt", "Tone Amount", 150, 100));
    // The bottom 10 Hz reads Off, so the start text and default text are both Off and the label is
    // empty.
    rows.push_back(frequency("eq_lc", "Low Cut", 10, 300, 10, "Off", "300 Hz", "Off", ""));
    rows.push_back(toggle("eq_lc24", "Low Cut 24 dB", false));
    rows.push_back(frequency("eq_ls_f", "Low Shelf Freq", 20, 500, 80, "20 Hz", "500 Hz", "80 Hz"));
    rows.push_back(decibels("eq_ls_g", "Low Shelf Gain", -12, 12, 0));
    const char* bellDefaults[3] { "250 Hz", "1.50 kHz", "5.00 kHz" };
    const float bellHz[3] { 250, 1500, 5000 };
    // Bells are numbered 1 to 3 in ids and names, while the arrays are indexed from 0, hence b -
    // 1.
    for (int b = 1; b <= 3; ++b)
    {
        const auto n = juce::String(b);
        // At and above 1 kHz texts switch to kHz with two decimals, so the 1500 Hz default reads
        // 1.50 kHz.
        rows.push_back(frequency("eq_b" + n + "_f", "Bell " + n + " Freq", 30, 18000, bellHz[b - 1], "30 Hz",
                                 "18.00 kHz", bellDefaults[b - 1]));
        rows.push_back(decibels("eq_b" + n + "_g", "Bell " + n + " Gain", -12, 12, 0));
        rows.push_back(
            linear("eq_b" + n + "_q", "Bell " + n + " Q", 0.3f, 6, 0.01f, 1, "", "0.30", "6.00", "1.00", 0.5f));
    }
    rows.push_back(frequency("eq_hs_f", "High Shelf Freq", 1000, 20000, 10000, "1.00 kHz", "20.00 kHz", "10.00 kHz"));
    rows.push_back(decibels("eq_hs_g", "High Shelf Gain", -12, 12, 0));
    // Linear 0..300 in 1 Hz steps with no label. The bottom reads Off and the end carries Hz in
    // its own text.
    rows.push_back(linear("st_mono", "Bass Mono", 0, 300, 1, 0, "", "Off", "300 Hz", "Off"));
    rows.push_back(percent("st_width", "Width", 200, 100));
    rows.push_back(toggle("mb_on", "Multiband On", false));
    rows.push_back(frequency("mb_x1", "Low Split", 40, 1000, 150, "40 Hz", "1.00 kHz", "150 Hz"));
    rows.push_back(frequency("mb_x2", "High Split", 1000, 12000, 3000, "1.00 kHz", "12.00 kHz", "3.00 kHz"));
    rows.push_back(percent("mb_mix", "Multiband Mix", 100, 100));
    const char* shortForms[3] { "lo", "mid", "hi" };
    const char* words[3] { "Low", "Mid", "High" };
    const float attacks[3] { 30, 15, 5 };
    const float releases[3] { 250, 150, 90 };
    for (int b = 0; b < 3; ++b)
    {
        // Composes ids such as mb_lo_thr, mb_mid_ratio and mb_hi_rel.
        const auto id = juce::String("mb_") + shortForms[b] + "_";
        const juce::String word(words[b]);
        rows.push_back(decibels(id + "thr", word + " Threshold", -60, 0, -20));
        rows.push_back(
            linear(id + "ratio", word + " Ratio", 1, 10, 0.1f, 2, ":1", "1.0 :1", "10.0 :1", "2.0 :1", 0.5f));
        // Attack and release use skew 0.4, and their default texts are built from the per-band
        // arrays.
        rows.push_back(linear(id + "att", word + " Attack", 0.1f, 200, 0.1f, attacks[b], "ms", "0.1 ms", "200.0 ms",
                              juce::String(attacks[b], 1) + " ms", 0.4f));
        rows.push_back(linear(id + "rel", word + " Release", 10, 2000, 1, releases[b], "ms", "10 ms", "2000 ms",
                              juce::String(releases[b], 0) + " ms", 0.4f));
        rows.push_back(decibels(id + "gain", word + " Gain", -12, 12, 0));
    }
    rows.push_back(toggle("gl_on", "Glue On", false));
    rows.push_back(decibels("gl_thr", "Glue Threshold", -40, 0, -18));
    rows.push_back(linear("gl_ratio", "Glue Ratio", 1, 10, 0.1f, 2, ":1", "1.0 :1", "10.0 :1", "2.0 :1", 0.5f));
    rows.push_back(linear("gl_att", "Glue Attack", 0.1f, 100, 0.1f, 30, "ms", "0.1 ms", "100.0 ms", "30.0 ms", 0.4f));
    rows.push_back(linear("gl_rel", "Glue Release", 10, 1500, 1, 150, "ms", "10 ms", "1500 ms", "150 ms", 0.4f));
    rows.push_back(toggle("gl_auto", "Glue Auto Release", true));
    rows.push_back(percent("gl_mix", "Glue Mix", 100, 100));
    rows.push_back(frequency("gl_sc", "Glue Sidechain HPF", 20, 300, 90, "20 Hz", "300 Hz", "90 Hz"));
    rows.push_back(decibels("gl_makeup", "Glue Makeup", -6, 12, 0));
    rows.push_back(toggle("sat_on", "Warmth On", false));
    rows.push_back(list("sat_type", "Warmth Type", 3, 0));
    rows.push_back(decibels("sat_drive", "Warmth Drive", 0, 18, 2));
    rows.push_back(percent("sat_mix", "Warmth Mix", 100, 100));
    rows.push_back(toggle("lim_on", "Limiter On", true));
    // Push steps by 0.01 dB, yet its texts show one decimal.
    rows.push_back(linear("lim_push", "Push", -12, 24, 0.01f, 0, "dB", "-12.0 dB", "24.0 dB", "0.0 dB"));
    rows.push_back(linear("lim_ceil", "Ceiling", -6, 0, 0.1f, -1, "dBTP", "-6.0 dBTP", "0.0 dBTP", "-1.0 dBTP"));
    rows.push_back(linear("lim_rel", "Limiter Release", 5, 1000, 1, 120, "ms", "5 ms", "1000 ms", "120 ms", 0.4f));
    rows.push_back(toggle("lim_auto", "Limiter Auto Release", true));
    rows.push_back(percent("lim_clip", "Clipper", 100, 0));
    rows.push_back(list("dither", "Dither", 3, 0));
    rows.push_back(list("sp_mode", "Space", 18, 0));
    rows.push_back(percent("sp_amt", "Space Amount", 100, 70));
    rows.push_back(percent("sp_mix", "Space Mix", 100, 100));
    // Style defaults to index 18, the last of 19 choices, which is No style (neutral).
    rows.push_back(list("as_genre", "Style", 19, 18));
    rows.push_back(list("as_char", "Character", 3, 1));
    // Loudness defaults to index 1, Balanced.
    rows.push_back(list("as_loud", "Loudness", 8, 1));
    rows.push_back(
        linear("as_custom", "Custom LUFS", -30, -5, 0.5f, -12, "LUFS", "-30.0 LUFS", "-5.0 LUFS", "-12.0 LUFS"));
    return rows;
}

class ParameterLayoutTest : public ::testing::Test
{
protected:
    DravonAudioProcessor processor;

    juce::RangedAudioParameter& param(const juce::String& id)
    {
        auto* p = processor.parameters.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    // Takes a plain value, converts it to normalised and asks for the text, so cases can be
    // written in the parameter's own units.
    juce::String textOf(const juce::String& id, float plain)
    {
        auto& p = param(id);
        return p.getText(p.convertTo0to1(plain), 0);
    }
};
} // namespace

TEST_F(ParameterLayoutTest, EveryParameterInHostOrderWithItsRangeDefaultAndTexts)
{
    const auto rows = expectedTable();
    const auto& params = processor.getParameters();
    // Both counts are asserted, so the processor's list and the table each have exactly 75
    // parameters.
    ASSERT_EQ(params.size(), static_cast<int>(rows.size()));
    ASSERT_EQ(rows.size(), 75u);

    for (int index = 0; index < params.size(); ++index)
    {
        const auto& row = rows[static_cast<std::size_t>(index)];
        SCOPED_TRACE(row.id);
        // Every parameter must be a ranged parameter, because the default and text checks go
        // through its normalisable range.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[index]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        // getDefaultValue is normalised, so it is converted back to plain units before comparing
        // with the row.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue,
                    std::abs(row.defaultValue) * 1e-6f + 1e-6f);

        switch (row.kind)
        {
            case Kind::linear:
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
                EXPECT_FLOAT_EQ(range.start, row.start);
                EXPECT_FLOAT_EQ(range.end, row.end);
                EXPECT_FLOAT_EQ(range.interval, row.step);
                EXPECT_FLOAT_EQ(range.skew, row.skew);
                EXPECT_FALSE(range.symmetricSkew);
                break;
            case Kind::logFrequency:
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
                EXPECT_FLOAT_EQ(range.start, row.start);
                EXPECT_FLOAT_EQ(range.end, row.end);
                // A zero interval means the frequency range is continuous. Skew is not compared
                // here; the geometric mapping is tested separately below.
                EXPECT_EQ(range.interval, 0.0f);
                break;
            case Kind::toggle:
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr);
                break;
            case Kind::list:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p);
                ASSERT_NE(choice, nullptr);
                EXPECT_EQ(choice->choices.size(), row.numChoices);
                break;
            }
        }

        // Texts are read at normalised 0, 1 and the default, and the label must match as well.
        if (row.kind == Kind::linear || row.kind == Kind::logFrequency)
        {
            EXPECT_EQ(p->getLabel(), row.label);
            EXPECT_EQ(p->getText(0.0f, 0), row.textAtStart);
            EXPECT_EQ(p->getText(1.0f, 0), row.textAtEnd);
            EXPECT_EQ(p->getText(p->getDefaultValue(), 0), row.textAtDefault);
        }
    }
}

// Index order matters because the processor reads list choices as integers, for example dither 2
// meaning 16-bit.
TEST_F(ParameterLayoutTest, ListsHoldTheirNamesInOrder)
{
    const auto names = [this](const juce::String& id) {
        return dynamic_cast<juce::AudioParameterChoice&>(param(id)).choices;
    };
    EXPECT_EQ(names("sat_type"), juce::StringArray({ "Tape", "Tube", "Console" }));
    EXPECT_EQ(names("dither"), juce::StringArray({ "Off", "24-bit", "16-bit" }));
    EXPECT_EQ(names("as_char"), juce::StringArray({ "Warm", "Balanced", "Bright" }));
    EXPECT_EQ(names("as_loud"), juce::StringArray({ "Gentle", "Balanced", "Loud", "Streaming -14", "Apple -16",
                                                    "Broadcast -23", "Match Reference", "Custom" }));
    const auto space = names("sp_mode");
    EXPECT_EQ(space[0], "Off");
    EXPECT_EQ(space[4], "Phone Speaker");
    EXPECT_EQ(space[7], "Neighbour's Party");
    EXPECT_EQ(space[17], "78 RPM");
    const auto styles = names("as_genre");
    EXPECT_EQ(styles[0], "Pop");
    EXPECT_EQ(styles[3], "Punk / Post-Punk");
    EXPECT_EQ(styles[10], "Drum & Bass");
    EXPECT_EQ(styles[17], "Instrumental / Post-Rock");
    EXPECT_EQ(styles[18], "No style (neutral)");
}

// Below 1 kHz texts show whole hertz, so 999.7 reads 1000 Hz; exactly 1000 switches to 1.00 kHz.
// The low cut reads Off at 10.5 but 11 Hz at 10.6, and bass mono reads Off at 19 but 20 Hz at 20.
TEST_F(ParameterLayoutTest, OffAndFrequencyTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] {
        { "eq_lc", 10.0f, "Off" },          { "eq_lc", 10.5f, "Off" },       { "eq_lc", 10.6f, "11 Hz" },
        { "st_mono", 19.0f, "Off" },        { "st_mono", 20.0f, "20 Hz" },   { "mb_x1", 150.5f, "150 Hz" },
        { "mb_x1", 151.5f, "152 Hz" },      { "mb_x1", 999.7f, "1000 Hz" },  { "mb_x2", 1000.0f, "1.00 kHz" },
        { "mb_x2", 12000.0f, "12.00 kHz" }, { "lim_push", 0.26f, "0.3 dB" }, { "eq_b1_q", 1.0f, "1.00" },
        { "eq_lc", 299.6f, "300 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(c.id, c.value), c.text) << c.id << " at " << c.value;
}

// The 0.01 step must survive the trip to normalised and back: 1.23 stays 1.23 and is not cut to
// the one-decimal text.
TEST_F(ParameterLayoutTest, PushKeepsItsHundredthStep)
{
    auto& p = param("lim_push");
    EXPECT_NEAR(p.convertFrom0to1(p.convertTo0to1(1.23f)), 1.23f, 1e-5f);
}

// The geometric midpoint sqrt(30 * 18000), about 734.8 Hz, maps to 0.5, so equal normalised steps
// are equal frequency ratios.
TEST_F(ParameterLayoutTest, LogFrequencyRangeMapsGeometrically)
{
    auto& p = param("eq_b1_f");
    EXPECT_FLOAT_EQ(p.convertTo0to1(30.0f), 0.0f);
    EXPECT_FLOAT_EQ(p.convertTo0to1(18000.0f), 1.0f);
    const float mean = std::sqrt(30.0f * 18000.0f); // about 734.8 Hz
    EXPECT_NEAR(p.convertTo0to1(mean), 0.5f, 1e-6f);
    EXPECT_NEAR(p.convertFrom0to1(0.5f), 734.85f, 0.01f);
    // Continuous between the ends...
    EXPECT_FLOAT_EQ(p.convertFrom0to1(p.convertTo0to1(1234.5f)), 1234.5f);
    // ...and never outside them, whatever is handed in.
    const auto& range = p.getNormalisableRange();
    // Values outside the range snap to the nearer end: 5 gives 30 and 50000 gives 18000.
    EXPECT_FLOAT_EQ(range.snapToLegalValue(5.0f), 30.0f);
    EXPECT_FLOAT_EQ(range.snapToLegalValue(50000.0f), 18000.0f);
}

// Typed texts parse in kHz, in Hz or with a k suffix: 12k gives 12000. Off gives the range bottom,
// which is 10 for the low cut and 0 for bass mono.
TEST_F(ParameterLayoutTest, TypedTextsReadBackInTheirUnit)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] {
        { "mb_x2", "1.50 kHz", 1500.0f }, { "mb_x2", "2500 Hz", 2500.0f }, { "eq_lc", "Off", 10.0f },
        { "eq_lc", "120 Hz", 120.0f },    { "st_mono", "Off", 0.0f },      { "st_mono", "80 Hz", 80.0f },
        { "in_trim", "-3.5 dB", -3.5f },  { "eq_hs_f", "12k", 12000.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = param(c.id);
        // getValueForText returns a normalised value, so it is converted back to plain units for
        // the comparison.
        EXPECT_NEAR(p.convertFrom0to1(p.getValueForText(c.text)), c.expected, 0.01f) << c.id;
    }
}

// Band index 2 takes the hi short form, bell numbers are used as given, and tone band 3 is the
// fourth step of the ladder that starts at 31.5, so Tone 250.
TEST(ParameterIds, ComposedIdentifiersNameTheRightParameters)
{
    EXPECT_EQ(toneBandParamId(3), "tb_3");
    EXPECT_EQ(toneBandParamName(3), "Tone 250");
    EXPECT_EQ(bandParamId(2, "rel"), "mb_hi_rel");
    EXPECT_EQ(bellParamId(2, "q"), "eq_b2_q");
}
