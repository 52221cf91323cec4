#include "ui/editor/TonePage.h"

#include "processor/EditorAccess.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"

#include <algorithm>

namespace
{
constexpr int toneCardWidth = 340;
constexpr int cardGap = 10;
constexpr int cardInset = 12;
constexpr int titleStrip = 22;
constexpr int amountColumnWidth = 62;
constexpr int amountKnobHeight = 90;
constexpr int eqColumns = 8;
constexpr int lowCutToggleHeight = zui::DravonLook::stackedToggleHeight + 4;

const char* const bandLabels[] { "31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };

// The inside of a card: inset on every side, less the title strip at its top.
juce::Rectangle<int> cardInner(juce::Rectangle<int> card)
{
    auto inner = card.reduced(cardInset);
    inner.removeFromTop(titleStrip);
    return inner;
}
} // namespace

TonePage::TonePage(EditorAccess& editor) : TonePage(editor.getParameterState()) {}

TonePage::TonePage(juce::AudioProcessorValueTreeState& parameters)
    : amountKnob(parameters, "tb_amt", "Amount", false, 1), lowCutKnob(parameters, "eq_lc", "Low cut", false, -1),
      lowShelfFreqKnob(parameters, "eq_ls_f", "Low Hz", false, -1),
      lowShelfGainKnob(parameters, "eq_ls_g", "Low", true, -1),
      bell1FreqKnob(parameters, "eq_b1_f", "B1 Hz", false, -1),
      bell1GainKnob(parameters, "eq_b1_g", "Bell 1", true, -1), bell1QKnob(parameters, "eq_b1_q", "Q", false, -1),
      bell2FreqKnob(parameters, "eq_b2_f", "B2 Hz", false, -1),
      bell2GainKnob(parameters, "eq_b2_g", "Bell 2", true, -1), bell2QKnob(parameters, "eq_b2_q", "Q", false, -1),
      bell3FreqKnob(parameters, "eq_b3_f", "B3 Hz", false, -1),
      bell3GainKnob(parameters, "eq_b3_g", "Bell 3", true, -1), bell3QKnob(parameters, "eq_b3_q", "Q", false, -1),
      highShelfFreqKnob(parameters, "eq_hs_f", "High Hz", false, -1),
      highShelfGainKnob(parameters, "eq_hs_g", "High", true, -1), lowCut24Toggle(parameters, "eq_lc24", "24dB")
{
    for (int band = 0; band < 10; ++band)
    {
        // Low bands in the first band colours, the air band in the last.
        const int accent = std::min(band * 6 / 10, 5);
        addAndMakeVisible(
            bandFaders.add(new zui::Fader(parameters, "tb_" + juce::String(band), bandLabels[band], accent)));
    }

    for (auto* knob : { &amountKnob, &lowCutKnob, &lowShelfFreqKnob, &lowShelfGainKnob, &bell1FreqKnob, &bell1GainKnob,
                        &bell1QKnob, &bell2FreqKnob, &bell2GainKnob, &bell2QKnob, &bell3FreqKnob, &bell3GainKnob,
                        &bell3QKnob, &highShelfFreqKnob, &highShelfGainKnob })
        addAndMakeVisible(knob);
    addAndMakeVisible(lowCut24Toggle);
}

TonePage::~TonePage() = default;

void TonePage::resized()
{
    auto area = getLocalBounds();
    toneCardArea = area.removeFromLeft(std::min(toneCardWidth, area.getWidth()));
    area.removeFromLeft(cardGap);
    eqCardArea = area;

    layOutToneCard();
    layOutEqCard();
}

void TonePage::layOutToneCard()
{
    auto inner = cardInner(toneCardArea);

    // The amount knob, centred in its column (and never larger than it).
    const auto column = inner.removeFromRight(amountColumnWidth);
    const int knobWidth = std::min(amountColumnWidth, column.getWidth());
    const int knobHeight = std::min(amountKnobHeight, column.getHeight());
    amountKnob.setBounds(column.getX() + (column.getWidth() - knobWidth) / 2,
                         column.getY() + (column.getHeight() - knobHeight) / 2, knobWidth, knobHeight);

    // The faders share the rest; a remainder of under ten pixels stays empty at the right.
    const int faderWidth = inner.getWidth() / bandFaders.size();
    for (int band = 0; band < bandFaders.size(); ++band)
        bandFaders[band]->setBounds(inner.getX() + faderWidth * band, inner.getY(), faderWidth, inner.getHeight());
}

void TonePage::layOutEqCard()
{
    auto inner = cardInner(eqCardArea);
    const auto topRow = inner.removeFromTop(inner.getHeight() / 2);
    const auto bottomRow = inner;
    const int c = inner.getWidth() / eqColumns;

    // Bell 1 stays in the top row; bells 2 and 3 share the bottom row, whose last column is
    // empty.
    zui::Knob* const top[eqColumns] { &lowCutKnob,    &lowShelfFreqKnob, &lowShelfGainKnob,  &bell1FreqKnob,
                                      &bell1GainKnob, &bell1QKnob,       &highShelfFreqKnob, &highShelfGainKnob };
    zui::Knob* const bottom[eqColumns] { nullptr,        &bell2FreqKnob, &bell2GainKnob, &bell2QKnob,
                                         &bell3FreqKnob, &bell3GainKnob, &bell3QKnob,    nullptr };
    for (int k = 0; k < eqColumns; ++k)
    {
        const int x = inner.getX() + k * c;
        top[k]->setBounds(x, topRow.getY(), c, topRow.getHeight());
        if (bottom[k] != nullptr)
            bottom[k]->setBounds(x, bottomRow.getY(), c, bottomRow.getHeight());
    }

    // Under the low cut knob, kept inside its column so it never covers the bell 2 knob
    // beside it (nor takes its clicks). The column is too narrow for the label beside the
    // switch, so the switch is tall enough to show it underneath.
    const int toggleTop = std::min(24, bottomRow.getHeight());
    lowCut24Toggle.setBounds(inner.getX() + 2, bottomRow.getY() + toggleTop, std::max(c - 4, 0),
                             std::min(lowCutToggleHeight, bottomRow.getHeight() - toggleTop));
}

void TonePage::paint(juce::Graphics& g)
{
    const zui::Palette& palette = zui::DravonLook::paletteOf(*this);
    zui::drawCard(g, palette, toneCardArea, "Tone match (target curve)", true);
    zui::drawCard(g, palette, eqCardArea, "Mastering EQ", false);
}
