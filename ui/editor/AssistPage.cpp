/*
 * Builds the Master It page: the style, character and loudness pickers, the custom-loudness and
 * ceiling knobs, the LISTEN, MASTER IT and Undo buttons, a target card and a status area. An
 * outside poll calls updateStatus on every tick. That call reads the processor's capture and job
 * state into an Inputs value, which is compared with the last one shown. Only a change rebuilds
 * the Status texts through makeStatus, and a lone progress move just updates the bar. paint and
 * its helpers draw only from the stored Status and the areas that resized computed, so they never
 * query the processor.
 */
#include "ui/editor/AssistPage.h"

#include "engine/planner/AssistChoices.h"
#include "engine/planner/MasterResult.h"
#include "engine/planner/StyleProfiles.h"
#include "processor/EditorAccess.h"
#include "ui/editor/MinutesSeconds.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"

#include <algorithm>
#include <cmath>

namespace
{
// The picker's choice index that enables the custom-loudness knob, tested both in its onChange
// callback and once at construction.
constexpr int customLoudnessChoice = 7;

// The job state as plain integers, so they compare directly with the value loaded from
// masterItState.
constexpr auto running = static_cast<std::int32_t>(BackgroundJobState::running);
constexpr auto finished = static_cast<std::int32_t>(BackgroundJobState::finished);
constexpr auto failed = static_cast<std::int32_t>(BackgroundJobState::failed);

// Said when a run failed without a reason of its own.
const char* const tooLittleMusic = "Couldn't master: play at least 10 seconds of music first.";

// The whole seconds a time text shows (it truncates; a negative or odd time shows 0).
std::int64_t wholeSeconds(double seconds)
{
    // NaN, infinities and non-positive times give 0. The clamp keeps the cast inside the int64
    // range, and the cast truncates, so 12.9 gives 12.
    return std::isfinite(seconds) && seconds > 0.0 ? static_cast<std::int64_t>(std::min(seconds, 3.0e16)) : 0;
}

// The percentage of a fraction, the tie going to the even number.
int percentOf(float fraction) { return static_cast<int>(std::nearbyint(static_cast<double>(fraction) * 100.0)); }

juce::Font bold(float height) { return juce::Font(height, juce::Font::bold); }
juce::Font plain(float height) { return juce::Font(height, juce::Font::plain); }

// An outline along the inside of an area's edge pixels.
juce::Rectangle<float> insetHalfPixel(juce::Rectangle<int> area)
{
    // For a 100 by 50 area at the origin this gives (0.5, 0.5, 99, 49), so a 1-pixel stroke
    // centred on it covers exactly the edge pixels. The max calls keep empty areas from getting
    // negative sizes.
    return { static_cast<float>(area.getX()) + 0.5f, static_cast<float>(area.getY()) + 0.5f,
             static_cast<float>(std::max(area.getWidth() - 1, 0)),
             static_cast<float>(std::max(area.getHeight() - 1, 0)) };
}
} // namespace

// Each control is bound to the owner's parameter state under the id passed here.
AssistPage::AssistPage(EditorAccess& owner)
    : processor(owner), stylePicker(owner.getParameterState()), characterGrid(owner.getParameterState(), "as_char", {}),
      loudnessPicker(owner.getParameterState()),
      customLoudnessKnob(owner.getParameterState(), "as_custom", "Custom LUFS", false, -1),
      ceilingKnob(owner.getParameterState(), "lim_ceil", "Ceiling", false, 4)
{
    characterGrid.gap = 3;
    // Called so the grid lays its cells out again with the new gap.
    characterGrid.resized();

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &stylePicker, &characterGrid, &loudnessPicker, &customLoudnessKnob,
                                                   &ceilingKnob, &listenButton, &masterItButton, &undoButton })
        addAndMakeVisible(c);
    // The buttons never take keyboard focus.
    for (auto* button : { &listenButton, &masterItButton, &undoButton })
        zui::refuseKeyboardFocus(*button);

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

    // A press while the capture is still being prepared also stops it, matching the toggle state
    // that showListenButton gives the button.
    listenButton.onClick = [this] {
        const auto& capture = processor.getCaptureState();
        if (capture.listening.load() || capture.preparing.load())
            processor.stopListening();
        else
            processor.startListening();
    };
    masterItButton.onClick = [this] { processor.startMasterIt(); };
    undoButton.onClick = [this] { processor.revertMasterIt(); };

    loudnessPicker.onChange = [this](int choice) { customLoudnessKnob.setEnabled(choice == customLoudnessChoice); };
    // Applies the same rule once for the choice held at construction.
    customLoudnessKnob.setEnabled(loudnessPicker.getCurrentChoice() == customLoudnessChoice);
}

