#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/chain/ChainSettings.h"
#include "engine/coach/CoachFix.h"
#include "engine/dsp/MasteringEq.h"
#include "engine/dsp/ToneMatchEq.h"
#include "engine/planner/AssistChoices.h"
#include "processor/LoadedTracks.h"
#include "ui/editor/AssistPage.h"
#include "ui/editor/CoachPanel.h"
#include "ui/editor/CogButton.h"
#include "ui/editor/ContentMessageBox.h"
#include "ui/editor/DynPage.h"
#include "ui/editor/FileDialogKeyboard.h"
#include "ui/editor/OutPage.h"
#include "ui/editor/RefCard.h"
#include "ui/editor/SpacePage.h"
#include "ui/editor/TonePage.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/MeterPanel.h"
#include "ui/kit/SpectrumModel.h"
#include "ui/kit/SpectrumView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EditorAccess;
struct TrackSlot;

// Everything the window shows, on the fixed design canvas of 1280 x 820 (the window scales
// it): the header with the product mark, the transport card, the reference card, A / B and
// the settings cog; the spectrum view with its two view buttons; the tab bar and the five
// pages; the meter panel and the coach panel. A 33 ms poll keeps it in step with the
// processor, which never calls the editor.
class DravonContent : public juce::Component, public juce::Timer
{
public:
    static constexpr int canvasWidth = 1280;
    static constexpr int canvasHeight = 820;
    static constexpr int pageCount = 5;

    DravonContent(EditorAccess& processor, zui::DravonLook& look);
    ~DravonContent() override;

    // Shows page i (0 Assist, 1 Tone & EQ, 2 Dynamics, 3 Output, 4 Space) and lights its tab.
    void showPage(int i);
    // The page shown, -1 while none is.
    int getShownPage() const;

    void resized() override;
    void paint(juce::Graphics& g) override;
    // Keys go only where the user sends them (see NoImplicitFocusTraverser).
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // One poll of the processor; the timer calls it every 33 ms.
    void timerCallback() override;

    // Set by the window: called with a new window scale (a size from the settings menu).
    std::function<void(double)> onScaleChanged;

private:
    EditorAccess& processor;
    zui::DravonLook& look;

public:
    // The header, transport and view buttons; the window's tests and the poll reach them here.
    juce::TextButton liveButton, songButton, playButton, loopButton, loadButton, exportButton, abButton, spectrumButton,
        balanceButton;
    juce::Slider positionSlider;
    RefCard refCard;
    CogButton cogButton { "Settings" };
    AssistPage assistPage;
    TonePage tonePage;
    DynPage dynPage;
    OutPage outPage;
    SpacePage spacePage;
    // The pages in tab order.
    std::array<juce::Component*, pageCount> pages;
    juce::OwnedArray<juce::TextButton> tabButtons;
    zui::SpectrumView spectrumView;
    zui::MeterPanel meterPanel;
    zui::CoachPanel coachPanel;

    juce::Rectangle<int> getBrandArea() const noexcept { return brandArea; }
    juce::Rectangle<int> getTransportArea() const noexcept { return transportArea; }
    juce::Rectangle<int> getSongInfoArea() const noexcept { return songInfoArea; }
    // The song line as the poll keeps it, and the editor's analyser of the output.
    const juce::String& getSongCaption() const noexcept { return songCaption; }
    const juce::String& getTimeText() const noexcept { return timeText; }
    const SpectrumModel& getSpectrumModel() const noexcept { return spectrumModel; }

    //==============================================================================
    // Where the menus and dialogs hand their answers; tests answer them as a user would.

    // An item of the settings menu (0: dismissed).
    void handleSettingsMenuResult(int id);
    // An item of the reference menu (0: dismissed).
    void handleReferenceMenuResult(int id);
    // A file chosen in the song or the reference dialog (an empty file: cancelled).
    void loadChosenFile(const juce::File& file, bool forReference);
    // An item of the export menu (0: dismissed), picked while `songAtMenu` was loaded: opens
    // the save dialog for it.
    void launchExportChooser(int result, const std::shared_ptr<TrackSlot>& songAtMenu);
    // A name chosen in the export dialog (an empty file: cancelled) for a master of `bits`
    // bits of the song that was loaded when the menu opened. `dialogAskedToReplace`: the
    // dialog itself asked before returning an existing file.
    void exportChosenFile(const juce::File& chosen, bool dialogAskedToReplace, int bits,
                          const std::shared_ptr<TrackSlot>& songAtMenu);

