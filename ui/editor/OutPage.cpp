/*
 * Builds the OUTPUT page's fourteen controls, binds each to a parameter ID in the constructor, and
 * places them on five cards in two rows. resized splits the height roughly in half, lays out the
 * top row (input, warmth, stereo) and the bottom row (limiter, dither), and stores each card's
 * rectangle. paint draws the cards and the dither note from those stored rectangles, so it depends
 * on resized having run first.
 */
#include "ui/editor/OutPage.h"

#include "processor/EditorAccess.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"

#include <algorithm>

namespace
{
constexpr int rowGap = 8;
constexpr int cardGap = 10;
constexpr int cardInset = 12;
// Height cut from the top of a card's inside to leave room for its title; the dither card keeps a
// taller strip.
constexpr int titleStrip = 20;
constexpr int ditherTitleStrip = 26;

// Fixed widths for the left cards of each row; the last card in a row takes whatever width is
// left, which may be none on a narrow page.
constexpr int inputCardWidth = 130;
constexpr int warmthCardWidth = 330;
constexpr int limiterCardWidth = 520;
constexpr int warmthLeftWidth = 150;
constexpr int limiterLeftWidth = 130;
constexpr int toggleHeight = 26;

// The inside of a card: inset on every side, less the title strip at its top.
juce::Rectangle<int> cardInner(juce::Rectangle<int> card, int title)
{
    auto inner = card.reduced(cardInset);
    inner.removeFromTop(title);
    return inner;
}
} // namespace

// Delegates to the parameter-state constructor, so both constructors build the same page.
OutPage::OutPage(EditorAccess& editor) : OutPage(editor.getParameterState()) {}

OutPage::OutPage(juce::AudioProcessorValueTreeState& parameters)
    : inputTrimKnob(parameters, "in_trim", "Input trim", true, -1), warmthToggle(parameters, "sat_on", "Warmth"),
      warmthTypeGrid(parameters, "sat_type", {}), driveKnob(parameters, "sat_drive", "Drive", false, 2),
      warmthMixKnob(parameters, "sat_mix", "Mix", false, 2), bassMonoKnob(parameters, "st_mono", "Bass mono", false, 5),
      widthKnob(parameters, "st_width", "Width", false, 5), limiterToggle(parameters, "lim_on", "Limiter"),
      limiterAutoReleaseToggle(parameters, "lim_auto", "Auto release"),
      pushKnob(parameters, "lim_push", "Push", true, 1), ceilingKnob(parameters, "lim_ceil", "Ceiling", false, 4),
      limiterReleaseKnob(parameters, "lim_rel", "Release", false, 4),
      clipperKnob(parameters, "lim_clip", "Clipper", false, 2), ditherGrid(parameters, "dither", {})
{
    // Each control becomes a visible child here; its place comes only from resized.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &inputTrimKnob, &warmthToggle, &warmthTypeGrid, &driveKnob, &warmthMixKnob, &bassMonoKnob, &widthKnob,
             &limiterToggle, &limiterAutoReleaseToggle, &pushKnob, &ceilingKnob, &limiterReleaseKnob, &clipperKnob,
             &ditherGrid })
        addAndMakeVisible(c);

    clipperKnob.slider.setTooltip(
        "Soft-clips peaks before the limiter. More = louder with less pumping, but grittier.");
}

OutPage::~OutPage() = default;

void OutPage::resized()
{
    auto area = getLocalBounds();
    // The top row gets half the height less 4, never below zero. A height of 400 gives a 196 top
    // row, an 8 gap and 196 for the bottom row.
    const int topHeight = std::max(std::min(area.getHeight(), area.getHeight() / 2 - 4), 0);
    const auto topRow = area.removeFromTop(topHeight);
    area.removeFromTop(rowGap);
    layOutTopRow(topRow);
    layOutBottomRow(area);
}

