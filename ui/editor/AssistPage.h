#pragma once

#include "ui/editor/LoudnessPicker.h"
#include "ui/editor/StylePicker.h"
#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorAccess;

// The first tab page, the front of Master It: the style, character and loudness target (or a
// custom loudness), the limiter ceiling, LISTEN, MASTER IT and Undo, a card with the target
// and what it is derived from, and a status area with a progress bar while Master It runs.
// The content's poll calls updateStatus on every tick; the page has no timer of its own.
class AssistPage : public juce::Component
{
public:
    explicit AssistPage(EditorAccess& processor);
    ~AssistPage() override;

    // What the page shows of Master It, refreshed by the poll.
    struct Status
    {
        juce::String statusLine;        // what Master It is doing
        juce::String targetLoudness;    // the big number of the target card
        juce::String targetDescription; // what the target comes from
        juce::String hint;              // what to do next
        juce::String ceilingLine;       // the ceiling the plan keeps to
        float progress = 0.0f;          // 0..1; the bar shows only strictly between
    };

    // Reads the processor and shows its state: the LISTEN button, whether MASTER IT and Undo
    // can be pressed, the texts and the progress. Called by the poll on every tick.
    void updateStatus();

    // Stores a new status and repaints the page, only when a text changed or the progress
    // moved by more than half a percent.
    void showStatus(const Status& newStatus);
    const Status& getStatus() const noexcept { return status; }

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The controls, in the order they are made (the window's tests and poll reach them here).
    EditorAccess& processor;
    StylePicker stylePicker;
    zui::ChoiceGrid characterGrid;
    LoudnessPicker loudnessPicker;
    zui::Knob customLoudnessKnob;
    zui::Knob ceilingKnob;
    juce::TextButton listenButton, masterItButton, undoButton;

private:
    void paintTargetCard(juce::Graphics& g) const;
    void paintStatus(juce::Graphics& g) const;

    juce::Rectangle<int> styleCaptionArea, characterCaptionArea, loudnessCaptionArea, targetCardArea, statusArea;
    Status status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AssistPage)
};