    // The message box over the content: results, the replace question, hints.
    ContentMessageBox& getMessageBox() noexcept { return messageBox; }
    // The open or save dialog in flight, nullptr when none was opened.
    const juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

private:
    // Spectrum (0) or balance (1) in the large view.
    void showViewMode(int mode);

    // The transport row and the position slider.
    void liveClicked();
    void songClicked();
    void playClicked();
    void loopClicked();
    void abClicked();
    void positionChanged();
    void positionDragEnded();

    // Loading and export.
    void openAudioFileChooser(bool forReference);
    void fitFileDialog();
    void showExportMenu();
    void launchSaveDialog(const juce::File& startFile, int bits, const std::shared_ptr<TrackSlot>& songAtMenu);
    void startExport(const juce::FileChooser& chooser, int bits, const std::shared_ptr<TrackSlot>& songAtMenu);
    bool canExportTo(const juce::File& target, const std::shared_ptr<TrackSlot>& songAtMenu);
    void exportNow(const juce::File& target, int bits, const std::shared_ptr<TrackSlot>& songAtMenu);

    // The settings cog, the reference card and its Hear button, the meters' reset and the
    // coach's fixes.
    void showSettingsMenu();
    void resetLoudnessMeters();
    void showReferenceMenu();
    void hearClicked();
    void applyCoachFix(const dravon::CoachFix& fix);

    // The results of loading and exporting that the processor reported since the last poll,
    // each shown once in a message box the content owns.
    void showJobResults();

    // What one poll reads of the processor once and hands to each of its steps.
    struct PollSnapshot
    {
        LoadedTracks tracks; // the tick's one take of the track lock
        AssistChoices choices;
        BandCurve targetCurve {};
        double targetLufs = -14.0;
        // The master is what is heard: neither A / B nor the reference is on.
        bool balanceActive = true;
    };

    // The steps of one poll, in order. Those that feed a display say whether what it shows
    // changed, so that it repaints only then.
    PollSnapshot takeSnapshot() const;
    void drainAnalyser(bool balanceActive);
    bool showTarget(const PollSnapshot& now);
    bool showMeasuredSpectrum();
    bool showEqCurve();
    bool showMeters(const PollSnapshot& now, bool addHistoryValue);
    void showCoachIssues(const PollSnapshot& now);
    void showReportText();
    void noticeMasterItEnd();
    void showSongLine(const PollSnapshot& now);
    void followSongPosition(const PollSnapshot& now);
    void showReference(const PollSnapshot& now);
    void showTransport(const PollSnapshot& now);

    // What the poll made its texts and curves from last time: they are made again only when
    // this changes, so a tick where nothing changed allocates nothing and repaints nothing.
    struct Shown
    {
        int targetStyle = -1, targetCharacter = -1;
        double targetLufs = 0.0;
        bool matching = false;
        std::weak_ptr<TrackSlot> targetReference;
        bool eqCurveMade = false;
        ChainSettings eqSettings {};
        bool songLoading = false, songLineMade = false;
        std::weak_ptr<TrackSlot> song;
        std::int64_t positionSeconds = -1, lengthSeconds = -1;
        int exportPercent = -1; // -1 while no export runs
        int referenceCard = -1; // 0 loading, 1 a reference, 2 none
        std::weak_ptr<TrackSlot> reference;
        bool reportSeen = false;
        std::uint32_t reports = 0;
    } shown;

    void paintBrand(juce::Graphics& g) const;
    void paintTransport(juce::Graphics& g) const;

    SpectrumModel spectrumModel;
    // Private copies of the two equalisers, only to draw their combined curve.
    ToneMatchEq curveToneEq;
    MasteringEq curveMasteringEq;
    // Where the poll drains the processor's analyser ring.
    std::vector<float> pullLeft, pullRight;
    // The one open or save dialog in flight.
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Where keys go in a framework dialog.
    FileDialogKeyboard fileDialogKeyboard;

    juce::Rectangle<int> brandArea, transportArea, songInfoArea;
    juce::String songCaption, timeText;
    int tickCount = 0;
    int lastMasterItState = 0;
    // The processor's counts of load and export results already shown (or from before the
    // window opened): one message box per result, even for two identical ones in a row.
    std::uint32_t lastLoadResults = 0;
    std::uint32_t lastExportResults = 0;
    ContentMessageBox messageBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonContent)
};
