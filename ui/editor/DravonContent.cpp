#include "ui/editor/DravonContent.h"

#include "processor/EditorAccess.h"
#include "ui/editor/NoImplicitFocusTraverser.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>

namespace
{
constexpr int pollIntervalMs = 33;
constexpr int analyserPullSize = 16384;
constexpr double curveSampleRate = 48000.0;

const char* const tabNames[DravonContent::pageCount] { "ASSIST", "TONE & EQ", "DYNAMICS", "OUTPUT", "SPACE" };

juce::Font bold(float height) { return juce::Font(height, juce::Font::bold); }

// A gradient through the six band colours, band 0 at `from` and band 5 at `to`.
juce::ColourGradient bandGradient(const zui::Palette& palette, juce::Point<float> from, juce::Point<float> to)
{
    juce::ColourGradient gradient(palette.bands[0], from, palette.bands[5], to, false);
    for (int i = 1; i < 5; ++i)
        gradient.addColour(0.2 * i, palette.bands[i]);
    return gradient;
}
} // namespace

DravonContent::DravonContent(EditorAccess& owner, zui::DravonLook& editorLook)
    : processor(owner), look(editorLook), assistPage(owner), tonePage(owner), dynPage(owner), outPage(owner),
      spacePage(owner), pages { &assistPage, &tonePage, &dynPage, &outPage, &spacePage }
{
    // No control takes the keyboard (see zui::refuseKeyboardFocus). A click on something that takes
    // no keys (a card, an empty spot) makes the framework look for a taker from there upwards,
    // past the editor into the host's window (in the Standalone app, its "Settings..." button,
    // which Return then pressed): the content, which handles no keys, takes them there. Inside,
    // traversal picks no default (see NoImplicitFocusTraverser), so only what the user clicks or
    // tabs to, a text box, gets keys of ours.
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    cogButton.setTooltip("Look, window size and meters");

    const std::pair<juce::TextButton*, const char*> buttons[] {
        { &liveButton, "Live" }, { &songButton, "Song" },         { &playButton, "Play" },
        { &loopButton, "Loop" }, { &loadButton, "Load" },         { &exportButton, "Export" },
        { &abButton, "A / B" },  { &spectrumButton, "Spectrum" }, { &balanceButton, "Balance" },
    };
    for (const auto& [button, text] : buttons)
    {
        addAndMakeVisible(button);
        button->setButtonText(text);
        zui::refuseKeyboardFocus(*button);
    }
    zui::refuseKeyboardFocus(cogButton);

    liveButton.setTooltip("Master whatever your DAW plays into Vesk");
    songButton.setTooltip("Play a song file through Vesk instead of the live input");
    loadButton.setTooltip("Load a song to master (or drop one on the window)");
    exportButton.setTooltip("Render the loaded song through Vesk to a WAV file");
    abButton.setTooltip("Hear your unmastered mix at the same loudness, so you judge tone, not volume");
    loopButton.setTooltip("Loop the song");

    loadButton.onClick = [this] { openAudioFileChooser(false); };
    playButton.onClick = [this] { playClicked(); };
    loopButton.onClick = [this] { loopClicked(); };
    abButton.onClick = [this] { abClicked(); };
    liveButton.onClick = [this] { liveClicked(); };
    songButton.onClick = [this] { songClicked(); };
    exportButton.onClick = [this] { showExportMenu(); };
    spectrumButton.onClick = [this] { showViewMode(0); };
    balanceButton.onClick = [this] { showViewMode(1); };

    positionSlider.setSliderStyle(juce::Slider::LinearBar);
    positionSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setRange(0.0, 1.0, 0.0);
    // Only a drag seeks: a wheel turned over the transport would move the bar and not the song.
    positionSlider.setScrollWheelEnabled(false);
    positionSlider.onValueChange = [this] { positionChanged(); };
    zui::refuseKeyboardFocus(positionSlider);
    positionSlider.onDragEnd = [this] { positionDragEnded(); };
    addAndMakeVisible(positionSlider);

    refCard.onClick = [this] { showReferenceMenu(); };
    refCard.hearButton.onClick = [this] { hearClicked(); };
    addAndMakeVisible(refCard);
    cogButton.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible(cogButton);

    for (int i = 0; i < pageCount; ++i)
    {
        auto* tab = tabButtons.add(new juce::TextButton(tabNames[i]));
        tab->onClick = [this, i] { showPage(i); };
        zui::refuseKeyboardFocus(*tab);
        addAndMakeVisible(tab);
        addChildComponent(pages[static_cast<size_t>(i)]);
    }
    showPage(0);

    addAndMakeVisible(spectrumView);
    addAndMakeVisible(meterPanel);
    addAndMakeVisible(coachPanel);
    // The view buttons sit inside the spectrum view's area, above it.
    spectrumButton.toFront(false);
    balanceButton.toFront(false);
    showViewMode(spectrumView.mode);

    meterPanel.onReset = [this] { resetLoudnessMeters(); };
    coachPanel.onFix = [this](const dravon::CoachFix& fix) { applyCoachFix(fix); };
    coachPanel.updateReportColours();

    // Results, questions and hints show over everything, hidden until there is one.
    addChildComponent(messageBox);

    curveToneEq.prepare(curveSampleRate);
    curveMasteringEq.prepare(curveSampleRate);
    pullLeft.assign(analyserPullSize, 0.0f);
    pullRight.assign(analyserPullSize, 0.0f);

    // A window opened minutes after the audio started shows no old audio; the history has
    // room for all it keeps from the start, so the poll never grows it.
    processor.discardAnalyserSamples();
    meterPanel.history.reserve(zui::MeterPanel::historyLength);

    // Results and errors from before the window opened are not shown again.
    lastExportResults = processor.getJobStatus().exportResults.load();
    lastLoadResults = processor.getJobStatus().loadResults.load();

    startTimer(pollIntervalMs);
}

