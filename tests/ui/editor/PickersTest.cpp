/*
 * Tests the style and loudness pickers against a real processor's parameter state. For the style
 * combo it checks the item list, the separator and default, the popup's height at the largest
 * scale, and the index mapping. It also checks gestures when choosing and host changes that move
 * the selection without writing back. The loudness buttons are checked for toggle state driven
 * only by the parameter, the More menu for its ticks and results, and the button text for every
 * choice, plus both pickers' layouts. The fixture repeats PageTestBase's parameter helpers and
 * adds itemsOf to flatten a menu.
 */
#include "engine/planner/StyleProfiles.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/ui/support/ComponentRender.h"
#include "tests/ui/support/GestureCounter.h"
#include "ui/editor/LoudnessPicker.h"
#include "ui/editor/StylePicker.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using uitest::GestureCounter;

class Pickers : public ::testing::Test
{
protected:
    DravonAudioProcessor processor;
    // Declared after `processor`, so it binds to parameters that are already constructed; swapping
    // the two declarations would bind it too early.
    juce::AudioProcessorValueTreeState& state = processor.parameters;

    juce::RangedAudioParameter& parameter(const char* id) { return *state.getParameter(id); }
    float plain(const char* id) { return state.getRawParameterValue(id)->load(); }
    void hostSets(const char* id, float plainValue)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(plainValue));
    }

    // A copy of the menu item fields the tests compare, so expectations need not hold references
    // into a PopupMenu.
    struct MenuItemSeen
    {
        int id;
        juce::String text;
        bool ticked, enabled;
    };
    static std::vector<MenuItemSeen> itemsOf(const juce::PopupMenu& menu)
    {
        std::vector<MenuItemSeen> items;
        // The iterator's default is not to recurse, so only the menu's top-level items are
        // collected.
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back({ item.itemID, item.text, item.isTicked, item.isEnabled });
        }
        return items;
    }
};
} // namespace

TEST_F(Pickers, StyleListHasTheNeutralEntryAboveASeparatorAndTheEighteenStyles)
{
    StylePicker picker(state);
    auto& box = picker.getComboBox();
    // 19 combo items: the neutral entry with id 1 and the styles with ids 2 to 19. The separator
    // is no combo item, but the menu iterator below does see it.
    ASSERT_EQ(box.getNumItems(), 19);
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemText(0), "No style (neutral)");
    for (int i = 0; i < styleCount; ++i)
    {
        EXPECT_EQ(box.getItemId(i + 1), i + 2);
        EXPECT_EQ(box.getItemText(i + 1), zui::utf8(getStyleProfile(i).name));
    }
    // The separator sits between the neutral entry and the first style.
    bool separatorAfterNeutral = false;
    int index = 0;
    // The menu walk counts the separator as index 1, right after the neutral entry at index 0.
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next(); ++index)
        if (index == 1)
            separatorAfterNeutral = it.getItem().isSeparator;
    EXPECT_TRUE(separatorAfterNeutral);
    EXPECT_EQ(box.getTooltip(), "Pick the style of music, or leave it on No style for a neutral master.");

    // The parameter's default is no style (18).
    EXPECT_EQ(box.getSelectedId(), 1);
}

// Budget: 1080 - 40 - 24 = 1016 px of screen, which divided by the 1.6 scale allows a list of at
// most 635 px at scale 1.
TEST_F(Pickers, TheWholeStyleListFitsOnAFullHdScreenAtTheLargestWindowScale)
{
    // The list the combo box opens, with the options the look gives it, measured row by row as
    // the menu window lays it out: the rows' ideal heights and the menu's border above and
    // below. The popup scales with the window (at most 1.6); the framework keeps 24 px of the
    // screen free around a menu, and a task bar may take some more.
    constexpr double largestScale = 1.6;
    constexpr int screenHeight = 1080, taskBar = 40, menuMargin = 24;

    zui::DravonLook look;
    StylePicker picker(state);
    picker.setLookAndFeel(&look);
    picker.setSize(520, 44); // its place on the Assist page
    auto& box = picker.getComboBox();
    juce::Label* label = nullptr;
    // The loop keeps the last Label found among the combo box's children; the options are built
    // from it and the box.
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;
    ASSERT_NE(label, nullptr);

    const juce::PopupMenu::Options options = look.getOptionsForComboBoxPopupMenu(box, *label);
    EXPECT_EQ(options.getTargetComponent(), &box);
    // The menu border is counted twice, once above and once below the rows.
    int listHeight = 2 * look.getPopupMenuBorderSizeWithOptions(options);
    int rows = 0;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next(); ++rows)
    {
        const auto& item = it.getItem();
        int width = 0, height = 0;
        look.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator, options.getStandardItemHeight(), width,
                                                  height, options);
        if (!item.isSeparator) // a row keeps room for its text
        {
            EXPECT_GE(height, static_cast<int>(std::ceil(look.getPopupMenuFont().getHeight()))) << item.text;
        }
        listHeight += height;
    }
    EXPECT_EQ(rows, 20); // the neutral entry, the separator and the eighteen styles
    EXPECT_LE(listHeight * largestScale, screenHeight - taskBar - menuMargin) << "list height " << listHeight;
    picker.setLookAndFeel(nullptr);
}

