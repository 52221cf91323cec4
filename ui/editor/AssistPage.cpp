#include "ui/editor/AssistPage.h"

#include "processor/EditorAccess.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int customLoudnessChoice = 7;

juce::Font bold(float height) { return juce::Font(height, juce::Font::bold); }
juce::Font plain(float height) { return juce::Font(height, juce::Font::plain); }

// An outline along the inside of an area's edge pixels.
juce::Rectangle<float> insetHalfPixel(juce::Rectangle<int> area)
{
    return { static_cast<float>(area.getX()) + 0.5f, static_cast<float>(area.getY()) + 0.5f,
             static_cast<float>(std::max(area.getWidth() - 1, 0)),
             static_cast<float>(std::max(area.getHeight() - 1, 0)) };
}
} // namespace

AssistPage::AssistPage(EditorAccess& owner)
    : processor(owner), stylePicker(owner.getParameterState()), characterGrid(owner.getParameterState(), "as_char", {}),
      loudnessPicker(owner.getParameterState()),
      customLoudnessKnob(owner.getParameterState(), "as_custom", "Custom LUFS", false, -1),
      ceilingKnob(owner.getParameterState(), "lim_ceil", "Ceiling", false, 4)
{
    characterGrid.gap = 3;
    characterGrid.resized();

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &stylePicker, &characterGrid, &loudnessPicker, &customLoudnessKnob,
                                                   &ceilingKnob, &listenButton, &masterItButton, &undoButton })
        addAndMakeVisible(c);

    listenButton.setButtonText("LISTEN");
    masterItButton.setButtonText("MASTER IT");
    undoButton.setButtonText("Undo");
    masterItButton.getProperties().set("primary", true);
    listenButton.setTooltip(
        "Press, then play your song from the start. Stop playback (or press again) and Vesk masters it.");
    masterItButton.setTooltip("Analyse the song (loaded file or what Listen captured) and set the whole chain.");
    undoButton.setTooltip("Put every setting back to how it was before the last Master It.");

    // Nothing to master and nothing to undo until the poll has seen a song, a capture or a
    // plan.
    masterItButton.setEnabled(false);
    undoButton.setEnabled(false);

    listenButton.onClick = [this] {
        if (processor.getCaptureState().listening.load())
            processor.stopListening();
        else
            processor.startListening();
    };
    masterItButton.onClick = [this] { processor.startMasterIt(); };
    undoButton.onClick = [this] { processor.revertMasterIt(); };

    loudnessPicker.onChange = [this](int choice) { customLoudnessKnob.setEnabled(choice == customLoudnessChoice); };
    customLoudnessKnob.setEnabled(loudnessPicker.getCurrentChoice() == customLoudnessChoice);
}

AssistPage::~AssistPage() = default;

void AssistPage::updateStatus() {}

void AssistPage::showStatus(const Status& newStatus)
{
    const bool textsChanged = newStatus.statusLine != status.statusLine
                              || newStatus.targetLoudness != status.targetLoudness
                              || newStatus.targetDescription != status.targetDescription
                              || newStatus.hint != status.hint || newStatus.ceilingLine != status.ceilingLine;
    if (!textsChanged && std::abs(newStatus.progress - status.progress) <= 0.005f)
        return;
    status = newStatus;
    repaint();
}

//==============================================================================
void AssistPage::resized()
{
    auto area = getLocalBounds().reduced(20, 18);
    auto right = area.removeFromRight(260);
    area.removeFromRight(24);
    auto left = area;

    styleCaptionArea = left.removeFromTop(18);
    left.removeFromTop(6);
    stylePicker.setBounds(left.removeFromTop(44));
    left.removeFromTop(16);
    auto row = left.removeFromTop(66);

    auto characterPart = row.removeFromLeft(static_cast<int>(row.getWidth() * 0.42));
    row.removeFromLeft(14);
    auto loudnessPart = row;
    characterCaptionArea = characterPart.removeFromTop(18);
    characterPart.removeFromTop(6);
    characterGrid.setBounds(characterPart);
    loudnessCaptionArea = loudnessPart.removeFromTop(18);
    loudnessPart.removeFromTop(6);
    loudnessPicker.setBounds(loudnessPart);

    targetCardArea = left.removeFromBottom(96);

    masterItButton.setBounds(right.removeFromTop(62));
    right.removeFromTop(10);
    auto buttonRow = right.removeFromTop(48);
    undoButton.setBounds(buttonRow.removeFromRight(76));
    buttonRow.removeFromRight(8);
    listenButton.setBounds(buttonRow);

    const auto knobRow = right.removeFromBottom(96);
    const int knobX = knobRow.getX() + (knobRow.getWidth() - 216) / 2;
    customLoudnessKnob.setBounds(knobX, knobRow.getY(), 100, knobRow.getHeight());
    ceilingKnob.setBounds(knobX + 116, knobRow.getY(), 100, knobRow.getHeight());

    statusArea = right.reduced(2, 8);
}

