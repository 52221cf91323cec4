#include "processor/ParameterReader.h"

#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
// Detector times of the multiband bands (low, mid, high) and the glue; the user does not
// set them.
constexpr double bandRmsMs[3] { 20.0, 8.0, 4.0 };
constexpr double glueRmsMs = 8.0;
constexpr double compressorKneeDb = 6.0;
} // namespace

double ParameterReader::Handle::value() const noexcept
{
    const float v = raw->load();
    return static_cast<double>(std::isfinite(v) ? v : fallback);
}

std::int32_t ParameterReader::Handle::index() const noexcept
{
    return static_cast<std::int32_t>(std::nearbyint(value()));
}

ParameterReader::Handle ParameterReader::find(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter(id);
    jassert(parameter != nullptr);
    return { state.getRawParameterValue(id), parameter->convertFrom0to1(parameter->getDefaultValue()) };
}

ParameterReader::ParameterReader(juce::AudioProcessorValueTreeState& state)
{
    inputTrim = find(state, "in_trim");
    for (int band = 0; band < 10; ++band)
        toneGain[band] = find(state, toneBandParamId(band));
    toneAmount = find(state, "tb_amt");

    lowCut = find(state, "eq_lc");
    lowCut24 = find(state, "eq_lc24");
    lowShelfHz = find(state, "eq_ls_f");
    lowShelfDb = find(state, "eq_ls_g");
    for (int bell = 0; bell < 3; ++bell)
    {
        bellHz[bell] = find(state, bellParamId(bell + 1, "f"));
        bellDb[bell] = find(state, bellParamId(bell + 1, "g"));
        bellQ[bell] = find(state, bellParamId(bell + 1, "q"));
    }
    highShelfHz = find(state, "eq_hs_f");
    highShelfDb = find(state, "eq_hs_g");

    bassMono = find(state, "st_mono");
    width = find(state, "st_width");

    multibandOn = find(state, "mb_on");
    split1 = find(state, "mb_x1");
    split2 = find(state, "mb_x2");
    multibandMix = find(state, "mb_mix");
    for (int band = 0; band < 3; ++band)
    {
        bandThreshold[band] = find(state, bandParamId(band, "thr"));
        bandRatio[band] = find(state, bandParamId(band, "ratio"));
        bandAttack[band] = find(state, bandParamId(band, "att"));
        bandRelease[band] = find(state, bandParamId(band, "rel"));
        bandGain[band] = find(state, bandParamId(band, "gain"));
    }

    glueOn = find(state, "gl_on");
    glueThreshold = find(state, "gl_thr");
    glueRatio = find(state, "gl_ratio");
    glueAttack = find(state, "gl_att");
    glueRelease = find(state, "gl_rel");
    glueAuto = find(state, "gl_auto");
    glueMix = find(state, "gl_mix");
    glueSidechain = find(state, "gl_sc");
    glueMakeup = find(state, "gl_makeup");

    warmthOn = find(state, "sat_on");
    warmthType = find(state, "sat_type");
    drive = find(state, "sat_drive");
    warmthMix = find(state, "sat_mix");

    limiterOn = find(state, "lim_on");
    push = find(state, "lim_push");
    ceiling = find(state, "lim_ceil");
    limiterRelease = find(state, "lim_rel");
    limiterAuto = find(state, "lim_auto");
    clipper = find(state, "lim_clip");
    dither = find(state, "dither");

    spaceMode = find(state, "sp_mode");
    spaceAmount = find(state, "sp_amt");
    spaceMix = find(state, "sp_mix");

    style = find(state, "as_genre");
    character = find(state, "as_char");
    loudness = find(state, "as_loud");
    customLufs = find(state, "as_custom");
}

void ParameterReader::readEqualiser(MasteringEqSettings& eq) const noexcept
{
    eq.lowCutHz = lowCut.value();
    eq.lowCut24 = lowCut24.isOn();
    eq.lowShelfHz = lowShelfHz.value();
    eq.lowShelfDb = lowShelfDb.value();
    for (int bell = 0; bell < 3; ++bell)
    {
        eq.bellHz[bell] = bellHz[bell].value();
        eq.bellDb[bell] = bellDb[bell].value();
        eq.bellQ[bell] = bellQ[bell].value();
    }
    eq.highShelfHz = highShelfHz.value();
    eq.highShelfDb = highShelfDb.value();
}

void ParameterReader::readMultiband(MultibandSettings& multiband) const noexcept
{
    multiband.split1Hz = split1.value();
    multiband.split2Hz = split2.value();
    multiband.mix = multibandMix.value() / 100.0;
    for (int band = 0; band < 3; ++band)
    {
        auto& c = multiband.band[band];
        c.thresholdDb = bandThreshold[band].value();
        c.ratio = bandRatio[band].value();
        c.kneeDb = compressorKneeDb;
        c.attackMs = bandAttack[band].value();
        c.releaseMs = bandRelease[band].value();
        c.rmsMs = bandRmsMs[band];
        multiband.bandGainDb[band] = bandGain[band].value();
    }
}

void ParameterReader::readGlue(CompressorSettings& glue) const noexcept
{
    glue.thresholdDb = glueThreshold.value();
    glue.ratio = glueRatio.value();
    glue.kneeDb = compressorKneeDb;
    glue.attackMs = glueAttack.value();
    glue.releaseMs = glueRelease.value();
    glue.makeupDb = glueMakeup.value();
    glue.mix = glueMix.value() / 100.0;
    glue.rmsMs = glueRmsMs;
    glue.sidechainHz = glueSidechain.value();
    glue.autoRelease = glueAuto.isOn();
}

ChainSettings ParameterReader::readChainSettings() const noexcept
{
    ChainSettings s;
    s.inputTrimDb = inputTrim.value();
    for (int band = 0; band < 10; ++band)
        s.toneGainDb[band] = toneGain[band].value();
    s.toneAmount = toneAmount.value() / 100.0;
    readEqualiser(s.eq);
    s.bassMonoHz = bassMono.value();
    s.width = width.value() / 100.0;
    s.multibandOn = multibandOn.isOn();
    readMultiband(s.multiband);
    s.glueOn = glueOn.isOn();
    readGlue(s.glue);
    s.warmthOn = warmthOn.isOn();
    s.warmthType = warmthType.index();
    s.driveDb = drive.value();
    s.warmthMix = warmthMix.value() / 100.0;
    s.pushDb = push.value();
    s.clipperAmount = clipper.value() / 100.0;
    s.limiterOn = limiterOn.isOn();
    s.ceilingDbtp = ceiling.value();
    s.limiterReleaseMs = limiterRelease.value();
    s.limiterAutoRelease = limiterAuto.isOn();
    s.spaceMode = spaceMode.index();
    s.spaceAmount = spaceAmount.value() / 100.0;
    s.spaceMix = spaceMix.value() / 100.0;
    const auto ditherIndex = dither.index();
    s.ditherBits = ditherIndex == 1 ? 24 : (ditherIndex == 2 ? 16 : 0);
    return s;
}

AssistChoices ParameterReader::readAssistChoices() const noexcept
{
    AssistChoices choices;
    choices.style = style.index();
    choices.character = character.index();
    choices.loudnessChoice = loudness.index();
    choices.customLufs = customLufs.value();
    choices.ceilingDbtp = ceiling.value();
    // Broadcast delivery allows at most -1 dBTP, whatever the limiter is set to.
    if (choices.loudnessChoice == 5)
        choices.ceilingDbtp = std::min(choices.ceilingDbtp, -1.0);
    return choices;
}
