/*
 * Holds the one table of all 75 host parameters. Each row gives an ID, a display name, a range, a
 * default and a value text. It also gives a Field that reaches the matching member of
 * ChainSettings or AssistChoices, and whether Master It plans the row. The parameter layout, the
 * reader and the bridge all walk this same array, so its order is the host order and a row index
 * means the same parameter everywhere. A Field pairs an accessor, returning a pointer into a
 * settings record, with a Conversion between that member and the plain parameter value.
 */
#include "processor/ParameterTable.h"

#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
using S = ChainSettings;
using A = AssistChoices;
using Kind = ParameterTable::Kind;
using Range = ParameterTable::Range;
using Text = ParameterTable::Text;
using TextKind = ParameterTable::TextKind;
using Field = ParameterTable::Field;
using Conversion = ParameterTable::Field::Conversion;

// Skew 1 keeps the mapping linear. Rows pass 0.5 or 0.4 to give the low end of ratio and time
// ranges more of the control, for example Low Ratio 1 to 10 at skew 0.5. The choice-list pointer
// stays null.
constexpr Range linear(float start, float end, float step, float skew = 1.0f)
{
    return { Kind::linear, start, end, step, skew, nullptr };
}
// Step 0 marks the range as continuous. makeParameter builds it with makeLogFrequencyRange and
// uses only the start and end.
constexpr Range logFrequency(float start, float end) { return { Kind::logFrequency, start, end, 0.0f, 1.0f, nullptr }; }
// 0 to 1 in steps of 1. makeParameter turns a toggle row into a bool parameter and uses only its
// default.
constexpr Range toggle() { return { Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, nullptr }; }
// The 0 to 1 bounds are placeholders. A choice parameter takes its size from the names function,
// which makeParameter calls through this pointer.
constexpr Range choice(juce::StringArray (*names)()) { return { Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, names }; }

// The label and decimals for makeUnitAttributes; decimals 0 shows the number in %.6g form.
constexpr Text unit(const char* label, int decimals) { return { TextKind::unit, label, decimals }; }
// The other text kinds get their label and texts from their own attribute makers, so their label
// and decimals stay empty.
constexpr Text frequencyText { TextKind::frequency, "", 0 };
constexpr Text lowCutText { TextKind::lowCut, "", 0 };
constexpr Text bassMonoText { TextKind::bassMono, "", 0 };
constexpr Text noText { TextKind::none, "", 0 };

// Leaves the conversion at the Field's default, so the plain value is the member's value.
Field plain(double* (*number)(S&))
{
    Field f;
    f.number = number;
    return f;
}
// plainValueOf multiplies the member by 100, so a width member of 1.0 becomes a Width of 100 %.
Field percent(double* (*number)(S&))
{
    Field f;
    f.conversion = Conversion::percent;
    f.number = number;
    return f;
}
// The flag maps to a plain value of 1 or 0.
Field onOff(bool* (*flag)(S&))
{
    Field f;
    f.conversion = Conversion::toggle;
    f.flag = flag;
    return f;
}
// The member holds the list position, so Space index 3 is the fourth name, "Car Stereo".
Field listIndex(std::int32_t* (*whole)(S&))
{
    Field f;
    f.conversion = Conversion::index;
    f.whole = whole;
    return f;
}
// Converts between list position and bit depth. 24 bits is position 1, 16 bits is position 2, and
// any other depth is position 0.
Field ditherList(std::int32_t* (*whole)(S&))
{
    Field f;
    f.conversion = Conversion::ditherBits;
    f.whole = whole;
    return f;
}
// Sets the AssistChoices accessor rather than a ChainSettings one. Field::read writes the value as
// an index through nearestIndex.
Field choiceIndex(std::int32_t* (*whole)(A&))
{
    Field f;
    f.conversion = Conversion::index;
    f.choiceWhole = whole;
    return f;
}
// Field::read passes the plain value through unchanged, so a Custom LUFS of -12.5 stays -12.5.
Field choicePlain(double* (*number)(A&))
{
    Field f;
    f.choiceNumber = number;
    return f;
}

// 59 rows are planned and 16 kept. The kept rows are the shelf and bell frequencies, the bell Qs,
// dither, the three Space rows and the four assist choices.
constexpr bool planned = true; // Master It writes it
constexpr bool kept = false;   // Master It and its plan leave it as the user set it
} // namespace

// choiceNumber is checked first. A row with neither choice accessor leaves choices untouched.
void ParameterTable::Field::read(double plain, AssistChoices& choices) const noexcept
{
    if (choiceNumber != nullptr)
        *choiceNumber(choices) = plain;
    else if (choiceWhole != nullptr)
        *choiceWhole(choices) = Field::nearestIndex(plain);
}