AssistPage::~AssistPage() = default;

// Takes its own snapshot of the tracks and reads the choices for that same snapshot, then does the
// same work as the poll's call.
void AssistPage::updateStatus()
{
    const LoadedTracks tracks = processor.getSongAndReference();
    updateStatus(tracks, processor.getAssistChoices(tracks));
}

void AssistPage::updateStatus(const LoadedTracks& tracks, const AssistChoices& choices)
{
    const Inputs in = readInputs(tracks, choices);
    // Progress counts only while a run is going. Any other state gives 0, which hides the bar.
    const float progress = in.state == running ? processor.getJobStatus().masterItProgress.load() : 0.0f;

    // MASTER IT needs no running job, no capture in progress or being prepared, and a loaded song
    // or a long enough capture. These are re-checked on every tick, even when the texts are
    // unchanged.
    masterItButton.setEnabled(in.state != running && !in.listening && !in.preparing && in.canMaster);
    undoButton.setEnabled(processor.canRevertMasterIt());

    // Texts are rebuilt only on the first call or when any input differs. Otherwise only progress
    // can have moved, for example from 0.4951 to 0.5011, where the rounded percent stays at 50. In
    // that case a copy of the shown status with the new progress is passed on.
    if (!madeOnce || !(in == shownInputs))
    {
        madeOnce = true;
        shownInputs = in;
        showListenButton(in);
        showStatus(makeStatus(in, progress));
    }
    else if (std::abs(progress - status.progress) > 0.005f)
    {
        Status moved = status;
        moved.progress = progress;
        showStatus(moved);
    }
}

AssistPage::Inputs AssistPage::readInputs(const LoadedTracks& tracks, const AssistChoices& choices)
{
    const auto& capture = processor.getCaptureState();
    const auto& jobs = processor.getJobStatus();

    Inputs in;
    in.state = jobs.masterItState.load();
    in.listening = capture.listening.load();
    in.preparing = capture.preparing.load();
    // Captured samples divided by the sample rate: 441000 samples at 44100 Hz gives 10 seconds. A
    // rate of 0 is replaced by 1 so the division stays finite.
    if (in.listening)
        in.listenSeconds = wholeSeconds(static_cast<double>(capture.capturedSamples.load())
                                        / std::max(capture.captureSampleRate.load(), 1.0));
    in.songLoaded = tracks.song != nullptr;
    in.canMaster = in.songLoaded || processor.captureIsLongEnough();

    if (in.state == running)
    {
        in.stage = processor.getMasterItStatus();
        // The percent is rounded to nearest with ties to even, so a progress of 0.125 shows 12,
        // not 13.
        in.percent = percentOf(jobs.masterItProgress.load());
    }

    // The report and the reason of a failure are copied only when the state or the report
    // changed: a report holds every line of the plan.
    const auto reports = jobs.masterItReports.load();
    // The report figures and failure reason are cached and only fetched again when the state or
    // the report counter changes. Both are cleared first, so a state that is neither finished nor
    // failed carries neither.
    if (in.state != reportState || reports != reportCount)
    {
        reportState = in.state;
        reportCount = reports;
        hasReportFigures = false;
        failureReason = {};
        if (in.state == finished)
        {
            MasterResult report;
            // If copyReport fails, the figures stay unset and the finished status line comes out
            // empty.
            hasReportFigures = processor.copyReport(report);
            reportReachedLufs = report.reachedLufs;
            reportTruePeakDbtp = report.truePeakDbtp;
        }
        else if (in.state == failed)
        {
            failureReason = processor.getMasterItFailure();
        }
    }
    in.reported = hasReportFigures;
    if (hasReportFigures)
    {
        in.reachedLufs = reportReachedLufs;
        in.truePeakDbtp = reportTruePeakDbtp;
    }
    in.failure = failureReason;

    in.style = choices.style;
    in.character = choices.character;
    in.targetLufs = computeTargetLufs(choices);
    in.ceilingDbtp = choices.ceilingDbtp;
    // Matching needs both the choice to use a reference and a reference track actually loaded.
    in.matching = choices.hasReference && tracks.reference != nullptr;
    return in;
}

