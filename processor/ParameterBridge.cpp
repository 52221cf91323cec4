#include "processor/ParameterBridge.h"

#include <cmath>

ParameterBridge::ParameterBridge(juce::AudioProcessorValueTreeState& parameterState)
    : state(parameterState), reader(parameterState)
{
    const auto& rows = ParameterTable::rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        parameterOfRow[i] = state.getParameter(rows[i].id);
        jassert(parameterOfRow[i] != nullptr); // the layout is made from the same table
    }
}

void ParameterBridge::setPlainValue(juce::RangedAudioParameter& parameter, float plainValue)
{
    if (!std::isfinite(plainValue))
        return;
    const auto& range = parameter.getNormalisableRange();
    const float normalised = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(range.snapToLegalValue(plainValue)));

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

void ParameterBridge::setPlainValue(std::size_t row, float plainValue)
{
    if (auto* parameter = parameterOfRow[row])
        setPlainValue(*parameter, plainValue);
}

void ParameterBridge::setParameterValue(const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = state.getParameter(parameterID))
        setPlainValue(*parameter, plainValue);
}

void ParameterBridge::applyMasterResult(const ChainSettings& settings)
{
    // The table's fields point into a record; the plan is read from a copy of its own.
    ChainSettings plan = settings;
    const auto& rows = ParameterTable::rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].writtenByMasterIt)
            setPlainValue(i, rows[i].field.plainValueOf(plan));
}

void ParameterBridge::applyCoachFix(const dravon::CoachFix& fix)
{
    // A fix sets one number of the chain's settings, in the chain's units (the width as a
    // fraction); the table knows the parameter that feeds it and its unit.
    ChainSettings fixed;
    double* field = nullptr;
    switch (fix.kind)
    {
        case CoachFixKind::push:
            field = &fixed.pushDb;
            break;
        case CoachFixKind::toneBand:
            // A band outside 0..9 names no parameter and changes nothing.
            if (fix.bandIndex >= 0 && fix.bandIndex < 10)
                field = &fixed.toneGainDb[fix.bandIndex];
            break;
        case CoachFixKind::bassMono:
            field = &fixed.bassMonoHz;
            break;
        case CoachFixKind::width:
            field = &fixed.width;
            break;
        case CoachFixKind::none:
            break;
    }
    if (field == nullptr)
        return;
    const auto row = ParameterTable::indexOfField(fixed, field);
    jassert(row < ParameterTable::size);
    if (row >= ParameterTable::size)
        return;
    *field = fix.value;
    setPlainValue(row, ParameterTable::rows()[row].field.plainValueOf(fixed));
}

juce::ValueTree ParameterBridge::snapshot() { return state.copyState(); }

void ParameterBridge::restoreSnapshot(const juce::ValueTree& saved)
{
    const auto& rows = ParameterTable::rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].field.feedsAssistChoices())
            continue; // the Master It choices are the user's, never swapped
        const auto child = saved.getChildWithProperty("id", juce::String(rows[i].id));
        if (child.isValid() && child.hasProperty("value"))
            setPlainValue(i, static_cast<float>(child.getProperty("value")));
    }
}
