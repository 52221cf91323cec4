#include "processor/ParameterLayout.h"

#include "engine/chain/BandCurve.h"
#include "engine/planner/StyleProfiles.h"
#include "processor/DravonAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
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
    const auto value = trimmed.getFloatValue();
    const auto unit = trimmed.trimCharactersAtStart("+-0123456789.eE ").toLowerCase();
    return unit.startsWith("k") ? value * 1000.0f : value;
}

// "Off" (or any text without a number) reads as the bottom of the range.
std::function<float(const juce::String&)> offOrFrequency(float offValue)
{
    return [offValue](const juce::String& text) {
        if (text.trim().equalsIgnoreCase("off"))
            return offValue;
        return parseFrequencyText(text);
    };
}

using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::ParameterID pid(const juce::String& id) { return juce::ParameterID { id, 1 }; }

void addFloat(ParameterList& list, const juce::String& id, const juce::String& name,
              juce::NormalisableRange<float> range, float defaultValue,
              const juce::AudioParameterFloatAttributes& attributes)
{
    list.push_back(std::make_unique<juce::AudioParameterFloat>(pid(id), name, range, defaultValue, attributes));
}

void addLinear(ParameterList& list, const juce::String& id, const juce::String& name, float start, float end,
               float step, float defaultValue, const char* unit, int decimals, float skew = 1.0f)
{
    addFloat(list, id, name, juce::NormalisableRange<float>(start, end, step, skew), defaultValue,
             makeUnitAttributes(unit, decimals));
}

void addFrequency(ParameterList& list, const juce::String& id, const juce::String& name, float start, float end,
                  float defaultValue)
{
    addFloat(list, id, name, makeLogFrequencyRange(start, end), defaultValue, makeFrequencyAttributes());
}

void addSwitch(ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back(std::make_unique<juce::AudioParameterBool>(pid(id), name, defaultValue));
}

void addChoice(ParameterList& list, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
               int defaultIndex)
{
    list.push_back(std::make_unique<juce::AudioParameterChoice>(pid(id), name, choices, defaultIndex));
}

void addInputAndTone(ParameterList& list)
{
    addLinear(list, "in_trim", "Input Trim", -24.0f, 24.0f, 0.1f, 0.0f, "dB", 1);
    for (int band = 0; band < 10; ++band)
        addLinear(list, toneBandParamId(band), toneBandParamName(band), -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1);
    addLinear(list, "tb_amt", "Tone Amount", 0.0f, 150.0f, 1.0f, 100.0f, "%", 0);
}

void addEqualiser(ParameterList& list)
{
    addFloat(list, "eq_lc", "Low Cut", makeLogFrequencyRange(10.0f, 300.0f), 10.0f, makeLowCutAttributes());
    addSwitch(list, "eq_lc24", "Low Cut 24 dB", false);
    addFrequency(list, "eq_ls_f", "Low Shelf Freq", 20.0f, 500.0f, 80.0f);
    addLinear(list, "eq_ls_g", "Low Shelf Gain", -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1);

    const float bellDefaults[3] { 250.0f, 1500.0f, 5000.0f };
    for (int bell = 1; bell <= 3; ++bell)
    {
        const auto name = "Bell " + juce::String(bell);
        addFrequency(list, bellParamId(bell, "f"), name + " Freq", 30.0f, 18000.0f, bellDefaults[bell - 1]);
        addLinear(list, bellParamId(bell, "g"), name + " Gain", -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1);
        addLinear(list, bellParamId(bell, "q"), name + " Q", 0.3f, 6.0f, 0.01f, 1.0f, "", 2, 0.5f);
    }

    addFrequency(list, "eq_hs_f", "High Shelf Freq", 1000.0f, 20000.0f, 10000.0f);
    addLinear(list, "eq_hs_g", "High Shelf Gain", -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1);
}

void addStereo(ParameterList& list)
{
    addFloat(list, "st_mono", "Bass Mono", juce::NormalisableRange<float>(0.0f, 300.0f, 1.0f), 0.0f,
             makeBassMonoAttributes());
    addLinear(list, "st_width", "Width", 0.0f, 200.0f, 1.0f, 100.0f, "%", 0);
}

void addMultiband(ParameterList& list)
{
    addSwitch(list, "mb_on", "Multiband On", false);
    addFrequency(list, "mb_x1", "Low Split", 40.0f, 1000.0f, 150.0f);
    addFrequency(list, "mb_x2", "High Split", 1000.0f, 12000.0f, 3000.0f);
    addLinear(list, "mb_mix", "Multiband Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", 0);

    const char* bandWords[3] { "Low", "Mid", "High" };
    const float attackDefaults[3] { 30.0f, 15.0f, 5.0f };
    const float releaseDefaults[3] { 250.0f, 150.0f, 90.0f };
    for (int band = 0; band < 3; ++band)
    {
        const juce::String word(bandWords[band]);
        addLinear(list, bandParamId(band, "thr"), word + " Threshold", -60.0f, 0.0f, 0.1f, -20.0f, "dB", 1);
        addLinear(list, bandParamId(band, "ratio"), word + " Ratio", 1.0f, 10.0f, 0.1f, 2.0f, ":1", 1, 0.5f);
        addLinear(list, bandParamId(band, "att"), word + " Attack", 0.1f, 200.0f, 0.1f, attackDefaults[band], "ms", 1,
                  0.4f);
        addLinear(list, bandParamId(band, "rel"), word + " Release", 10.0f, 2000.0f, 1.0f, releaseDefaults[band], "ms",
                  0, 0.4f);
        addLinear(list, bandParamId(band, "gain"), word + " Gain", -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1);
    }
}

