/*
 * Shows the integer choice of the "as_loud" parameter on four buttons: the first three write their
 * own index, and the fourth opens a menu of choices 3 to 7 and then names the chosen one. The
 * ParameterAttachment calls showChoice on each parameter update, and only showChoice sets toggle
 * states and the fourth button's text. A click only writes the parameter through writeChoice, so a
 * button lights once the value comes back from the parameter.
 */
#include "ui/editor/LoudnessPicker.h"

#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"

#include <algorithm>

namespace
{
// The fourth button's index in buttons, and also the number of buttons that write their own index
// as the choice.
constexpr int moreButtonIndex = 3;
constexpr int firstMenuChoice = 3; // the choices from here on live in the menu

// One entry of the More menu: the parameter value it writes, the menu's text, and the fourth
// button's text while it is the current choice.
struct MenuChoice
{
    int choice;
    const char* menuText;
    const char* shortName;
};

// Lists the choices from firstMenuChoice on; moreButtonText gives plain "More", without the arrow,
// for a choice of 3 or more that is missing here.
constexpr MenuChoice menuChoices[] {
    { 3, "Streaming (-14 LUFS)", "Stream -14" },
    { 4, "Apple Music (-16 LUFS)", "Apple -16" },
    { 5, "Broadcast / film (-23 LUFS)", "Broadcast" },
    { 6, "Match the reference track", "Match ref" },
    { 7, "Custom (set below)", "Custom" },
};

// A menu item's ID is its choice plus one, so that 0 stays "dismissed".
constexpr int itemIdForChoice(int choice) { return choice + 1; }
} // namespace

LoudnessPicker::LoudnessPicker(juce::AudioProcessorValueTreeState& state)
{
    for (const char* text : { "Gentle", "Balanced", "Loud", "More" })
    {
        auto* button = buttons.add(new juce::TextButton(text));
        // A click never flips the toggle state itself; only showChoice sets it from the parameter.
        button->setClickingTogglesState(false);
        zui::refuseKeyboardFocus(*button);
        addAndMakeVisible(button);
    }
    buttons[moreButtonIndex]->setButtonText(moreButtonText(currentChoice));

    for (int i = 0; i < moreButtonIndex; ++i)
        buttons[i]->onClick = [this, i] { writeChoice(i); };
    buttons[moreButtonIndex]->onClick = [this] { showMoreMenu(); };

    // Without an "as_loud" parameter the picker keeps showing choice 1, and clicks write nothing.
    parameter = state.getParameter("as_loud");
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float value) { showChoice(value); }, nullptr);
        attachment->sendInitialUpdate(); // onChange is still empty here
    }
}

LoudnessPicker::~LoudnessPicker()
{
    // The attachment goes first, so no parameter update can reach showChoice while the buttons are
    // being destroyed.
    attachment.reset();
    buttons.clear();
}

juce::String LoudnessPicker::moreButtonText(int choice)
{
    const auto arrow = zui::utf8(" \xe2\x96\xbe"); // a blank and a small down triangle
    if (choice < firstMenuChoice)
        return "More" + arrow;
    // Choice 5, for example, gives "Broadcast ▾".
    for (const auto& item : menuChoices)
        if (item.choice == choice)
            return item.shortName + arrow;
    return "More";
}

void LoudnessPicker::showChoice(float value)
{
    // The attachment delivers the value in the parameter's own range, so rounding gives the index:
    // 2.0 gives 2, "Loud".
    currentChoice = juce::roundToInt(value);
    for (int i = 0; i < moreButtonIndex; ++i)
        buttons[i]->setToggleState(currentChoice == i, juce::dontSendNotification);
    // The fourth button lights for any menu choice: 6 lights it and names it "Match ref".
    buttons[moreButtonIndex]->setToggleState(currentChoice >= firstMenuChoice, juce::dontSendNotification);
    buttons[moreButtonIndex]->setButtonText(moreButtonText(currentChoice));
    if (onChange)
        onChange(currentChoice);
}

juce::PopupMenu LoudnessPicker::createMoreMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    for (const auto& item : menuChoices)
        menu.addItem(itemIdForChoice(item.choice), item.menuText, true, item.choice == currentChoice);
    return menu;
}

void LoudnessPicker::handleMoreMenuResult(int result)
{
    // Turns an item ID back into its choice: ID 6 writes choice 5, and 0 from a dismissed menu
    // writes nothing.
    if (result > 0)
        writeChoice(result - 1);
}

void LoudnessPicker::showMoreMenu()
{
    auto* more = buttons[moreButtonIndex];
    // The menu opens at the mouse, tied to the More button; the SafePointer drops the result if
    // the picker was deleted while the menu was open.
    createMoreMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(more).withMousePosition().withDeletionCheck(*this),
        [safe = juce::Component::SafePointer<LoudnessPicker>(this)](int result) {
            if (safe != nullptr)
                safe->handleMoreMenuResult(result);
        });
}

void LoudnessPicker::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Four equal quarters, each of the first three 3 pixels narrower to leave a gap; the fourth
    // takes the remainder. With width 203, q is 50, the cells are 47 wide at 0, 50 and 100, and
    // More sits at 150 with width 53.
    const int q = w / 4;
    const int cell = std::max(q - 3, 0);
    for (int i = 0; i < moreButtonIndex; ++i)
        buttons[i]->setBounds(i * q, 0, cell, h);
    buttons[moreButtonIndex]->setBounds(3 * q, 0, std::max(w - 3 * q, 0), h);
}

void LoudnessPicker::writeChoice(int choice)
{
    // One complete gesture even when the choice is the current one: the host sees the user's
    // choice as it was made.
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    // The choice is an index in the parameter's range, converted to 0..1 before it is sent to the
    // host.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(choice)));
    parameter->endChangeGesture();
}
