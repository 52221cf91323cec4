#include "ui/editor/DravonContent.h"

#include "engine/coach/CoachRules.h"
#include "engine/coach/CoachSnapshot.h"
#include "engine/planner/MasterResult.h"
#include "engine/planner/StyleProfiles.h"
#include "processor/EditorAccess.h"
#include "processor/TrackSlot.h"
#include "ui/editor/MinutesSeconds.h"
#include "ui/kit/Text.h"

#include <algorithm>
#include <cmath>

// The poll. The processor never calls the editor: every 33 ms this reads what the window
// shows (the analyser ring, the meters, the transport, the jobs) and brings the displays,
// buttons and texts in step. The song and the reference are taken once per tick, under one
// take of the track lock, and handed to every step that needs them. Texts are made again, and
// displays repainted, only when what they show changed.

namespace
{
constexpr int maxRingReads = 8;
constexpr int historyEvery = 3; // ticks: the loudness history and the equaliser curve
constexpr int coachEvery = 15;  // ticks: the coach's rules
constexpr size_t maxCoachIssues = 4;
constexpr float historyFloorLufs = -70.0f;
constexpr float historyQuietLufs = -69.0f; // at or below this the history holds the floor
constexpr float heardAboveLufs = -50.0f;

constexpr auto running = static_cast<std::int32_t>(BackgroundJobState::running);
constexpr auto finished = static_cast<std::int32_t>(BackgroundJobState::finished);

// How far each band may stray before the coach speaks up, dB.
constexpr double coachToleranceDb[10] { 3.5, 2.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 2.5, 3.5 };

const char* const noReportText = "Press Master It (or Listen) on the Assist tab and Vesk explains every move here.";

bool sameTrack(const std::weak_ptr<TrackSlot>& shown, const std::shared_ptr<TrackSlot>& now) noexcept
{
    return !shown.owner_before(now) && !now.owner_before(shown);
}

// The whole seconds a time text shows (it truncates; a negative or odd time shows 0).
std::int64_t wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0 ? static_cast<std::int64_t>(std::min(seconds, 3.0e16)) : 0;
}

double songSeconds(const TrackSlot& song) { return song.audio.getNumSamples() / song.sampleRate; }

juce::String styleName(int style)
{
    return style == neutralStyleIndex ? juce::String("No style") : zui::utf8(getStyleProfile(style).name);
}

// Assigns when different; says whether it was.
template <typename T>
bool update(T& shown, const T& now)
{
    if (shown == now)
        return false;
    shown = now;
    return true;
}

bool sameEqInputs(const ChainSettings& a, const ChainSettings& b)
{
    const auto& x = a.eq;
    const auto& y = b.eq;
    return std::equal(std::begin(a.toneGainDb), std::end(a.toneGainDb), std::begin(b.toneGainDb))
           && a.toneAmount == b.toneAmount && x.lowCutHz == y.lowCutHz && x.lowCut24 == y.lowCut24
           && x.lowShelfHz == y.lowShelfHz && x.lowShelfDb == y.lowShelfDb
           && std::equal(std::begin(x.bellHz), std::end(x.bellHz), std::begin(y.bellHz))
           && std::equal(std::begin(x.bellDb), std::end(x.bellDb), std::begin(y.bellDb))
           && std::equal(std::begin(x.bellQ), std::end(x.bellQ), std::begin(y.bellQ)) && x.highShelfHz == y.highShelfHz
           && x.highShelfDb == y.highShelfDb;
}
} // namespace

void DravonContent::timerCallback()
{
    ++tickCount;
    const bool thirdTick = tickCount % historyEvery == 0;
    const bool fifteenthTick = tickCount % coachEvery == 0;

    const PollSnapshot now = takeSnapshot();

    spectrumModel.setSampleRate(processor.getHostSampleRate());
    drainAnalyser(now.balanceActive);
    bool spectrumChanged = showTarget(now);
    spectrumChanged = showMeasuredSpectrum() || spectrumChanged;
    if (thirdTick)
        spectrumChanged = showEqCurve() || spectrumChanged;
    if (spectrumChanged)
        spectrumView.repaint();

    if (showMeters(now, thirdTick))
        meterPanel.repaint();

    if (fifteenthTick)
        showCoachIssues(now);
    showReportText();

    assistPage.updateStatus(now.tracks, now.choices);
    noticeMasterItEnd();
    showSongLine(now);
    followSongPosition(now);
    showReference(now);
    showTransport(now);
    showJobResults();
}