// Every field takes part. A field added to Inputs but left out here would not refresh the texts
// when it changes.
bool AssistPage::Inputs::operator==(const Inputs& o) const
{
    return state == o.state && listening == o.listening && preparing == o.preparing && listenSeconds == o.listenSeconds
           && songLoaded == o.songLoaded && canMaster == o.canMaster && stage == o.stage && percent == o.percent
           && reported == o.reported && reachedLufs == o.reachedLufs && truePeakDbtp == o.truePeakDbtp
           && failure == o.failure && style == o.style && character == o.character && targetLufs == o.targetLufs
           && ceilingDbtp == o.ceilingDbtp && matching == o.matching;
}

void AssistPage::showListenButton(const Inputs& in)
{
    // While the capture is made ready the button already shows as on: pressing it again
    // drops the preparation, as it would end listening.
    listenButton.setToggleState(in.listening || in.preparing, juce::dontSendNotification);
    // While listening, the label carries the captured whole seconds as minutes and seconds.
    // Otherwise it returns to LISTEN.
    const auto text =
        in.listening ? "STOP + MASTER  " + formatMinutesSeconds(static_cast<double>(in.listenSeconds)) : "LISTEN";
    listenButton.setButtonText(text);
}

// The cases are checked in priority order: a running job beats preparing, preparing beats
// listening, and listening beats a finished or failed result. Only an idle page falls through to
// the song-loaded line.
juce::String AssistPage::makeStatusLine(const Inputs& in)
{
    if (in.state == running)
        return in.stage + "...  " + juce::String(in.percent) + "%";
    if (in.preparing)
        return "Getting ready to listen...";
    if (in.listening)
        return in.listenSeconds < 1 ? "Listening. Play your song from the start."
                                    : "Listening... stop playback when the song ends.";
    if (in.state == finished)
        return in.reported ? "Mastered: " + zui::oneDecimal(in.reachedLufs) + " LUFS, "
                                 + zui::oneDecimal(in.truePeakDbtp) + " dBTP."
                           : juce::String();
    if (in.state == failed)
        return in.failure.isNotEmpty() ? in.failure : juce::String(tooLittleMusic);
    return in.songLoaded ? "Song loaded. Ready to master." : "No song yet.";
}

// A pure function of its inputs, so equal Inputs always give equal texts. This is what lets
// updateStatus skip the rebuild.
AssistPage::Status AssistPage::makeStatus(const Inputs& in, float progress)
{
    Status s;
    s.statusLine = makeStatusLine(in);
    s.progress = progress;
    s.targetLoudness = zui::oneDecimal(in.targetLufs);
    if (in.matching)
        s.targetDescription = "Matching your reference";
    else
        s.targetDescription =
            (in.style == neutralStyleIndex ? juce::String("No style") : zui::utf8(getStyleProfile(in.style).name))
            + ", " + zui::utf8(getCharacterName(in.character));
    s.ceilingLine = "Peaks kept under " + zui::oneDecimal(in.ceilingDbtp) + " dBTP";
    s.hint = in.canMaster ? "Ready: press Master It. Use the tabs to fine-tune."
                          : "Load a song, or press Listen and play it.";
    return s;
}

void AssistPage::showStatus(const Status& newStatus)
{
    const bool textsChanged = newStatus.statusLine != status.statusLine
                              || newStatus.targetLoudness != status.targetLoudness
                              || newStatus.targetDescription != status.targetDescription
                              || newStatus.hint != status.hint || newStatus.ceilingLine != status.ceilingLine;
    // Uses the same half-percent threshold as updateStatus, so tiny progress steps never cause a
    // repaint.
    if (!textsChanged && std::abs(newStatus.progress - status.progress) <= 0.005f)
        return;
    status = newStatus;
    repaint();
}