void OutPage::layOutTopRow(juce::Rectangle<int> row)
{
    // Cards are cut from the left in order, so a row narrower than the fixed widths clips the
    // later cards. At width 400, input takes 130 and the gap 10; warmth asks for 330 but gets 260,
    // and stereo gets 0.
    inputCardArea = row.removeFromLeft(inputCardWidth);
    row.removeFromLeft(cardGap);
    warmthCardArea = row.removeFromLeft(warmthCardWidth);
    row.removeFromLeft(cardGap);
    stereoCardArea = row;

    inputTrimKnob.setBounds(cardInner(inputCardArea, titleStrip));

    auto warmth = cardInner(warmthCardArea, titleStrip);
    // The warmth card's left 150 pixels stack the on toggle, an 8 pixel gap and the type grid;
    // drive and mix split the rest in half.
    auto left = warmth.removeFromLeft(warmthLeftWidth);
    warmthToggle.setBounds(left.removeFromTop(toggleHeight));
    left.removeFromTop(8);
    warmthTypeGrid.setBounds(left.removeFromTop(toggleHeight));
    driveKnob.setBounds(warmth.removeFromLeft(warmth.getWidth() / 2));
    warmthMixKnob.setBounds(warmth);

    auto stereo = cardInner(stereoCardArea, titleStrip);
    bassMonoKnob.setBounds(stereo.removeFromLeft(stereo.getWidth() / 2));
    widthKnob.setBounds(stereo);
}

void OutPage::layOutBottomRow(juce::Rectangle<int> row)
{
    limiterCardArea = row.removeFromLeft(limiterCardWidth);
    row.removeFromLeft(cardGap);
    ditherCardArea = row;

    auto limiter = cardInner(limiterCardArea, titleStrip);
    auto left = limiter.removeFromLeft(limiterLeftWidth);
    limiterToggle.setBounds(left.removeFromTop(toggleHeight));
    left.removeFromTop(6);
    limiterAutoReleaseToggle.setBounds(left.removeFromTop(toggleHeight));
    // Push, ceiling and release each get a quarter of the width right of the toggles, and the
    // clipper takes the rest, including the rounding remainder. A 520 card is 496 inside; less 130
    // that leaves 366, so quarters of 91 and a clipper of 93.
    const int quarter = limiter.getWidth() / 4;
    pushKnob.setBounds(limiter.removeFromLeft(quarter));
    ceilingKnob.setBounds(limiter.removeFromLeft(quarter));
    limiterReleaseKnob.setBounds(limiter.removeFromLeft(quarter));
    clipperKnob.setBounds(limiter);

    // The dither grid is 28 high under the taller title strip, and the note gets what remains
    // below an 8 pixel gap.
    auto dither = cardInner(ditherCardArea, ditherTitleStrip);
    ditherGrid.setBounds(dither.removeFromTop(28));
    dither.removeFromTop(8);
    ditherNoteArea = dither;
}

void OutPage::paint(juce::Graphics& g)
{
    // The cards are painted behind the controls, from the rectangles resized last stored; only the
    // limiter card passes true to drawCard.
    const zui::Palette& palette = zui::DravonLook::paletteOf(*this);
    zui::drawCard(g, palette, inputCardArea, "Input", false);
    zui::drawCard(g, palette, warmthCardArea, "Warmth", false);
    zui::drawCard(g, palette, stereoCardArea, "Stereo", false);
    zui::drawCard(g, palette, limiterCardArea, "Clipper + true-peak limiter", true);
    zui::drawCard(g, palette, ditherCardArea, "Dither", false);

    g.setColour(palette.textDim);
    g.setFont(juce::Font(11.5f, juce::Font::plain));
    // The note wraps onto at most four lines inside the area left under the dither grid.
    g.drawFittedText("Use 16-bit dither only on the final 16-bit file. Export picks this for you.", ditherNoteArea,
                     juce::Justification::topLeft, 4, 0.0f);
}
