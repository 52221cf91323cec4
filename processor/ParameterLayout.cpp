/*
 * Turns each parameter-table row into a framework parameter, and supplies the texts that float
 * parameters show in the host along with the parsers that read typed text back.
 * createParameterLayout walks ParameterTable::rows() in order and moves each new parameter into
 * the layout, so host order is table order. makeParameter picks a float, bool or choice parameter
 * from the row's range kind. attributesFor picks the value texts from the row's text kind. The ID,
 * name and choice-list helpers serve the table too: its choice rows name list functions such as
 * warmthTypeNames.
 */
#include "processor/ParameterLayout.h"

#include "engine/chain/BandCurve.h"
#include "engine/planner/StyleProfiles.h"
#include "processor/FiniteBoolParameter.h"
#include "processor/FiniteFloatParameter.h"
#include "processor/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Formats one double with a printf format into a 64-byte buffer. snprintf cuts longer output short
// instead of writing past the buffer, and the format must take exactly one double.
juce::String formatNumber(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return juce::String(text);
}

// Whole numbers with halves going to the even neighbour (the default rounding mode).
juce::String wholeNumber(float value) { return formatNumber("%.0f", std::nearbyint(static_cast<double>(value))); }

// A host text field typed back into a frequency: a leading number, in kHz when a "k"
// follows it. Without this "1.50 kHz" would read as 1.5 Hz.
float parseFrequencyText(const juce::String& text)
{
    const auto trimmed = text.trim();
    // getFloatValue reads only the leading number, so "1.50 kHz" gives 1.5.
    const auto value = trimmed.getFloatValue();
    // Stripping the number's characters from the start leaves the unit. "1.50 kHz" leaves "khz",
    // so the result is 1500, while "250 Hz" leaves "hz" and stays 250.
    const auto unit = trimmed.trimCharactersAtStart("+-0123456789.eE ").toLowerCase();
    return unit.startsWith("k") ? value * 1000.0f : value;
}

// "Off" (or any text without a number) reads as the bottom of the range.
std::function<float(const juce::String&)> offOrFrequency(float offValue)
{
    // Captures the off value by copy. The comparison ignores case and surrounding spaces, so " OFF
    // " also gives the off value.
    return [offValue](const juce::String& text) {
        if (text.trim().equalsIgnoreCase("off"))
            return offValue;
        return parseFrequencyText(text);
    };
}

// TextKind::none and any unlisted value get default attributes, which leaves the parameter's text
// to the framework.
juce::AudioParameterFloatAttributes attributesFor(const ParameterTable::Text& text)
{
    switch (text.kind)
    {
        case ParameterTable::TextKind::unit:
            return makeUnitAttributes(text.unit, text.decimals);
        case ParameterTable::TextKind::frequency:
            return makeFrequencyAttributes();
        case ParameterTable::TextKind::lowCut:
            return makeLowCutAttributes();
        case ParameterTable::TextKind::bassMono:
            return makeBassMonoAttributes();
        case ParameterTable::TextKind::none:
            break;
    }
    return {};
}

// Every parameter gets version 1 in its ID. A toggle's default is true above 0.5. A choice default
// is truncated to an index, so Style's 18.0 becomes 18.
std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterTable::Row& row)
{
    const juce::ParameterID id { row.id, 1 };
    const juce::String name(row.name);
    const auto& r = row.range;
    switch (r.kind)
    {
        case ParameterTable::Kind::linear:
            return std::make_unique<FiniteFloatParameter>(
                id, name, juce::NormalisableRange<float>(r.start, r.end, r.step, r.skew), row.defaultValue,
                attributesFor(row.text));
        case ParameterTable::Kind::logFrequency:
            return std::make_unique<FiniteFloatParameter>(id, name, makeLogFrequencyRange(r.start, r.end),
                                                          row.defaultValue, attributesFor(row.text));
        case ParameterTable::Kind::toggle:
            return std::make_unique<FiniteBoolParameter>(id, name, row.defaultValue > 0.5f);
        case ParameterTable::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, name, r.choices(),
                                                                static_cast<int>(row.defaultValue));
    }
    return {};
}
} // namespace

juce::NormalisableRange<float> makeLogFrequencyRange(float start, float end)
{
    // The forward map is exponential: on 30 to 18000 Hz, a proportion of 0.5 gives 30 × √600,
    // about 735 Hz. The inverse takes logarithms, so start must be above 0. The snap only limits
    // the value, with no step.
    return juce::NormalisableRange<float>(
        start, end, [](float lo, float hi, float proportion) { return lo * std::pow(hi / lo, proportion); },
        [](float lo, float hi, float value) { return std::log(value / lo) / std::log(hi / lo); },
        // Continuous, but never outside the range: a host or a plan may hand in anything.
        [](float lo, float hi, float value) { return juce::jlimit(lo, hi, value); });
}