TEST_F(Pickers, StyleIndexAndItemIdMapBothWays)
{
    // The neutral style 18 takes item 1. Any other style s takes item s + 2; for example, style 5
    // gives item 7.
    EXPECT_EQ(StylePicker::itemIdForStyle(18), 1);
    EXPECT_EQ(StylePicker::styleForItemId(1), 18);
    for (int style = 0; style < styleCount; ++style)
    {
        EXPECT_EQ(StylePicker::itemIdForStyle(style), style + 2);
        EXPECT_EQ(StylePicker::styleForItemId(style + 2), style);
    }
}

TEST_F(Pickers, ChoosingAStyleWritesOneGesture)
{
    StylePicker picker(state);
    auto& box = picker.getComboBox();
    const struct
    {
        int itemId;
        float written;
    } cases[] { { 2, 0.0f }, { 19, 17.0f }, { 1, 18.0f } };
    for (const auto& c : cases)
    {
        GestureCounter gestures(parameter("as_genre"));
        box.setSelectedId(c.itemId, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(plain("as_genre"), c.written) << c.itemId;
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
    }

    // The entry already selected writes nothing new.
    GestureCounter gestures(parameter("as_genre"));
    // Item 1 is still selected from the last case, so re-selecting it must start no gesture and
    // change nothing.
    box.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(gestures.begins, 0);
    EXPECT_EQ(gestures.changes, 0);
}

TEST_F(Pickers, AHostChangeMovesTheStyleSelectionWithoutWritingBack)
{
    StylePicker picker(state);
    GestureCounter gestures(parameter("as_genre"));
    hostSets("as_genre", 5.0f);
    // Plain 5 maps to item 5 + 2 = 7.
    EXPECT_EQ(picker.getComboBox().getSelectedId(), 7);
    hostSets("as_genre", 18.0f);
    EXPECT_EQ(picker.getComboBox().getSelectedId(), 1);
    EXPECT_EQ(gestures.begins, 0);  // nothing written back
    // The two changes seen are the host's own writes; the picker adds none while it follows them.
    EXPECT_EQ(gestures.changes, 2); // the host's own two changes only
    EXPECT_FLOAT_EQ(plain("as_genre"), 18.0f);
}

TEST_F(Pickers, LoudnessButtonsWriteTheirChoiceAndLightOnlyThroughTheParameter)
{
    LoudnessPicker picker(state);
    picker.setSize(288, 42);
    // The parameter starts at choice 1, so only button 1 is lit.
    EXPECT_EQ(picker.getCurrentChoice(), 1);
    EXPECT_TRUE(picker.getButton(1).getToggleState());
    EXPECT_EQ(picker.getButton(3).getButtonText(), zui::utf8("More \xe2\x96\xbe"));

    // The buttons do not toggle themselves on a click. After each click, only the parameter's new
    // value decides which button is lit.
    for (const int i : { 1, 0, 2 }) // the current choice first: it is written again all the same
    {
        EXPECT_FALSE(picker.getButton(i).getClickingTogglesState());
        GestureCounter gestures(parameter("as_loud"));
        uitest::click(picker.getButton(i));
        EXPECT_FLOAT_EQ(plain("as_loud"), static_cast<float>(i));
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(picker.getButton(k).getToggleState(), k == i) << i << " " << k;
    }
}

TEST_F(Pickers, LoudnessMoreMenuTicksTheCurrentChoiceAndWritesItsResult)
{
    LoudnessPicker picker(state);
    std::vector<int> changes;
    picker.onChange = [&changes](int c) { changes.push_back(c); };

    // Choice 7 has no button of its own, so it lights the More button (index 3), renames it, and
    // calls onChange once with 7.
    hostSets("as_loud", 7.0f); // Custom, from the host
    ASSERT_EQ(changes, std::vector<int>({ 7 }));
    EXPECT_EQ(picker.getCurrentChoice(), 7);
    EXPECT_TRUE(picker.getButton(3).getToggleState());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(picker.getButton(k).getToggleState());
    EXPECT_EQ(picker.getButton(3).getButtonText(), zui::utf8("Custom \xe2\x96\xbe"));

    const auto items = itemsOf(picker.createMoreMenu());
    const struct
    {
        int id;
        const char* text;
    } expected[] { { 4, "Streaming (-14 LUFS)" },
                   { 5, "Apple Music (-16 LUFS)" },
                   { 6, "Broadcast / film (-23 LUFS)" },
                   { 7, "Match the reference track" },
                   { 8, "Custom (set below)" } };
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_TRUE(items[i].enabled);
        EXPECT_EQ(items[i].ticked, expected[i].id == 8) << expected[i].text;
    }

    {
        GestureCounter gestures(parameter("as_loud"));
        // Id 6 becomes choice 5. The More button then takes that choice's short name.
        picker.handleMoreMenuResult(6); // item 6: Broadcast, choice 5
        EXPECT_FLOAT_EQ(plain("as_loud"), 5.0f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_EQ(picker.getButton(3).getButtonText(), zui::utf8("Broadcast \xe2\x96\xbe"));
    }
    {
        // The current choice chosen again: a gesture, the same value.
        GestureCounter gestures(parameter("as_loud"));
        picker.handleMoreMenuResult(6);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_FLOAT_EQ(plain("as_loud"), 5.0f);
    }
    {
        // A dismissed menu changes nothing.
        GestureCounter gestures(parameter("as_loud"));
        const auto text = picker.getButton(3).getButtonText();
        // A result of 0 is treated as a dismissed menu: no gesture, and the button's text and
        // toggle state stay as they were.
        picker.handleMoreMenuResult(0);
        EXPECT_EQ(gestures.begins, 0);
        EXPECT_EQ(gestures.changes, 0);
        EXPECT_EQ(picker.getButton(3).getButtonText(), text);
        EXPECT_TRUE(picker.getButton(3).getToggleState());
    }

    // Choice 1 has a button of its own, so More goes back to its plain text and unlit state, and
    // onChange reports 1.
    hostSets("as_loud", 1.0f);
    EXPECT_EQ(picker.getButton(3).getButtonText(), zui::utf8("More \xe2\x96\xbe"));
    EXPECT_FALSE(picker.getButton(3).getToggleState());
    EXPECT_EQ(changes.back(), 1);
}

TEST_F(Pickers, MoreButtonNamesEveryMenuChoice)
{
    const char* expected[] { "More", "More", "More", "Stream -14", "Apple -16", "Broadcast", "Match ref", "Custom" };
    // Choices 0 to 2 have their own buttons, so the More button keeps its plain name. Choices 3 to
    // 7 each give a short name, all with the same suffix.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(LoudnessPicker::moreButtonText(c), zui::utf8(expected[c]) + zui::utf8(" \xe2\x96\xbe")) << c;
    // A choice out of the range gives the bare word, with no suffix.
    EXPECT_EQ(LoudnessPicker::moreButtonText(9), "More");
}

TEST_F(Pickers, Layouts)
{
    LoudnessPicker loudness(state);
    loudness.setSize(288, 42);
    // Three 69 px cells with 3 px gaps reach 216; the last cell takes the remaining 288 - 216 =
    // 72.
    const juce::Rectangle<int> cells[] { { 0, 0, 69, 42 }, { 72, 0, 69, 42 }, { 144, 0, 69, 42 }, { 216, 0, 72, 42 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loudness.getButton(i).getBounds(), cells[i]) << i;

    loudness.setSize(10, 20); // quarters of 2 px: the cells keep no negative width
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loudness.getButton(i).getWidth(), 0) << i;
    // The last cell starts at x = 6 and takes the remaining 10 - 6 = 4 px at the full height.
    EXPECT_EQ(loudness.getButton(3).getBounds(), juce::Rectangle<int>(6, 0, 4, 20));

    StylePicker style(state);
    style.setSize(520, 44);
    // The style picker's combo box fills the whole picker.
    EXPECT_EQ(style.getComboBox().getBounds(), juce::Rectangle<int>(0, 0, 520, 44));
}