DravonContent::~DravonContent() { stopTimer(); }

void DravonContent::showPage(int i)
{
    if (i < 0 || i >= pageCount)
        return;
    for (int k = 0; k < pageCount; ++k)
    {
        pages[static_cast<size_t>(k)]->setVisible(k == i);
        tabButtons[k]->setToggleState(k == i, juce::dontSendNotification);
    }
}

std::unique_ptr<juce::ComponentTraverser> DravonContent::createKeyboardFocusTraverser()
{
    return std::make_unique<NoImplicitFocusTraverser>();
}

int DravonContent::getShownPage() const
{
    for (int k = 0; k < pageCount; ++k)
        if (pages[static_cast<size_t>(k)]->isVisible())
            return k;
    return -1;
}

void DravonContent::showViewMode(int mode)
{
    spectrumView.mode = mode;
    spectrumButton.setToggleState(mode == 0, juce::dontSendNotification);
    balanceButton.setToggleState(mode == 1, juce::dontSendNotification);
    spectrumView.repaint();
}

//==============================================================================
void DravonContent::resized()
{
    auto r = getLocalBounds().reduced(20, 18);

    auto header = r.removeFromTop(60);
    brandArea = header.removeFromLeft(200);
    cogButton.setBounds(header.removeFromRight(48).withSizeKeepingCentre(48, 48));
    header.removeFromRight(12);
    abButton.setBounds(header.removeFromRight(84));
    header.removeFromRight(12);
    refCard.setBounds(header.removeFromRight(230));
    header.removeFromRight(12);
    transportArea = header;

    auto t = transportArea.reduced(10, 9);
    liveButton.setBounds(t.removeFromLeft(58));
    t.removeFromLeft(2);
    songButton.setBounds(t.removeFromLeft(58));
    t.removeFromLeft(12);
    playButton.setBounds(t.removeFromLeft(64));
    t.removeFromLeft(4);
    loopButton.setBounds(t.removeFromLeft(56));
    t.removeFromLeft(12);
    exportButton.setBounds(t.removeFromRight(72));
    t.removeFromRight(6);
    loadButton.setBounds(t.removeFromRight(62));
    t.removeFromRight(14);
    songInfoArea = t.removeFromTop(22);
    positionSlider.setBounds(t.getX(), t.getY() + 2 + (t.getHeight() - 8) / 2, t.getWidth(), 8);

    r.removeFromTop(16);
    auto right = r.removeFromRight(380);
    r.removeFromRight(16);
    meterPanel.setBounds(right.removeFromTop(424));
    right.removeFromTop(14);
    coachPanel.setBounds(right);

    spectrumView.setBounds(r.removeFromTop(330));
    const auto view = spectrumView.getBounds();
    auto strip = juce::Rectangle<int>(view.getX() + 12, view.getY() + 10, std::max(view.getWidth() - 24, 0),
                                      std::max(std::min(28, view.getHeight() - 20), 0))
                     .removeFromRight(176);
    balanceButton.setBounds(strip.removeFromRight(86));
    strip.removeFromRight(4);
    spectrumButton.setBounds(strip.removeFromRight(86));
    // The caption and the legend end before the buttons.
    spectrumView.titleRowReserved = view.getRight() - spectrumButton.getX();

    r.removeFromTop(12);
    auto tabRow = r.removeFromTop(44);
    const int tabWidth = std::max((tabRow.getWidth() - 32) / pageCount, 0);
    for (int i = 0; i < pageCount; ++i)
    {
        if (i > 0)
            tabRow.removeFromLeft(8);
        tabButtons[i]->setBounds(tabRow.removeFromLeft(std::min(tabWidth, tabRow.getWidth())));
    }

    r.removeFromTop(12);
    for (auto* page : pages)
        page->setBounds(r);
}