//==============================================================================
void AssistPage::resized()
{
    // The right column is 260 pixels wide, with a 24-pixel gap before it, and the left column
    // takes the rest.
    auto area = getLocalBounds().reduced(20, 18);
    auto right = area.removeFromRight(260);
    area.removeFromRight(24);
    auto left = area;

    styleCaptionArea = left.removeFromTop(18);
    left.removeFromTop(6);
    stylePicker.setBounds(left.removeFromTop(44));
    left.removeFromTop(16);
    auto row = left.removeFromTop(66);

    // The character grid gets 42% of the row's width, and the loudness picker gets the rest after
    // a 14-pixel gap.
    auto characterPart = row.removeFromLeft(static_cast<int>(row.getWidth() * 0.42));
    row.removeFromLeft(14);
    auto loudnessPart = row;
    characterCaptionArea = characterPart.removeFromTop(18);
    characterPart.removeFromTop(6);
    characterGrid.setBounds(characterPart);
    loudnessCaptionArea = loudnessPart.removeFromTop(18);
    loudnessPart.removeFromTop(6);
    loudnessPicker.setBounds(loudnessPart);

    // The target card sits at the bottom of the left column, whatever height is left above it.
    targetCardArea = left.removeFromBottom(96);

    masterItButton.setBounds(right.removeFromTop(62));
    right.removeFromTop(10);
    auto buttonRow = right.removeFromTop(48);
    undoButton.setBounds(buttonRow.removeFromRight(76));
    buttonRow.removeFromRight(8);
    listenButton.setBounds(buttonRow);

    const auto knobRow = right.removeFromBottom(96);
    // The two 100-pixel knobs and the 16-pixel gap between them make 216 pixels, centred in the
    // row. In a 260-pixel column they start 22 pixels in.
    const int knobX = knobRow.getX() + (knobRow.getWidth() - 216) / 2;
    customLoudnessKnob.setBounds(knobX, knobRow.getY(), 100, knobRow.getHeight());
    ceilingKnob.setBounds(knobX + 116, knobRow.getY(), 100, knobRow.getHeight());

    // The status area is whatever is left of the right column between the buttons and the knob
    // row.
    statusArea = right.reduced(2, 8);
}

// Captions and cards are drawn from stored areas and status, so new texts need showStatus, or at
// least a repaint, to appear.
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
    // The number column is at most 120 pixels and shrinks to the card's inner width when it is
    // narrower.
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
    // The divider is skipped when the card is too short to give it a positive height.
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
    // The hint wraps to at most two lines, at no less than full width scale.
    g.drawFittedText(status.hint, inner, juce::Justification::topLeft, 2, 1.0f);
}

void AssistPage::paintStatus(juce::Graphics& g) const
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    auto area = statusArea;
    g.setColour(palette.text);
    g.setFont(plain(13.0f));
    g.drawFittedText(status.statusLine, area.removeFromTop(38), juce::Justification::centredLeft, 2, 0.0f);

    // The bar shows only for progress strictly between 0 and 1. A NaN also fails both tests and
    // hides it.
    if (!(status.progress > 0.0f && status.progress < 1.0f))
        return;
    const auto bar = area.removeFromTop(std::min(8, area.getHeight())).toFloat();
    g.setColour(palette.inset);
    g.fillRoundedRectangle(bar, 4.0f);

    // Bands 0 and 5 fix the gradient's ends, and bands 1 to 4 are added at 0.2, 0.4, 0.6 and 0.8
    // along the bar.
    juce::ColourGradient gradient(palette.bands[0], bar.getX(), 0.0f, palette.bands[5], bar.getRight(), 0.0f, false);
    for (int i = 1; i < 5; ++i)
        gradient.addColour(0.2 * i, palette.bands[i]);
    g.setGradientFill(gradient);
    // The fill covers the progress fraction of the bar: 0.25 of a 240-pixel bar fills 60 pixels.
    g.fillRoundedRectangle(bar.withWidth(std::max(0.0f, bar.getWidth() * status.progress)), 4.0f);
}
