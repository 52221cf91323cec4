/*
 * Keeps a combo box and "as_genre" in step: a choice goes out through onChange and the attachment,
 * and every change of the parameter comes back through showStyle. Item IDs cannot be 0, which the
 * combo box reserves for no selection, so the neutral item is 1 and style i is i + 2.
 */
#include "ui/editor/StylePicker.h"

#include "engine/planner/StyleProfiles.h"
#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"

namespace
{
// Example: style 0 is item 2 and item 19 is style 17; neutralStyleIndex maps to 1 both ways.
constexpr int neutralItemId = 1;
}

StylePicker::StylePicker(juce::AudioProcessorValueTreeState& state)
{
    comboBox.addItem("No style (neutral)", neutralItemId);
    comboBox.addSeparator();
    for (int i = 0; i < styleCount; ++i)
        comboBox.addItem(zui::utf8(getStyleProfile(i).name), itemIdForStyle(i));
    comboBox.setTooltip("Pick the style of music, or leave it on No style for a neutral master.");
    comboBox.onChange = [this] {
        const int id = comboBox.getSelectedId();
        // An ID of 0, no item selected, writes nothing.
        if (id > 0 && attachment != nullptr)
            attachment->setValueAsCompleteGesture(static_cast<float>(styleForItemId(id)));
    };
    // The list opens with a click; arrows and Return never change the style unasked.
    zui::refuseKeyboardFocus(comboBox);
    addAndMakeVisible(comboBox);

    if (auto* parameter = state.getParameter("as_genre"))
    {
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float value) { showStyle(value); }, nullptr);
        // All items exist by now, so the current style is shown at once.
        attachment->sendInitialUpdate();
    }
}

StylePicker::~StylePicker() { attachment.reset(); }

int StylePicker::itemIdForStyle(int styleIndex)
{
    return styleIndex == neutralStyleIndex ? neutralItemId : styleIndex + 2;
}

int StylePicker::styleForItemId(int itemId) { return itemId == neutralItemId ? neutralStyleIndex : itemId - 2; }

void StylePicker::showStyle(float value)
{
    // Without notification, so a change from the host is not written back.
    comboBox.setSelectedId(itemIdForStyle(juce::roundToInt(value)), juce::dontSendNotification);
}

void StylePicker::resized() { comboBox.setBounds(getLocalBounds()); }
