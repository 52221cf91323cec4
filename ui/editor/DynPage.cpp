/*
 * Builds the dynamics page: a multiband card and a glue compressor card, each control bound to a
 * parameter by its id string. The three bands share one panel: every band's knobs are created
 * hidden, and the tabs call showBand, which makes only the chosen band's knobs visible and records
 * it in currentBand. resized first splits the width between the two cards, then lays out each card
 * inside its own area. That layout also sets bandPanelArea, which both showBand's repaint and
 * paint rely on, so the tint is drawn behind whichever band is current.
 */
#include "ui/editor/DynPage.h"

#include "processor/EditorAccess.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

namespace
{
// The multiband card is at most this wide; the glue card takes whatever is left after the gap,
// which can be nothing when the page is narrower than this.
constexpr int multibandCardWidth = 500;
constexpr int cardGap = 12;
constexpr int cardInset = 14;
constexpr int titleStrip = 24;

constexpr int multibandTopRowHeight = 92;
constexpr int multibandLeftWidth = 180;
constexpr int multibandToggleHeight = 30;
constexpr int tabRowHeight = 36;
constexpr int tabGap = 3;

constexpr int glueToggleRowHeight = 28;
constexpr int glueToggleWidth = 90;
constexpr int glueAutoReleaseWidth = 150;
constexpr int glueColumns = 4;

// The band panel's tint: the band colour at alpha 46 of 255 (18 %).
constexpr juce::uint8 bandTintAlpha = 46;

const char* const bandCodes[] { "lo", "mid", "hi" };
const char* const bandTabTexts[] { "LOW", "MID", "HIGH" };

// One kind of per-band knob: the suffix completes the parameter id "mb_<band>_<suffix>", and
// bipolar is passed to the knob.
struct BandSetting
{
    const char* suffix;
    const char* label;
    bool bipolar;
};
const BandSetting bandSettings[] {
    { "thr", "Threshold", false }, { "ratio", "Ratio", false }, { "att", "Attack", false },
    { "rel", "Release", false },   { "gain", "Gain", true },
};

juce::Rectangle<int> cardInner(juce::Rectangle<int> card)
{
    auto inner = card.reduced(cardInset);
    inner.removeFromTop(titleStrip);
    return inner;
}
} // namespace

// Only the parameter state is needed; the rest of the editor access is not kept.
DynPage::DynPage(EditorAccess& editor) : DynPage(editor.getParameterState()) {}

DynPage::DynPage(juce::AudioProcessorValueTreeState& parameters)
    : multibandToggle(parameters, "mb_on", "Multiband"), glueToggle(parameters, "gl_on", "Glue"),
      glueAutoReleaseToggle(parameters, "gl_auto", "Auto release"),
      lowSplitKnob(parameters, "mb_x1", "Low split", false, -1),
      highSplitKnob(parameters, "mb_x2", "High split", false, -1),
      multibandMixKnob(parameters, "mb_mix", "Mix", false, -1),
      glueThresholdKnob(parameters, "gl_thr", "Threshold", false, 3),
      glueRatioKnob(parameters, "gl_ratio", "Ratio", false, 3),
      glueAttackKnob(parameters, "gl_att", "Attack", false, 3),
      glueReleaseKnob(parameters, "gl_rel", "Release", false, 3), glueMixKnob(parameters, "gl_mix", "Mix", false, 3),
      glueSidechainKnob(parameters, "gl_sc", "SC filter", false, 3),
      glueMakeupKnob(parameters, "gl_makeup", "Makeup", true, 3)
{
    // Ties the tables to the counts the loops and the layout use, so neither index can run past
    // the other.
    static_assert(std::size(bandCodes) == bandCount && std::size(bandSettings) == knobsPerBand);
    for (int band = 0; band < bandCount; ++band)
    {
        // Each band's knobs take that band's colour.
        for (const auto& setting : bandSettings)
        {
            // For example, band 2 with the "gain" setting gives "mb_hi_gain".
            const juce::String id = juce::String("mb_") + bandCodes[band] + "_" + setting.suffix;
            // Added hidden; showBand alone decides which band's knobs are seen.
            addChildComponent(bandKnobs[band].add(new zui::Knob(parameters, id, setting.label, setting.bipolar, band)));
        }

        auto* tab = bandTabs.add(new juce::TextButton(bandTabTexts[band]));
        tab->setButtonText(bandTabTexts[band]);
        tab->setClickingTogglesState(false); // the tab shows the band shown, nothing else
        zui::refuseKeyboardFocus(*tab);
        // The band is captured by value, so each tab keeps its own index after the loop moves on.
        tab->onClick = [this, band] { showBand(band); };
        addAndMakeVisible(tab);
    }

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &multibandToggle, &glueToggle, &glueAutoReleaseToggle, &lowSplitKnob, &highSplitKnob, &multibandMixKnob,
             &glueThresholdKnob, &glueRatioKnob, &glueAttackKnob, &glueReleaseKnob, &glueMixKnob, &glueSidechainKnob,
             &glueMakeupKnob })
        addAndMakeVisible(c);

    // The page opens on the mid band; this also sets the tab toggles and knob visibility for the
    // first time.
    showBand(1);
}