// Gives the plain parameter value of a ChainSettings member, the direction a planned result takes
// back to the host. Rows that feed AssistChoices have no member in ChainSettings and give 0. The
// accessors take a non-const reference, so settings is non-const too.
float ParameterTable::Field::plainValueOf(ChainSettings& settings) const noexcept
{
    if (feedsAssistChoices())
        return 0.0f;
    switch (conversion)
    {
        case Conversion::asIs:
            return static_cast<float>(*number(settings));
        case Conversion::percent:
            return static_cast<float>(*number(settings) * 100.0);
        case Conversion::toggle:
            return *flag(settings) ? 1.0f : 0.0f;
        case Conversion::index:
            return static_cast<float>(*whole(settings));
        // Only 24 and 16 have list positions. Any other depth, including 0, gives position 0, Off.
        case Conversion::ditherBits:
        {
            const auto bits = *whole(settings);
            return bits == 24 ? 1.0f : (bits == 16 ? 2.0f : 0.0f);
        }
    }
    return 0.0f;
}

// The table is a function-local static, built on the first call, so every caller sees the same
// array. Row order is host order. IDs follow the patterns the ParameterLayout helpers produce
// (tb_5, eq_b2_q, mb_mid_att), and the tone names match toneBandParamName. Defaults are plain
// values within each row's range; for choice rows they are list positions, so Character's 1 is
// Balanced and Loudness's 1 is Balanced.
const std::array<ParameterTable::Row, ParameterTable::size>& ParameterTable::rows() noexcept
{
    // clang-format off
    static const std::array<Row, size> table { {
        { "in_trim", "Input Trim", linear(-24.0f, 24.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.inputTrimDb; }), planned },

        { "tb_0", "Tone 31.5", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[0]; }), planned },
        { "tb_1", "Tone 63", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[1]; }), planned },
        { "tb_2", "Tone 125", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[2]; }), planned },
        { "tb_3", "Tone 250", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[3]; }), planned },
        { "tb_4", "Tone 500", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[4]; }), planned },
        { "tb_5", "Tone 1k", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[5]; }), planned },
        { "tb_6", "Tone 2k", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[6]; }), planned },
        { "tb_7", "Tone 4k", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[7]; }), planned },
        { "tb_8", "Tone 8k", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[8]; }), planned },
        { "tb_9", "Tone 16k", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.toneGainDb[9]; }), planned },
        { "tb_amt", "Tone Amount", linear(0.0f, 150.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.toneAmount; }), planned },

        { "eq_lc", "Low Cut", logFrequency(10.0f, 300.0f), 10.0f, lowCutText,
          plain([](S& s) { return &s.eq.lowCutHz; }), planned },
        { "eq_lc24", "Low Cut 24 dB", toggle(), 0.0f, noText,
          onOff([](S& s) { return &s.eq.lowCut24; }), planned },
        { "eq_ls_f", "Low Shelf Freq", logFrequency(20.0f, 500.0f), 80.0f, frequencyText,
          plain([](S& s) { return &s.eq.lowShelfHz; }), kept },
        { "eq_ls_g", "Low Shelf Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.eq.lowShelfDb; }), planned },
        { "eq_b1_f", "Bell 1 Freq", logFrequency(30.0f, 18000.0f), 250.0f, frequencyText,
          plain([](S& s) { return &s.eq.bellHz[0]; }), kept },
        { "eq_b1_g", "Bell 1 Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.eq.bellDb[0]; }), planned },
        { "eq_b1_q", "Bell 1 Q", linear(0.3f, 6.0f, 0.01f, 0.5f), 1.0f, unit("", 2),
          plain([](S& s) { return &s.eq.bellQ[0]; }), kept },
        { "eq_b2_f", "Bell 2 Freq", logFrequency(30.0f, 18000.0f), 1500.0f, frequencyText,
          plain([](S& s) { return &s.eq.bellHz[1]; }), kept },
        { "eq_b2_g", "Bell 2 Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.eq.bellDb[1]; }), planned },
        { "eq_b2_q", "Bell 2 Q", linear(0.3f, 6.0f, 0.01f, 0.5f), 1.0f, unit("", 2),
          plain([](S& s) { return &s.eq.bellQ[1]; }), kept },
        { "eq_b3_f", "Bell 3 Freq", logFrequency(30.0f, 18000.0f), 5000.0f, frequencyText,
          plain([](S& s) { return &s.eq.bellHz[2]; }), kept },
        { "eq_b3_g", "Bell 3 Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.eq.bellDb[2]; }), planned },
        { "eq_b3_q", "Bell 3 Q", linear(0.3f, 6.0f, 0.01f, 0.5f), 1.0f, unit("", 2),
          plain([](S& s) { return &s.eq.bellQ[2]; }), kept },
        { "eq_hs_f", "High Shelf Freq", logFrequency(1000.0f, 20000.0f), 10000.0f, frequencyText,
          plain([](S& s) { return &s.eq.highShelfHz; }), kept },
        { "eq_hs_g", "High Shelf Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.eq.highShelfDb; }), planned },

        { "st_mono", "Bass Mono", linear(0.0f, 300.0f, 1.0f), 0.0f, bassMonoText,
          plain([](S& s) { return &s.bassMonoHz; }), planned },
        { "st_width", "Width", linear(0.0f, 200.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.width; }), planned },

        { "mb_on", "Multiband On", toggle(), 0.0f, noText,
          onOff([](S& s) { return &s.multibandOn; }), planned },
        { "mb_x1", "Low Split", logFrequency(40.0f, 1000.0f), 150.0f, frequencyText,
          plain([](S& s) { return &s.multiband.split1Hz; }), planned },
        { "mb_x2", "High Split", logFrequency(1000.0f, 12000.0f), 3000.0f, frequencyText,
          plain([](S& s) { return &s.multiband.split2Hz; }), planned },
        { "mb_mix", "Multiband Mix", linear(0.0f, 100.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.multiband.mix; }), planned },
        { "mb_lo_thr", "Low Threshold", linear(-60.0f, 0.0f, 0.1f), -20.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.band[0].thresholdDb; }), planned },
        { "mb_lo_ratio", "Low Ratio", linear(1.0f, 10.0f, 0.1f, 0.5f), 2.0f, unit(":1", 1),
          plain([](S& s) { return &s.multiband.band[0].ratio; }), planned },
        { "mb_lo_att", "Low Attack", linear(0.1f, 200.0f, 0.1f, 0.4f), 30.0f, unit("ms", 1),
          plain([](S& s) { return &s.multiband.band[0].attackMs; }), planned },
        { "mb_lo_rel", "Low Release", linear(10.0f, 2000.0f, 1.0f, 0.4f), 250.0f, unit("ms", 0),
          plain([](S& s) { return &s.multiband.band[0].releaseMs; }), planned },
        { "mb_lo_gain", "Low Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.bandGainDb[0]; }), planned },
        { "mb_mid_thr", "Mid Threshold", linear(-60.0f, 0.0f, 0.1f), -20.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.band[1].thresholdDb; }), planned },
        { "mb_mid_ratio", "Mid Ratio", linear(1.0f, 10.0f, 0.1f, 0.5f), 2.0f, unit(":1", 1),
          plain([](S& s) { return &s.multiband.band[1].ratio; }), planned },
        { "mb_mid_att", "Mid Attack", linear(0.1f, 200.0f, 0.1f, 0.4f), 15.0f, unit("ms", 1),
          plain([](S& s) { return &s.multiband.band[1].attackMs; }), planned },
        { "mb_mid_rel", "Mid Release", linear(10.0f, 2000.0f, 1.0f, 0.4f), 150.0f, unit("ms", 0),
          plain([](S& s) { return &s.multiband.band[1].releaseMs; }), planned },
        { "mb_mid_gain", "Mid Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.bandGainDb[1]; }), planned },
        { "mb_hi_thr", "High Threshold", linear(-60.0f, 0.0f, 0.1f), -20.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.band[2].thresholdDb; }), planned },
        { "mb_hi_ratio", "High Ratio", linear(1.0f, 10.0f, 0.1f, 0.5f), 2.0f, unit(":1", 1),
          plain([](S& s) { return &s.multiband.band[2].ratio; }), planned },
        { "mb_hi_att", "High Attack", linear(0.1f, 200.0f, 0.1f, 0.4f), 5.0f, unit("ms", 1),
          plain([](S& s) { return &s.multiband.band[2].attackMs; }), planned },
        { "mb_hi_rel", "High Release", linear(10.0f, 2000.0f, 1.0f, 0.4f), 90.0f, unit("ms", 0),
          plain([](S& s) { return &s.multiband.band[2].releaseMs; }), planned },
        { "mb_hi_gain", "High Gain", linear(-12.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.multiband.bandGainDb[2]; }), planned },

        { "gl_on", "Glue On", toggle(), 0.0f, noText,
          onOff([](S& s) { return &s.glueOn; }), planned },
        { "gl_thr", "Glue Threshold", linear(-40.0f, 0.0f, 0.1f), -18.0f, unit("dB", 1),
          plain([](S& s) { return &s.glue.thresholdDb; }), planned },
        { "gl_ratio", "Glue Ratio", linear(1.0f, 10.0f, 0.1f, 0.5f), 2.0f, unit(":1", 1),
          plain([](S& s) { return &s.glue.ratio; }), planned },
        { "gl_att", "Glue Attack", linear(0.1f, 100.0f, 0.1f, 0.4f), 30.0f, unit("ms", 1),
          plain([](S& s) { return &s.glue.attackMs; }), planned },
        { "gl_rel", "Glue Release", linear(10.0f, 1500.0f, 1.0f, 0.4f), 150.0f, unit("ms", 0),
          plain([](S& s) { return &s.glue.releaseMs; }), planned },
        { "gl_auto", "Glue Auto Release", toggle(), 1.0f, noText,
          onOff([](S& s) { return &s.glue.autoRelease; }), planned },
        { "gl_mix", "Glue Mix", linear(0.0f, 100.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.glue.mix; }), planned },
        { "gl_sc", "Glue Sidechain HPF", logFrequency(20.0f, 300.0f), 90.0f, frequencyText,
          plain([](S& s) { return &s.glue.sidechainHz; }), planned },
        { "gl_makeup", "Glue Makeup", linear(-6.0f, 12.0f, 0.1f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.glue.makeupDb; }), planned },

        { "sat_on", "Warmth On", toggle(), 0.0f, noText,
          onOff([](S& s) { return &s.warmthOn; }), planned },
        { "sat_type", "Warmth Type", choice(warmthTypeNames), 0.0f, noText,
          listIndex([](S& s) { return &s.warmthType; }), planned },
        { "sat_drive", "Warmth Drive", linear(0.0f, 18.0f, 0.1f), 2.0f, unit("dB", 1),
          plain([](S& s) { return &s.driveDb; }), planned },
        { "sat_mix", "Warmth Mix", linear(0.0f, 100.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.warmthMix; }), planned },

        { "lim_on", "Limiter On", toggle(), 1.0f, noText,
          onOff([](S& s) { return &s.limiterOn; }), planned },
        // Steps of 0.01 dB, shown with one decimal.
        { "lim_push", "Push", linear(-12.0f, 24.0f, 0.01f), 0.0f, unit("dB", 1),
          plain([](S& s) { return &s.pushDb; }), planned },
        { "lim_ceil", "Ceiling", linear(-6.0f, 0.0f, 0.1f), -1.0f, unit("dBTP", 1),
          plain([](S& s) { return &s.ceilingDbtp; }), planned },
        { "lim_rel", "Limiter Release", linear(5.0f, 1000.0f, 1.0f, 0.4f), 120.0f, unit("ms", 0),
          plain([](S& s) { return &s.limiterReleaseMs; }), planned },
        { "lim_auto", "Limiter Auto Release", toggle(), 1.0f, noText,
          onOff([](S& s) { return &s.limiterAutoRelease; }), planned },
        { "lim_clip", "Clipper", linear(0.0f, 100.0f, 1.0f), 0.0f, unit("%", 0),
          percent([](S& s) { return &s.clipperAmount; }), planned },
        { "dither", "Dither", choice(ditherChoiceNames), 0.0f, noText,
          ditherList([](S& s) { return &s.ditherBits; }), kept },

        { "sp_mode", "Space", choice(spaceModeNames), 0.0f, noText,
          listIndex([](S& s) { return &s.spaceMode; }), kept },
        { "sp_amt", "Space Amount", linear(0.0f, 100.0f, 1.0f), 70.0f, unit("%", 0),
          percent([](S& s) { return &s.spaceAmount; }), kept },
        { "sp_mix", "Space Mix", linear(0.0f, 100.0f, 1.0f), 100.0f, unit("%", 0),
          percent([](S& s) { return &s.spaceMix; }), kept },

        { "as_genre", "Style", choice(styleChoiceNames), 18.0f, noText,
          choiceIndex([](A& a) { return &a.style; }), kept },
        { "as_char", "Character", choice(characterChoiceNames), 1.0f, noText,
          choiceIndex([](A& a) { return &a.character; }), kept },
        { "as_loud", "Loudness", choice(loudnessChoiceNames), 1.0f, noText,
          choiceIndex([](A& a) { return &a.loudnessChoice; }), kept },
        { "as_custom", "Custom LUFS", linear(-30.0f, -5.0f, 0.5f), -12.0f, unit("LUFS", 1),
          choicePlain([](A& a) { return &a.customLufs; }), kept },
    } };
    // clang-format on
    return table;
}

// Finds the row whose number accessor, applied to this same settings object, returns the given
// address, so field must point into settings. For example, &probe.ceilingDbtp gives 63, the
// Ceiling row. Rows without a number accessor are skipped, and when no row matches the result is
// size, one past the last row.
std::size_t ParameterTable::indexOfField(ChainSettings& settings, const double* field) noexcept
{
    const auto& table = rows();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].field.number != nullptr && table[i].field.number(settings) == field)
            return i;
    return size;
}