void DravonContent::paint(juce::Graphics& g)
{
    g.fillAll(look.palette.background);
    paintBrand(g);
    paintTransport(g);
}

void DravonContent::paintBrand(juce::Graphics& g) const
{
    const auto& palette = look.palette;
    const juce::Rectangle<float> mark(
        static_cast<float>(brandArea.getX() + (std::min(brandArea.getWidth(), 44) - 42) / 2),
        static_cast<float>(brandArea.getY() + (brandArea.getHeight() - 42) / 2), 42.0f, 42.0f);
    const auto markGradient = bandGradient(palette, mark.getTopLeft(), mark.getBottomRight());
    g.setGradientFill(markGradient);
    g.fillRoundedRectangle(mark, 9.0f);
    g.setColour(palette.background);
    g.fillRoundedRectangle(mark.reduced(2.5f), 7.0f);
    g.setGradientFill(markGradient);
    g.setFont(bold(22.0f));
    g.drawText("V", mark, juce::Justification::centred, false);

    const int x0 = brandArea.getX() + 44 + 12;
    const auto nameX = static_cast<float>(x0);
    g.setGradientFill(bandGradient(palette, { nameX, 0.0f }, { nameX + 120.0f, 0.0f }));
    g.setFont(bold(25.0f).withExtraKerningFactor(0.1f));
    g.drawText("VESK", juce::Rectangle<int>(x0, brandArea.getY() + 4, std::max(brandArea.getWidth() - 56, 0), 36),
               juce::Justification::centredLeft, true);

    g.setColour(palette.textDim);
    g.setFont(bold(11.0f));
    g.drawText("MASTERING",
               juce::Rectangle<int>(x0 + 1, brandArea.getY() + 36, std::max(brandArea.getWidth() - 56, 0),
                                    std::max(brandArea.getHeight() - 36, 0)),
               juce::Justification::topLeft, true);
}

void DravonContent::paintTransport(juce::Graphics& g) const
{
    const auto& palette = look.palette;
    const auto card = transportArea.toFloat();
    g.setColour(palette.panel);
    g.fillRoundedRectangle(card, 12.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle({ card.getX() + 0.5f, card.getY() + 0.5f, std::max(card.getWidth() - 1.0f, 0.0f),
                             std::max(card.getHeight() - 1.0f, 0.0f) },
                           12.0f, 1.0f);

    auto line = songInfoArea;
    g.setColour(palette.text);
    g.setFont(bold(13.0f));
    if (timeText.isEmpty())
    {
        // Without a song there is no time to show: the caption ("No song loaded (drop a file
        // here)") may take the whole line, a little narrower rather than cut.
        g.drawFittedText(songCaption, line, juce::Justification::centredLeft, 1, 0.8f);
        return;
    }
    const auto timeArea = line.removeFromRight(std::min(line.getWidth(), 110));
    g.drawText(songCaption, line, juce::Justification::centredLeft, true);
    g.setColour(palette.textDim);
    g.setFont(juce::Font(12.5f, juce::Font::plain));
    g.drawText(timeText, timeArea, juce::Justification::centredRight, true);
}
