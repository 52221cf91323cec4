/*
 * Builds everything the widget gallery draws, once, from a single processor. The constructor's
 * order matters: setParameters writes values into the processor's parameter state, computeTarget
 * reads those same values back to build the target curve, tolerances, target loudness and
 * tone-match response, and playProgramme then runs synthetic programme through processBlock with
 * those settings. Output is gathered into ticks and pushed into a spectrum model, a loudness
 * history point is taken every third tick, and the meter readings left after the last block are
 * copied into the public fields.
 */
#include "tools/ui-gallery/GalleryData.h"

#include "engine/dsp/ToneMatchEq.h"
#include "engine/planner/StyleProfiles.h"
#include "tests/common/SyntheticSong.h"
#include "ui/kit/SpectrumModel.h"
#include "ui/kit/Text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Ticks are built from whole 512-sample blocks and end at the first block that reaches this count,
// so a real tick is 4 blocks, 2048 samples, about 42.7 ms at 48 kHz.
constexpr int samplesPerTick = 1600; // 33.3 ms at 48 kHz
} // namespace

GalleryData::GalleryData(DravonAudioProcessor& processor)
{
    setParameters(processor);
    computeTarget(processor);
    playProgramme(processor);
}

void GalleryData::setParameters(DravonAudioProcessor& processor)
{
    // Values are plain units; each parameter's own convertTo0to1 maps them into its range before
    // they are set.
    const std::pair<const char*, float> values[] {
        { "sat_drive", 0.0f },  // a knob at its minimum
        { "sp_amt", 50.0f },    // at the middle
        { "lim_clip", 100.0f }, // at its maximum
        { "eq_ls_g", -6.0f },   // bipolar, below the middle
        { "lim_push", 12.0f },  // a master near the streaming target, with the limiter working
        { "st_width", 150.0f }, // a band accent
        { "tb_0", 3.0f },       { "tb_1", 2.0f },     { "tb_2", 0.5f },   { "tb_3", -1.5f },    { "tb_4", -2.5f },
        { "tb_5", 0.0f },       { "tb_6", 1.0f },     { "tb_7", 2.5f },   { "tb_8", 4.0f },     { "tb_9", 6.0f },
        { "mb_on", 0.0f },      { "lim_on", 1.0f },   { "sat_on", 1.0f }, { "sat_type", 1.0f }, { "dither", 2.0f },
        { "as_loud", 3.0f },    { "as_genre", 0.0f }, { "gl_on", 1.0f },  { "gl_thr", -24.0f },
    };
    // As the host would set them: through the parameter state only.
    for (const auto& [id, value] : values)
        if (auto* parameter = processor.parameters.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void GalleryData::computeTarget(DravonAudioProcessor& processor)
{
    const auto& state = processor.parameters;
    // Reads the plain value stored for an id, not the 0 to 1 form.
    const auto plain = [&state](const char* id) { return static_cast<double>(state.getRawParameterValue(id)->load()); };

    AssistChoices choices;
    // Choice values are stored as floats and rounded to the nearest index; as_char is not set
    // above, so it keeps its default.
    choices.style = static_cast<std::int32_t>(std::lround(plain("as_genre")));
    choices.character = static_cast<std::int32_t>(std::lround(plain("as_char")));
    choices.loudnessChoice = static_cast<std::int32_t>(std::lround(plain("as_loud")));
    targetBands = computeTargetCurve(choices);
    toleranceBands = getToneTolerances();
    targetLufs = computeTargetLufs(choices);
    targetTitle = "TARGET   " + zui::utf8(getStyleProfile(choices.style).name) + " / "
                  + zui::utf8(getCharacterName(choices.character)) + "   " + zui::oneDecimal(targetLufs) + " LUFS";

    // The tone-match curve as the equaliser draws it: the sum of the ten bands' responses.
    eqCurve.assign(SpectrumModel::numPoints, 0.0f);
    for (int band = 0; band < 10; ++band)
    {
        // Each band's gain is scaled by tb_amt as a percentage: tb_9 at 6 dB with tb_amt at 50
        // gives 3 dB. The temporary id string lives to the end of the full expression, so the raw
        // pointer stays valid for the lookup.
        const double gain = plain(("tb_" + juce::String(band)).toRawUTF8()) * plain("tb_amt") / 100.0;
        const BiquadCoeffs c = ToneMatchEq::designBand(band, sampleRate, gain);
        for (int i = 0; i < SpectrumModel::numPoints; ++i)
        {
            // Adding dB values sums the bands as a cascade. A zero or negative magnitude is
            // floored at -150 dB, and so is anything quieter.
            const double m = c.magnitudeAt(SpectrumModel::pointFrequency(i), sampleRate);
            eqCurve[static_cast<std::size_t>(i)] +=
                static_cast<float>(m > 0.0 ? std::max(20.0 * std::log10(m), -150.0) : -150.0);
        }
    }
}

void GalleryData::playProgramme(DravonAudioProcessor& processor)
{
    // Only whole blocks are played, so any final part block of the song is skipped.
    const SyntheticSong song = makeProgrammeSong(10.0, sampleRate, 0.8);
    processor.prepareToPlay(sampleRate, blockSize);

    SpectrumModel model;
    model.setSampleRate(sampleRate);
    // The output of one poll tick, as the editor would drain it from the analyser ring.
    std::vector<float> tickLeft, tickRight;
    // One block of headroom, because a tick can pass samplesPerTick by up to one block before it
    // is flushed.
    tickLeft.reserve(samplesPerTick + blockSize);
    tickRight.reserve(samplesPerTick + blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const MeterReadings& m = processor.meters;

    int ticks = 0;
    const auto total = static_cast<int>(song.left.size());
    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        buffer.copyFrom(0, 0, song.left.data() + start, blockSize);
        buffer.copyFrom(1, 0, song.right.data() + start, blockSize);
        processor.processBlock(buffer, midi);
        tickLeft.insert(tickLeft.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        tickRight.insert(tickRight.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + blockSize);
        if (static_cast<int>(tickLeft.size()) < samplesPerTick)
            continue;

        ++ticks;
        // The whole tick is pushed at once and then cleared, so no samples carry over into the
        // next tick.
        model.pushSamples(tickLeft.data(), tickRight.data(), static_cast<int>(tickLeft.size()), true);
        tickLeft.clear();
        tickRight.clear();
        // One point for every 3 ticks is 6144 samples, about 128 ms. Readings at or below -69 are
        // stored as a flat -70 floor.
        if (ticks % 3 == 0)
        {
            const float shortTerm = m.outShortTerm.load();
            history.push_back(shortTerm > -69.0f ? shortTerm : -70.0f);
        }
    }

    spectrumCurve = model.curve;
    measuredBands = model.bands;
    // Without enough frame weight the balance views are handed no measurement.
    balanceMeasured = model.frameWeight > SpectrumModel::measuredWeight;

    meters.integrated = m.outIntegrated.load();
    meters.shortTerm = m.outShortTerm.load();
    meters.momentary = m.outMomentary.load();
    meters.truePeak = m.truePeakMax.load();
    meters.loudnessRange = m.loudnessRange.load();
    meters.measuredSeconds = m.secondsMeasured.load();
    meters.correlation = m.correlation.load();
    // Slots 0 to 2 hold the three bands, 3 the glue compressor and 4 the limiter; the meter panels
    // copy them in this order.
    for (int b = 0; b < 3; ++b)
        meters.reduction[b] = m.bandGr[b].load();
    meters.reduction[3] = m.glueGr.load();
    meters.reduction[4] = m.limiterGr.load();
}