DravonContent::PollSnapshot DravonContent::takeSnapshot() const
{
    PollSnapshot now;
    now.tracks = processor.getSongAndReference();
    now.choices = processor.getAssistChoices(now.tracks);
    now.targetCurve = computeTargetCurve(now.choices);
    now.targetLufs = computeTargetLufs(now.choices);
    auto& transport = processor.getTransport();
    now.balanceActive = !transport.compareOriginal.load() && !transport.referenceAudition.load();
    return now;
}

// However much the ring holds, the spectrum and the balance are updated at most once a tick:
// a full ring would otherwise cost a dozen transforms in one tick.
void DravonContent::drainAnalyser(bool balanceActive)
{
    const int size = static_cast<int>(pullLeft.size());
    for (int read = 0; read < maxRingReads; ++read)
    {
        const int n = processor.readAnalyserSamples(pullLeft.data(), pullRight.data(), size);
        if (n <= 0)
            break;
        spectrumModel.appendSamples(pullLeft.data(), pullRight.data(), n);
    }
    spectrumModel.runDueUpdates(balanceActive);
}

bool DravonContent::showTarget(const PollSnapshot& now)
{
    bool changed = update(spectrumView.targetBands, now.targetCurve);
    changed = update(spectrumView.toleranceBands, getToneTolerances()) || changed;

    const auto& choices = now.choices;
    const bool matching = choices.hasReference && now.tracks.reference != nullptr;
    if (shown.targetStyle == choices.style && shown.targetCharacter == choices.character
        && shown.targetLufs == now.targetLufs && shown.matching == matching
        && (!matching || sameTrack(shown.targetReference, now.tracks.reference)))
        return changed;

    shown.targetStyle = choices.style;
    shown.targetCharacter = choices.character;
    shown.targetLufs = now.targetLufs;
    shown.matching = matching;
    shown.targetReference = matching ? now.tracks.reference : nullptr;

    // A reference's name may be long: it is the part of the caption that gives way first, so
    // the target's loudness stays in view.
    const juce::String head = matching ? "TARGET   reference: " : "TARGET   ";
    const auto description = matching
                                 ? juce::File(now.tracks.reference->path).getFileNameWithoutExtension()
                                 : styleName(choices.style) + " / " + zui::utf8(getCharacterName(choices.character));
    spectrumView.titleShortenable =
        matching ? juce::Range<int>(head.length(), head.length() + description.length()) : juce::Range<int>();
    return update(spectrumView.title, head + description + "   " + zui::oneDecimal(now.targetLufs) + " LUFS")
           || changed;
}

bool DravonContent::showMeasuredSpectrum()
{
    auto& view = spectrumView;
    const bool curveChanged = update(view.masterCurve, spectrumModel.curve);
    bool balanceChanged = update(view.measuredBands, spectrumModel.bands);
    balanceChanged =
        update(view.hasMeasurement, spectrumModel.frameWeight > SpectrumModel::measuredWeight) || balanceChanged;
    // Each mode draws only its own half.
    return view.mode == 0 ? curveChanged : balanceChanged;
}

// The response of the tone-match and mastering equalisers as set now, drawn on the view's
// points; made again only when one of their settings moved.
bool DravonContent::showEqCurve()
{
    const ChainSettings settings = processor.getChainSettings();
    if (shown.eqCurveMade && sameEqInputs(settings, shown.eqSettings))
        return false;
    shown.eqCurveMade = true;
    shown.eqSettings = settings;

    double gains[ToneMatchEq::numBands];
    for (int i = 0; i < ToneMatchEq::numBands; ++i)
        gains[i] = settings.toneGainDb[i] * settings.toneAmount;
    curveToneEq.setGains(gains);
    curveMasteringEq.setSettings(settings.eq);

    bool changed = false;
    for (int j = 0; j < zui::SpectrumView::numPoints; ++j)
    {
        const double f = SpectrumModel::pointFrequency(j);
        const auto v = static_cast<float>(curveMasteringEq.responseDbAt(f) + curveToneEq.responseDbAt(f));
        changed = update(spectrumView.eqCurve[static_cast<size_t>(j)], v) || changed;
    }
    return changed && spectrumView.mode == 0;
}

