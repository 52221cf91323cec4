/*
 * Builds the buttons first and then the attachment, whose first update lights the current choice
 * and sets selected. Clicks write the index, and showChoice, reached only through the attachment,
 * sets the toggles and calls onChange. resized spreads the buttons row by row over a grid of equal
 * cells.
 */
#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

namespace zui
{
ChoiceGrid::ChoiceGrid(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                       juce::StringArray labels)
{
    auto* parameter = state.getParameter(parameterID);
    // Given labels are used as they are; button i still writes index i.
    if (labels.isEmpty())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
            labels = choice->choices;

    for (int i = 0; i < labels.size(); ++i)
    {
        auto* button = buttons.add(new juce::TextButton(labels[i]));
        button->setButtonText(labels[i]);
        button->setClickingTogglesState(false);
        refuseKeyboardFocus(*button);
        button->onClick = [this, i] {
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture(static_cast<float>(i));
        };
        addAndMakeVisible(button);
    }

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float value) { showChoice(value); }, nullptr);
        attachment->sendInitialUpdate(); // onChange is still empty here
    }
    else
    {
        // Buttons are still made, but a click writes nothing.
        setEnabled(false); // nothing to choose
    }
}

ChoiceGrid::~ChoiceGrid() { attachment.reset(); }

void ChoiceGrid::showChoice(float value)
{
    // Set before onChange, so the callback can read it.
    selected = juce::roundToInt(value);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(i == selected, juce::dontSendNotification);
    if (onChange)
        onChange(selected);
}

void ChoiceGrid::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    const int c = std::max(columns, 1);
    const int g = gap;
    // Example: 7 buttons, 3 columns, 200 x 100, gap 4: cells 64 x 30 in 3 rows, button 4 at (68,
    // 34).
    const int cellWidth = (getWidth() - g * (c - 1)) / c;
    const int rows = (n + c - 1) / c;
    const int cellHeight = (getHeight() - g * (rows - 1)) / rows;
    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds((i % c) * (cellWidth + g), (i / c) * (cellHeight + g), cellWidth, cellHeight);
}
} // namespace zui