void AssistPage::paint(juce::Graphics& g)
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    zui::drawCard(g, palette, getLocalBounds(), {}, false);

    g.setColour(palette.textDim);
    g.setFont(bold(12.0f));
    g.drawText("STYLE OF MUSIC", styleCaptionArea, juce::Justification::centredLeft, true);
    g.drawText("CHARACTER", characterCaptionArea, juce::Justification::centredLeft, true);
    g.drawText("LOUDNESS", loudnessCaptionArea, juce::Justification::centredLeft, true);

    paintTargetCard(g);
    paintStatus(g);
}

void AssistPage::paintTargetCard(juce::Graphics& g) const
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    g.setColour(palette.control);
    g.fillRoundedRectangle(targetCardArea.toFloat(), 10.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(insetHalfPixel(targetCardArea), 10.0f, 1.0f);

    auto inner = targetCardArea.reduced(18, 12);
    auto column = inner.removeFromLeft(std::min(120, inner.getWidth()));
    g.setColour(palette.textDim);
    g.setFont(bold(11.5f));
    g.drawText("YOUR TARGET", column.removeFromTop(18), juce::Justification::centredLeft, true);
    g.setColour(palette.accent);
    g.setFont(bold(34.0f));
    g.drawText(status.targetLoudness, column.removeFromTop(40), juce::Justification::centredLeft, true);
    g.setColour(palette.textDim);
    g.setFont(bold(12.0f));
    g.drawText("LUFS", column, juce::Justification::topLeft, true);

    inner.removeFromLeft(12);
    const auto divider = inner.removeFromLeft(16);
    const int lineTop = inner.getY() + 4;
    const int lineSpan = inner.getHeight() - 8;
    if (lineSpan > 0)
    {
        g.setColour(palette.outline);
        g.fillRect(divider.getX(), lineTop, 1, lineSpan);
    }

    g.setColour(palette.text);
    g.setFont(bold(15.0f));
    g.drawText(status.targetDescription, inner.removeFromTop(22), juce::Justification::centredLeft, true);
    g.setColour(palette.text.withAlpha(0.8f));
    g.setFont(plain(13.0f));
    g.drawText(status.ceilingLine, inner.removeFromTop(20), juce::Justification::centredLeft, true);
    inner.removeFromTop(4);
    g.setColour(palette.textDim);
    g.setFont(plain(12.5f));
    g.drawFittedText(status.hint, inner, juce::Justification::topLeft, 2, 1.0f);
}

void AssistPage::paintStatus(juce::Graphics& g) const
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    auto area = statusArea;
    g.setColour(palette.text);
    g.setFont(plain(13.0f));
    g.drawFittedText(status.statusLine, area.removeFromTop(38), juce::Justification::centredLeft, 2, 0.0f);

    if (!(status.progress > 0.0f && status.progress < 1.0f))
        return;
    const auto bar = area.removeFromTop(std::min(8, area.getHeight())).toFloat();
    g.setColour(palette.inset);
    g.fillRoundedRectangle(bar, 4.0f);

    juce::ColourGradient gradient(palette.bands[0], bar.getX(), 0.0f, palette.bands[5], bar.getRight(), 0.0f, false);
    for (int i = 1; i < 5; ++i)
        gradient.addColour(0.2 * i, palette.bands[i]);
    g.setGradientFill(gradient);
    g.fillRoundedRectangle(bar.withWidth(std::max(0.0f, bar.getWidth() * status.progress)), 4.0f);
}