bool DravonContent::showMeters(const PollSnapshot& now, bool addHistoryValue)
{
    const auto& m = processor.getMeterReadings();
    auto& transport = processor.getTransport();
    auto& panel = meterPanel;
    const float shortTerm = m.outShortTerm.load();

    bool changed = update(panel.integrated, m.outIntegrated.load());
    changed = update(panel.shortTerm, shortTerm) || changed;
    changed = update(panel.momentary, m.outMomentary.load()) || changed;
    changed = update(panel.truePeak, m.truePeakMax.load()) || changed;
    changed = update(panel.loudnessRange, m.loudnessRange.load()) || changed;
    changed = update(panel.target, static_cast<float>(now.targetLufs)) || changed;
    changed = update(panel.measuredSeconds, m.secondsMeasured.load()) || changed;
    const float reduction[5] { m.bandGr[0].load(), m.bandGr[1].load(), m.bandGr[2].load(), m.glueGr.load(),
                               m.limiterGr.load() };
    for (size_t i = 0; i < 5; ++i)
        changed = update(panel.reduction[i], reduction[i]) || changed;
    changed = update(panel.correlation, m.correlation.load()) || changed;
    changed = update(panel.abOriginal, transport.compareOriginal.load()) || changed;
    changed = update(panel.referencePlaying, transport.referenceAudition.load()) || changed;

    if (addHistoryValue)
    {
        // Room for the newest value is made before it goes in, so the history never holds
        // more than its capacity and never reallocates.
        auto& history = panel.history;
        if (history.size() >= static_cast<size_t>(zui::MeterPanel::historyLength))
            history.erase(history.begin(), history.end() - (zui::MeterPanel::historyLength - 1));
        history.push_back(shortTerm > historyQuietLufs ? shortTerm : historyFloorLufs);
        changed = true;
    }
    return changed;
}

void DravonContent::showCoachIssues(const PollSnapshot& now)
{
    const auto& m = processor.getMeterReadings();
    const ChainSettings settings = processor.getChainSettings();

    CoachSnapshot s;
    s.secondsMeasured = m.secondsMeasured.load();
    s.hearingMaster = m.outShortTerm.load() > heardAboveLufs && now.balanceActive;
    s.integratedLufs = m.outIntegrated.load();
    s.truePeakDbtp = m.truePeakMax.load();
    s.ceilingDbtp = settings.ceilingDbtp;
    s.targetLufs = now.targetLufs;
    s.targetKnown = true;
    s.averageLimiterGrDb = m.averageLimiterGr.load();
    s.stylePlr = getStyleProfile(now.choices.style).typicalPlr;
    std::copy(spectrumModel.bands.begin(), spectrumModel.bands.end(), s.bandDb);
    std::copy(now.targetCurve.begin(), now.targetCurve.end(), s.targetDb);
    std::copy(std::begin(coachToleranceDb), std::end(coachToleranceDb), s.toleranceDb);
    s.spectrumReady = spectrumModel.frameWeight > SpectrumModel::measuredWeight;
    s.bassSideToMidDb = spectrumModel.bassSideToMid;
    s.sideToMidDb = spectrumModel.sideToMid;
    s.correlation = m.correlation.load();
    s.clipCount = m.clipCount.load();
    s.inputShortTermLufs = m.inShortTerm.load();
    s.pushDb = settings.pushDb;
    s.bassMonoHz = settings.bassMonoHz;
    s.width = settings.width;
    s.toneAmount = settings.toneAmount;
    std::copy(std::begin(settings.toneGainDb), std::end(settings.toneGainDb), s.toneGainDb);
    s.style = now.choices.style;

    // Nothing heard and nothing clipping: nothing to judge.
    std::vector<CoachIssue> issues;
    if (s.hearingMaster || s.clipCount > 0)
        issues = evaluateCoachRules(s);

    juce::String signature;
    for (const auto& issue : issues)
        signature << zui::utf8(issue.title) << zui::utf8(issue.fix.label) << "|";
    if (signature == coachPanel.issueSignature)
        return;

    coachPanel.issueSignature = signature;
    if (issues.size() > maxCoachIssues)
        issues.erase(issues.begin() + static_cast<std::ptrdiff_t>(maxCoachIssues), issues.end());
    coachPanel.issues = std::move(issues);
    coachPanel.refresh();
}

// The report is copied only when the processor has a new one: it holds every line of the
// plan, and a copy on every poll would allocate for nothing.
void DravonContent::showReportText()
{
    const auto reports = processor.getJobStatus().masterItReports.load();
    if (shown.reportSeen && reports == shown.reports)
        return;
    shown.reportSeen = true;
    shown.reports = reports;

    MasterResult report;
    juce::String text;
    if (processor.copyReport(report))
    {
        if (report.valid)
        {
            text << "WHAT VESK DID\n";
            for (const auto& line : report.steps)
                text << "  " << zui::utf8("\xe2\x80\xa2 ") << zui::utf8(line) << "\n";
        }
        if (!report.warnings.empty())
        {
            text << "\nHEADS UP\n";
            for (const auto& warning : report.warnings)
                text << "  ! " << zui::utf8(warning) << "\n";
        }
    }
    else
    {
        text = noReportText;
    }

    if (text == coachPanel.reportText)
        return;
    coachPanel.reportText = text;
    coachPanel.report.setText(text, juce::dontSendNotification);
}

