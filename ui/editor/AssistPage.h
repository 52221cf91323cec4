#pragma once

#include "ui/editor/LoudnessPicker.h"
#include "ui/editor/StylePicker.h"
#include "ui/kit/ChoiceGrid.h"
#include "ui/kit/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class EditorAccess;
struct AssistChoices;
struct LoadedTracks;
struct TrackSlot;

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
    // can be pressed, the texts and the progress. Called by the poll on every tick with the
    // song and reference it took and the Master It choices it read, so the page takes no
    // lock of its own for them; the texts are made only when what they say changed.
    void updateStatus(const LoadedTracks& tracks, const AssistChoices& choices);
    // The same with a snapshot of its own.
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
    // What the texts are made from; the same inputs make the same texts.
    struct Inputs
    {
        std::int32_t state = -1;
        bool listening = false;
        bool preparing = false;         // the capture is being made ready
        std::int64_t listenSeconds = 0; // whole seconds captured
        bool songLoaded = false;
        bool canMaster = false; // a song, or a capture long enough
        juce::String stage;     // while running
        int percent = 0;        // while running
        bool reported = false;  // finished with a report
        double reachedLufs = 0.0, truePeakDbtp = 0.0;
        juce::String failure; // after a failed run
        std::int32_t style = 0, character = 0;
        double targetLufs = 0.0, ceilingDbtp = 0.0;
        bool matching = false;

        bool operator==(const Inputs& other) const;
    };

    Inputs readInputs(const LoadedTracks& tracks, const AssistChoices& choices);
    void showListenButton(const Inputs& in);
    static Status makeStatus(const Inputs& in, float progress);
    static juce::String makeStatusLine(const Inputs& in);

    void paintTargetCard(juce::Graphics& g) const;
    void paintStatus(juce::Graphics& g) const;

    juce::Rectangle<int> styleCaptionArea, characterCaptionArea, loudnessCaptionArea, targetCardArea, statusArea;
    Status status;
    // The inputs the shown status was made from (none before the first update).
    bool madeOnce = false;
    Inputs shownInputs;
    // The Master It state and report count the report's figures were copied at.
    std::int32_t reportState = -1;
    std::uint32_t reportCount = 0;
    bool hasReportFigures = false;
    double reportReachedLufs = 0.0, reportTruePeakDbtp = 0.0;
    juce::String failureReason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AssistPage)
};
