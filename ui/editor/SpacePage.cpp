/*
 * Builds the Space page from the "sp_mode" choice parameter and two knobs. The constructor makes
 * one button per choice name and only then attaches to the parameter, so the attachment's first
 * update finds every button. Clicks leave through the attachment and come back through showMode,
 * which alone sets the toggles. resized splits the bounds into the two card rectangles and places
 * the controls in them. paint draws cards, captions and note into those stored rectangles, so
 * nothing lands in place before the first resized.
 */
#include "ui/editor/SpacePage.h"

#include "processor/EditorAccess.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

namespace
{
// Pixel sizes; the knobs card is 170 wide at the right, or the whole page when that is narrower.
constexpr int knobsCardWidth = 170;
constexpr int cardGap = 10;
constexpr int cardInset = 12;
constexpr int modesTitleStrip = 22;
constexpr int knobsTitleStrip = 24;

constexpr int offButtonWidth = 110;
constexpr int offButtonHeight = 26;
constexpr int columnGap = 8;
constexpr int captionHeight = 18;
constexpr int modeButtonHeight = 34;
constexpr int modeButtonGap = 6;
constexpr int knobHeight = 92;

// Example: a 300 x 200 card with a 22 px title strip leaves a 276 x 154 inner area.
juce::Rectangle<int> cardInner(juce::Rectangle<int> card, int title)
{
    auto inner = card.reduced(cardInset);
    inner.removeFromTop(title);
    return inner;
}
} // namespace

// Built once on first call; index 0 ("Off") is in no group, as it has its own row above the
// columns.
const std::array<SpacePage::ModeGroup, SpacePage::groupCount>& SpacePage::modeGroups()
{
    static const std::array<ModeGroup, groupCount> groups { {
        { "On location", { 1, 2 } },
        { "Everyday speakers", { 3, 4, 5, 6 } },
        { "Through a wall", { 7, 8, 9 } },
        { "Old broadcast", { 10, 11, 12, 13 } },
        { "Old formats", { 14, 15, 16, 17 } },
    } };
    return groups;
}

SpacePage::SpacePage(EditorAccess& editor) : SpacePage(editor.getParameterState()) {}

SpacePage::SpacePage(juce::AudioProcessorValueTreeState& parameters)
    : amountKnob(parameters, "sp_amt", "Amount", false, 3), mixKnob(parameters, "sp_mix", "Mix", false, 3)
{
    // Names come only from a choice parameter; if "sp_mode" is missing or of another kind, no mode
    // button is made.
    auto* parameter = parameters.getParameter("sp_mode");
    juce::StringArray names;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
        names = choice->choices;

    for (int mode = 0; mode < names.size(); ++mode)
    {
        auto* button = modeButtons.add(new juce::TextButton(names[mode]));
        button->setButtonText(names[mode]);
        button->setClickingTogglesState(false); // lit only by the parameter, below
        zui::refuseKeyboardFocus(*button);
        // The captured index is the mode written, which matches the choice because buttons are
        // added in choice order.
        button->onClick = [this, mode] {
            if (modeAttachment != nullptr)
                modeAttachment->setValueAsCompleteGesture(static_cast<float>(mode));
        };
        addAndMakeVisible(button);
    }

    if (parameter != nullptr)
    {
        modeAttachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float value) { showMode(value); }, nullptr);
        modeAttachment->sendInitialUpdate();
    }

    addAndMakeVisible(amountKnob);
    addAndMakeVisible(mixKnob);
}

SpacePage::~SpacePage()
{
    // No parameter change may reach a button that is being deleted.
    modeAttachment.reset();
}

void SpacePage::showMode(float value)
{
    // Rounded to the nearest index; a value with no matching button leaves all of them off.
    const int mode = juce::roundToInt(value);
    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState(i == mode, juce::dontSendNotification);
    repaint();
}

void SpacePage::resized()
{
    auto area = getLocalBounds();
    // A page up to 180 px wide leaves the modes card with no width, since the gap is taken from
    // whatever is left.
    knobsCardArea = area.removeFromRight(std::min(knobsCardWidth, area.getWidth()));
    area.removeFromRight(cardGap);
    modesCardArea = area;

    layOutModesCard();
    layOutKnobsCard();
}

void SpacePage::layOutModesCard()
{
    auto inner = cardInner(modesCardArea, modesTitleStrip);
    const auto offRow = inner.removeFromTop(std::min(offButtonHeight, inner.getHeight()));
    if (!modeButtons.isEmpty())
        modeButtons[0]->setBounds(offRow.withWidth(std::min(offButtonWidth, offRow.getWidth())));
    inner.removeFromTop(8);

    // Five columns with four gaps between them inside the card's insets.
    const int c = std::max((modesCardArea.getWidth() - 2 * cardInset - 4 * columnGap) / groupCount, 0);
    groupCaptionAreas.clear();
    for (int g = 0; g < groupCount; ++g)
    {
        // The intersection trims a column that would reach past the inner area.
        auto column = juce::Rectangle<int>(inner.getX() + g * (c + columnGap), inner.getY(), c, inner.getHeight())
                          .getIntersection(inner);
        groupCaptionAreas.push_back(column.removeFromTop(captionHeight));
        for (const int mode : modeGroups()[static_cast<size_t>(g)].modes)
        {
            // A mode beyond the parameter's choices gets no button, but its gap is still taken.
            if (mode < modeButtons.size())
                modeButtons[mode]->setBounds(column.removeFromTop(modeButtonHeight));
            column.removeFromTop(modeButtonGap);
        }
    }
}

void SpacePage::layOutKnobsCard()
{
    auto inner = cardInner(knobsCardArea, knobsTitleStrip);
    // Amount over mix with 4 px between; what is left below a further 12 px holds the note.
    amountKnob.setBounds(inner.removeFromTop(knobHeight));
    inner.removeFromTop(4);
    mixKnob.setBounds(inner.removeFromTop(knobHeight));
    inner.removeFromTop(12);
    noteArea = inner;
}

void SpacePage::paint(juce::Graphics& g)
{
    const zui::Palette& palette = zui::DravonLook::paletteOf(*this);
    zui::drawCard(g, palette, modesCardArea, "Space: where is it playing?", true);
    zui::drawCard(g, palette, knobsCardArea, {}, false);

    g.setColour(palette.textDim);
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    // Captions follow the group order; before the first resized the vector is empty and none is
    // drawn.
    for (size_t i = 0; i < groupCaptionAreas.size(); ++i)
        g.drawText(juce::String(modeGroups()[i].title).toUpperCase(), groupCaptionAreas[i],
                   juce::Justification::centredLeft, true);

    g.setFont(juce::Font(11.5f, juce::Font::plain));
    g.drawFittedText("Comes after the limiter. Great for film scenes and for checking how the master translates. "
                     "Set it back to Off for a release master.",
                     noteArea, juce::Justification::topLeft, 6, 0.0f);
}