// A run that finishes while the window is open turns the coach to its report, and the
// balance starts measuring the new master afresh.
void DravonContent::noticeMasterItEnd()
{
    const auto state = processor.getJobStatus().masterItState.load();
    if (state == finished && lastMasterItState == running)
    {
        coachPanel.showReport = true;
        coachPanel.refresh();
        spectrumModel.reset();
    }
    lastMasterItState = state;
}

void DravonContent::showSongLine(const PollSnapshot& now)
{
    const auto& transport = processor.getTransport();
    const auto& jobs = processor.getJobStatus();
    const auto& song = now.tracks.song;

    const bool loading = jobs.songLoading.load();
    const std::int64_t position =
        song ? wholeSeconds(transport.songPosition.load() / std::max(transport.songSampleRate.load(), 1.0)) : -1;
    const std::int64_t length = song ? wholeSeconds(songSeconds(*song)) : -1;
    const int exportPercent =
        jobs.exportState.load() == running ? static_cast<int>(std::nearbyint(jobs.exportProgress.load() * 100.0)) : -1;

    if (shown.songLineMade && shown.songLoading == loading && sameTrack(shown.song, song)
        && shown.positionSeconds == position && shown.lengthSeconds == length && shown.exportPercent == exportPercent)
        return;
    shown.songLineMade = true;
    shown.songLoading = loading;
    shown.song = song;
    shown.positionSeconds = position;
    shown.lengthSeconds = length;
    shown.exportPercent = exportPercent;

    juce::String caption = loading ? juce::String("Loading...")
                           : song  ? juce::File(song->path).getFileName()
                                   : juce::String("No song loaded (drop a file here)");
    juce::String time;
    if (exportPercent >= 0)
        time = "Exporting " + juce::String(exportPercent) + "%";
    else if (song)
        time = formatMinutesSeconds(static_cast<double>(position)) + " / "
               + formatMinutesSeconds(static_cast<double>(length));

    if (caption == songCaption && time == timeText)
        return;
    songCaption = caption;
    timeText = time;
    repaint(transportArea);
}

// The slider follows the song unless the user holds it; the poll's own moves send nothing,
// so they never seek.
void DravonContent::followSongPosition(const PollSnapshot& now)
{
    const auto& song = now.tracks.song;
    if (song == nullptr || positionSlider.isMouseButtonDown())
        return;
    const auto& transport = processor.getTransport();
    const double seconds = transport.songPosition.load() / std::max(transport.songSampleRate.load(), 1.0);
    positionSlider.setValue(seconds / std::max(songSeconds(*song), 0.001), juce::dontSendNotification);
}

void DravonContent::showReference(const PollSnapshot& now)
{
    const auto& reference = now.tracks.reference;
    const int state = processor.getJobStatus().referenceLoading.load() ? 0 : reference ? 1 : 2;
    if (shown.referenceCard == state && (state != 1 || sameTrack(shown.reference, reference)))
        return;
    shown.referenceCard = state;
    shown.reference = state == 1 ? reference : nullptr;

    if (state == 0)
        refCard.setState("Loading...", {}, false);
    else if (state == 1)
        refCard.setState(juce::File(reference->path).getFileNameWithoutExtension(),
                         zui::oneDecimal(reference->analysis.integratedLufs) + " LUFS  -  click to change", true);
    else
        refCard.setState("Drop a track to match", "or click to load", false);
}

// Toggle states and enablement as the processor has them, without notifications (the
// framework's setters do nothing when the value is unchanged).
void DravonContent::showTransport(const PollSnapshot& now)
{
    auto& transport = processor.getTransport();
    const bool songLoaded = now.tracks.song != nullptr;
    const bool songOn = transport.songMode.load() && songLoaded;
    const bool playing = transport.songPlaying.load();
    const auto off = juce::dontSendNotification;

    liveButton.setToggleState(!songOn, off);
    songButton.setToggleState(songOn, off);
    playButton.setEnabled(songLoaded);
    positionSlider.setEnabled(songLoaded);
    loopButton.setEnabled(songLoaded);
    exportButton.setEnabled(songLoaded && processor.getJobStatus().exportState.load() != running);

    const char* const playText = playing ? "Pause" : "Play";
    if (playButton.getButtonText() != playText)
        playButton.setButtonText(playText);
    playButton.setToggleState(playing && songOn, off);
    loopButton.setToggleState(transport.loopSong.load(), off);
    abButton.setToggleState(transport.compareOriginal.load(), off);
    refCard.hearButton.setToggleState(transport.referenceAudition.load(), off);
    spectrumButton.setToggleState(spectrumView.mode == 0, off);
    balanceButton.setToggleState(spectrumView.mode == 1, off);
}