void addGlue(ParameterList& list)
{
    addSwitch(list, "gl_on", "Glue On", false);
    addLinear(list, "gl_thr", "Glue Threshold", -40.0f, 0.0f, 0.1f, -18.0f, "dB", 1);
    addLinear(list, "gl_ratio", "Glue Ratio", 1.0f, 10.0f, 0.1f, 2.0f, ":1", 1, 0.5f);
    addLinear(list, "gl_att", "Glue Attack", 0.1f, 100.0f, 0.1f, 30.0f, "ms", 1, 0.4f);
    addLinear(list, "gl_rel", "Glue Release", 10.0f, 1500.0f, 1.0f, 150.0f, "ms", 0, 0.4f);
    addSwitch(list, "gl_auto", "Glue Auto Release", true);
    addLinear(list, "gl_mix", "Glue Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", 0);
    addFrequency(list, "gl_sc", "Glue Sidechain HPF", 20.0f, 300.0f, 90.0f);
    addLinear(list, "gl_makeup", "Glue Makeup", -6.0f, 12.0f, 0.1f, 0.0f, "dB", 1);
}

void addOutput(ParameterList& list)
{
    addSwitch(list, "sat_on", "Warmth On", false);
    addChoice(list, "sat_type", "Warmth Type", { "Tape", "Tube", "Console" }, 0);
    addLinear(list, "sat_drive", "Warmth Drive", 0.0f, 18.0f, 0.1f, 2.0f, "dB", 1);
    addLinear(list, "sat_mix", "Warmth Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", 0);

    addSwitch(list, "lim_on", "Limiter On", true);
    addLinear(list, "lim_push", "Push", -12.0f, 24.0f, 0.01f, 0.0f, "dB", 1);
    addLinear(list, "lim_ceil", "Ceiling", -6.0f, 0.0f, 0.1f, -1.0f, "dBTP", 1);
    addLinear(list, "lim_rel", "Limiter Release", 5.0f, 1000.0f, 1.0f, 120.0f, "ms", 0, 0.4f);
    addSwitch(list, "lim_auto", "Limiter Auto Release", true);
    addLinear(list, "lim_clip", "Clipper", 0.0f, 100.0f, 1.0f, 0.0f, "%", 0);
    addChoice(list, "dither", "Dither", { "Off", "24-bit", "16-bit" }, 0);
}

void addSpaceAndAssist(ParameterList& list)
{
    addChoice(list, "sp_mode", "Space", spaceModeNames(), 0);
    addLinear(list, "sp_amt", "Space Amount", 0.0f, 100.0f, 1.0f, 70.0f, "%", 0);
    addLinear(list, "sp_mix", "Space Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", 0);

    addChoice(list, "as_genre", "Style", styleChoiceNames(), 18);
    addChoice(list, "as_char", "Character", { "Warm", "Balanced", "Bright" }, 1);
    addChoice(list, "as_loud", "Loudness", loudnessChoiceNames(), 1);
    addLinear(list, "as_custom", "Custom LUFS", -30.0f, -5.0f, 0.5f, -12.0f, "LUFS", 1);
}
} // namespace

juce::NormalisableRange<float> makeLogFrequencyRange(float start, float end)
{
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
            const auto number = decimals > 0 ? formatNumber(("%." + juce::String(decimals) + "f").toRawUTF8(),
                                                            static_cast<double>(value))
                                             : formatNumber("%.6g", static_cast<double>(value));
            return unitText.isEmpty() ? number : number + " " + unitText;
        });
}

juce::String formatFrequencyText(float hz)
{
    if (hz >= 1000.0f)
        return formatNumber("%.2f", static_cast<double>(hz) / 1000.0) + " kHz";
    return wholeNumber(hz) + " Hz";
}

juce::String formatWholeHzText(float hz) { return wholeNumber(hz) + " Hz"; }

juce::AudioParameterFloatAttributes makeFrequencyAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel("Hz")
        .withStringFromValueFunction([](float value, int) { return formatFrequencyText(value); })
        .withValueFromStringFunction(parseFrequencyText);
}

juce::AudioParameterFloatAttributes makeLowCutAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction(
            [](float value, int) { return value <= 10.5f ? juce::String("Off") : formatWholeHzText(value); })
        .withValueFromStringFunction(offOrFrequency(10.0f));
}

juce::AudioParameterFloatAttributes makeBassMonoAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction(
            [](float value, int) { return value < 20.0f ? juce::String("Off") : formatWholeHzText(value); })
        .withValueFromStringFunction(offOrFrequency(0.0f));
}

juce::String toneBandParamId(int band) { return "tb_" + juce::String(band); }

juce::String toneBandParamName(int band)
{
    const double centre = toneBandCentres[static_cast<std::size_t>(band)];
    if (centre >= 1000.0)
        return "Tone " + formatNumber("%.6g", centre / 1000.0) + "k";
    return "Tone " + formatNumber("%.6g", centre);
}

juce::String bellParamId(int bell, const char* field) { return "eq_b" + juce::String(bell) + "_" + field; }

juce::String bandParamId(int band, const char* field)
{
    static const char* const shortForms[3] { "lo", "mid", "hi" };
    return juce::String("mb_") + shortForms[band] + "_" + field;
}

juce::StringArray styleChoiceNames()
{
    juce::StringArray names;
    for (int i = 0; i < styleCount; ++i)
        names.add(getStyleProfile(i).name);
    names.add("No style (neutral)");
    return names;
}

juce::StringArray spaceModeNames()
{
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

juce::AudioProcessorValueTreeState::ParameterLayout DravonAudioProcessor::createParameterLayout()
{
    ParameterList list;
    addInputAndTone(list);
    addEqualiser(list);
    addStereo(list);
    addMultiband(list);
    addGlue(list);
    addOutput(list);
    addSpaceAndAssist(list);
    return { std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()) };
}
