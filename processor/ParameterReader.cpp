/*
 * Fills the engine's ChainSettings and AssistChoices from the host's atomic raw parameter values.
 * The constructor sorts the table rows once into chain handles and choice handles. Each handle
 * holds a raw value, the parameter's default as a fallback, and its table Field. Each read loops
 * over one list and lets the Field write the value into the record. Detector values the user does
 * not set are filled in afterwards.
 */
#include "processor/ParameterReader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Detector settings of the multiband bands (low, mid, high) and the glue; the user does not
// set them.
constexpr double bandRmsMs[3] { 20.0, 8.0, 4.0 };
constexpr double glueRmsMs = 8.0;
constexpr double compressorKneeDb = 6.0;

// Broadcast delivery allows at most -1 dBTP, whatever the limiter is set to.
constexpr double broadcastCeilingDbtp = -1.0;
} // namespace

// A NaN or infinite raw value reads as the default, for example -1 for the ceiling.
double ParameterReader::Handle::value() const noexcept
{
    const float v = raw->load();
    return static_cast<double>(std::isfinite(v) ? v : fallback);
}

ParameterReader::ParameterReader(juce::AudioProcessorValueTreeState& state)
{
    ChainSettings probe;
    // The probe only supplies an address, which indexOfField matches to the Ceiling row.
    const auto ceilingRow = ParameterTable::indexOfField(probe, &probe.ceilingDbtp);
    const auto& rows = ParameterTable::rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        auto* parameter = state.getParameter(rows[i].id);
        jassert(parameter != nullptr); // the layout is made from the same table
        const Handle handle { state.getRawParameterValue(rows[i].id),
                              parameter->convertFrom0to1(parameter->getDefaultValue()), &rows[i].field };
        if (rows[i].field.feedsAssistChoices())
            choiceHandles[choiceCount++] = handle;
        else
            chainHandles[chainCount++] = handle;
        // The ceiling row still joins the chain handles; this extra copy lets readAssistChoices
        // read it too.
        if (i == ceilingRow)
            ceiling = handle;
    }
    jassert(ceiling.raw != nullptr);
}

ChainSettings ParameterReader::readChainSettings() const noexcept
{
    ChainSettings s;
    for (std::size_t i = 0; i < chainCount; ++i)
        chainHandles[i].field->read(chainHandles[i].value(), s);

    // These values overwrite whatever the loop left, since no row sets them.
    for (int band = 0; band < 3; ++band)
    {
        s.multiband.band[band].kneeDb = compressorKneeDb;
        s.multiband.band[band].rmsMs = bandRmsMs[band];
    }
    s.glue.kneeDb = compressorKneeDb;
    s.glue.rmsMs = glueRmsMs;
    return s;
}

AssistChoices ParameterReader::readAssistChoices() const noexcept
{
    AssistChoices choices;
    for (std::size_t i = 0; i < choiceCount; ++i)
        choiceHandles[i].field->read(choiceHandles[i].value(), choices);

    choices.ceilingDbtp = ceiling.value();
    // Broadcast caps the ceiling at -1: a ceiling of -0.5 reads -1, while one of -2 stays -2.
    if (choices.loudness() == LoudnessChoice::broadcast)
        choices.ceilingDbtp = std::min(choices.ceilingDbtp, broadcastCeilingDbtp);
    return choices;
}