DynPage::~DynPage() = default;

void DynPage::showBand(int band)
{
    // An out-of-range band is pulled to the nearest end, so 5 shows HIGH and -1 shows LOW; paint
    // indexes the palette with it.
    band = juce::jlimit(0, bandCount - 1, band);
    const bool changed = band != currentBand;
    currentBand = band;
    for (int i = 0; i < bandCount; ++i)
    {
        bandTabs[i]->setToggleState(i == band, juce::dontSendNotification);
        for (auto* knob : bandKnobs[i])
            knob->setVisible(i == band);
    }
    // The knob columns leave a sliver of the panel uncovered: repaint all of it, so its tint
    // changes with the band in one piece.
    if (changed)
        repaint(bandPanelArea);
}

void DynPage::resized()
{
    auto area = getLocalBounds();
    multibandCardArea = area.removeFromLeft(std::min(multibandCardWidth, area.getWidth()));
    area.removeFromLeft(cardGap);
    glueCardArea = area;

    layOutMultibandCard();
    layOutGlueCard();
}

void DynPage::layOutMultibandCard()
{
    auto inner = cardInner(multibandCardArea);
    auto topRow = inner.removeFromTop(multibandTopRowHeight);

    auto left = topRow.removeFromLeft(multibandLeftWidth);
    multibandToggle.setBounds(left.removeFromTop(multibandToggleHeight));
    left.removeFromTop(8);
    auto tabRow = left.removeFromTop(tabRowHeight);
    // Integer division: any leftover pixels at the right of the tab row stay empty. With the
    // 180-pixel left column, each tab gets 60.
    const int third = tabRow.getWidth() / bandCount;
    for (int band = 0; band < bandCount; ++band)
    {
        const auto cell = tabRow.removeFromLeft(third);
        const bool last = band == bandCount - 1;
        // Every tab but the last gives up a gap on its right; the min keeps the trim within a very
        // narrow cell.
        bandTabs[band]->setBounds(last ? cell : cell.withTrimmedRight(std::min(tabGap, cell.getWidth())));
    }

    topRow.removeFromLeft(10);
    // The mix knob takes the remainder, so the rounding pixels go to it.
    const int splitWidth = topRow.getWidth() / 3;
    lowSplitKnob.setBounds(topRow.removeFromLeft(splitWidth));
    highSplitKnob.setBounds(topRow.removeFromLeft(splitWidth));
    multibandMixKnob.setBounds(topRow);

    inner.removeFromTop(6);
    bandPanelArea = inner;
    // Every band's knobs are laid out, shown or not, so a tab switch needs no layout.
    const int column = bandPanelArea.getWidth() / knobsPerBand;
    for (auto& knobs : bandKnobs)
        for (int j = 0; j < knobs.size(); ++j)
            knobs[j]->setBounds(bandPanelArea.getX() + j * column, bandPanelArea.getY(), column,
                                bandPanelArea.getHeight());
}

void DynPage::layOutGlueCard()
{
    auto inner = cardInner(glueCardArea);
    auto toggleRow = inner.removeFromTop(glueToggleRowHeight);
    glueToggle.setBounds(toggleRow.removeFromLeft(std::min(glueToggleWidth, toggleRow.getWidth())));
    glueAutoReleaseToggle.setBounds(toggleRow.removeFromLeft(glueAutoReleaseWidth));

    inner.removeFromTop(6);
    // The upper row gets the floor of half the height and the lower row the rest.
    const auto upper = inner.removeFromTop(inner.getHeight() / 2);
    const auto lower = inner;
    // Four columns serve both rows; the lower row fills three of them, leaving its fourth cell
    // empty.
    const int column = inner.getWidth() / glueColumns;
    const auto place = [column](zui::Knob& knob, juce::Rectangle<int> half, int index) {
        knob.setBounds(half.getX() + index * column, half.getY(), column, half.getHeight());
    };
    place(glueThresholdKnob, upper, 0);
    place(glueRatioKnob, upper, 1);
    place(glueAttackKnob, upper, 2);
    place(glueReleaseKnob, upper, 3);
    place(glueMixKnob, lower, 0);
    place(glueSidechainKnob, lower, 1);
    place(glueMakeupKnob, lower, 2);
}

void DynPage::paint(juce::Graphics& g)
{
    const zui::Palette& palette = zui::DravonLook::paletteOf(*this);
    zui::drawCard(g, palette, multibandCardArea, "Multiband dynamics", false);
    zui::drawCard(g, palette, glueCardArea, "Glue compressor", false);

    // The tint follows currentBand, so showBand must repaint the panel whenever the band changes.
    g.setColour(palette.bands[currentBand].withAlpha(bandTintAlpha));
    g.fillRoundedRectangle(bandPanelArea.toFloat(), 8.0f);
}