juce::AudioParameterFloatAttributes makeUnitAttributes(const char* unit, int decimals)
{
    const juce::String unitText(unit);
    return juce::AudioParameterFloatAttributes().withLabel(unitText).withStringFromValueFunction(
        [unitText, decimals](float value, int) {
            // With decimals 1 this builds "%.1f", so 3 shows as "3.0". With decimals 0 it uses
            // %.6g, which drops trailing zeros, so 250 shows as "250".
            const auto number = decimals > 0 ? formatNumber(("%." + juce::String(decimals) + "f").toRawUTF8(),
                                                            static_cast<double>(value))
                                             : formatNumber("%.6g", static_cast<double>(value));
            // The Q rows pass an empty unit and show the bare number, such as "1.00". The
            // maximum-length argument is ignored.
            return unitText.isEmpty() ? number : number + " " + unitText;
        });
}

// From 1000 Hz on, the text shows kHz with two decimals (1500 gives "1.50 kHz"). Below that it
// shows whole Hz, so 999.6 shows as "1000 Hz" and not in kHz.
juce::String formatFrequencyText(float hz)
{
    if (hz >= 1000.0f)
        return formatNumber("%.2f", static_cast<double>(hz) / 1000.0) + " kHz";
    return wholeNumber(hz) + " Hz";
}

// Whole Hz at any size: 1500 gives "1500 Hz".
juce::String formatWholeHzText(float hz) { return wholeNumber(hz) + " Hz"; }

juce::AudioParameterFloatAttributes makeFrequencyAttributes()
{
    // The Hz label plus a text and a parser that round-trip: "1.50 kHz" typed back reads 1500.
    return juce::AudioParameterFloatAttributes()
        .withLabel("Hz")
        .withStringFromValueFunction([](float value, int) { return formatFrequencyText(value); })
        .withValueFromStringFunction(parseFrequencyText);
}

juce::AudioParameterFloatAttributes makeLowCutAttributes()
{
    // The low-cut range starts at 10 Hz, so its bottom reads "Off", and typing "Off" sets 10.
    // There is no label because the text carries its own unit.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction(
            [](float value, int) { return value <= 10.5f ? juce::String("Off") : formatWholeHzText(value); })
        .withValueFromStringFunction(offOrFrequency(10.0f));
}

juce::AudioParameterFloatAttributes makeBassMonoAttributes()
{
    // The bass-mono range is 0 to 300 in whole steps, so 0 to 19 read "Off" and 20 reads "20 Hz".
    // Typing "Off" sets 0.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction(
            [](float value, int) { return value < 20.0f ? juce::String("Off") : formatWholeHzText(value); })
        .withValueFromStringFunction(offOrFrequency(0.0f));
}

juce::String toneBandParamId(int band) { return "tb_" + juce::String(band); }

juce::String toneBandParamName(int band)
{
    const double centre = toneBandCentres[static_cast<std::size_t>(band)];
    // Centres of 1000 and up are shown in k with %.6g, which drops trailing zeros: 1000 gives
    // "Tone 1k" and 31.5 gives "Tone 31.5". band must be a valid index into toneBandCentres.
    if (centre >= 1000.0)
        return "Tone " + formatNumber("%.6g", centre / 1000.0) + "k";
    return "Tone " + formatNumber("%.6g", centre);
}

juce::String bellParamId(int bell, const char* field) { return "eq_b" + juce::String(bell) + "_" + field; }

juce::String bandParamId(int band, const char* field)
{
    // band must be 0, 1 or 2, since there are only three short forms.
    static const char* const shortForms[3] { "lo", "mid", "hi" };
    return juce::String("mb_") + shortForms[band] + "_" + field;
}

juce::StringArray styleChoiceNames()
{
    juce::StringArray names;
    // One name per style profile in index order, then the neutral entry, whose index is
    // styleCount.
    for (int i = 0; i < styleCount; ++i)
        names.add(getStyleProfile(i).name);
    names.add("No style (neutral)");
    return names;
}

juce::StringArray spaceModeNames()
{
    // A choice parameter stores its position in this list, and the table copies that position into
    // spaceMode as an index. The order therefore gives each index its meaning; position 0 is Off.
    return { "Off",
             "Boombox",
             "Outside the Club",
             "Car Stereo",
             "Phone Speaker",
             "Laptop",
             "Cheap Earbuds",
             "Neighbour's Party",
             "Upstairs Apartment",
             "Underwater",
             "AM Radio",
             "Transistor Radio",
             "Megaphone",
             "Old TV",
             "Worn Vinyl",
             "Pocket Cassette",
             "VHS Tape",
             "78 RPM" };
}

juce::StringArray loudnessChoiceNames()
{
    return { "Gentle", "Balanced", "Loud", "Streaming -14", "Apple -16", "Broadcast -23", "Match Reference", "Custom" };
}

juce::StringArray warmthTypeNames() { return { "Tape", "Tube", "Console" }; }

// This order must match plainValueOf in the table, which gives position 1 for 24 bits and 2 for
// 16.
juce::StringArray ditherChoiceNames() { return { "Off", "24-bit", "16-bit" }; }

juce::StringArray characterChoiceNames() { return { "Warm", "Balanced", "Bright" }; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    // One parameter per row, in row order.
    for (const auto& row : ParameterTable::rows())
        list.push_back(makeParameter(row));
    // Move iterators hand each unique_ptr over to the layout, leaving the vector's pointers null.
    return { std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()) };
}
