// What the content's buttons, menus and dialogs do, on the real processor without a display:
// the transport, the position slider, the settings and reference menus, Hear, loading, the
// export through the function its dialog calls, and the message boxes the content owns.
#include "processor/DravonAudioProcessor.h"
#include "processor/TrackSlot.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/ui/support/ComponentRender.h"
#include "ui/editor/ContentMenus.h"
#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/DravonContent.h"
#include "ui/editor/ExportFileName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using uitest::ComponentRender;

// Runs the message loop (the boxes' answers and the file dialogs are asynchronous) until the
// condition holds; the limit only keeps a hang from stalling the run.
bool pumpUntil(const std::function<bool()>& condition, double seconds = 120.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The window as a host opens it, with songs and references written into a private folder.
class ContentActions : public ::testing::Test
{
protected:
    ContentActions()
    {
        processor.getSettings().removeValue("scale");
        processor.getSettings().removeValue("style");
        editor = std::make_unique<DravonAudioProcessorEditor>(processor, processor, std::nullopt);
    }
    ~ContentActions() override
    {
        editor.reset();
        processor.getSettings().removeValue("scale");
        processor.getSettings().removeValue("style");
        processor.getSettings().saveIfNeeded();
    }

    DravonContent& content() { return editor->getContent(); }
    TransportState& transport() { return processor.getTransport(); }

    // The content as it is now, written as a PNG when VESK_UI_SNAPSHOTS names a folder.
    ComponentRender snapshot(const juce::String& name)
    {
        ComponentRender render(content(), 1.0f, editor->getLook().palette.background);
        const auto snapshots = juce::SystemStats::getEnvironmentVariable("VESK_UI_SNAPSHOTS", {});
        if (snapshots.isNotEmpty())
        {
            juce::File(snapshots).createDirectory();
            render.writePng(juce::File(snapshots).getChildFile(name + ".png"));
        }
        return render;
    }

    // A tone of `seconds` at 48 kHz, long enough to be analysed.
    juce::File writeSong(const juce::String& name, double seconds = 2.0, double baseHz = 220.0)
    {
        const auto file = folder.file(name);
        fixtures::writeWav(file, fixtures::makeTones(2, static_cast<int>(seconds * 48000.0), 48000.0, baseHz), 48000.0);
        return file;
    }

    bool loadsFinish()
    {
        return pumpUntil([this] {
            return processor.getNumBackgroundJobs() == 0 && !processor.jobs.songLoading.load()
                   && !processor.jobs.referenceLoading.load();
        });
    }

    // Loads and polls once, so the window shows the track as a user would find it (the
    // slider and Play enabled, the Hear button shown).
    std::shared_ptr<TrackSlot> loadSong(const juce::String& name, double seconds = 2.0)
    {
        processor.loadSong(writeSong(name, seconds));
        EXPECT_TRUE(loadsFinish());
        tick();
        return processor.getSong();
    }

    std::shared_ptr<TrackSlot> loadReference(const juce::String& name)
    {
        processor.loadReference(writeSong(name, 2.0, 330.0));
        EXPECT_TRUE(loadsFinish());
        tick();
        return processor.getReference();
    }

    bool exportEnds()
    {
        return waitFor(
            [this] {
                return processor.getNumBackgroundJobs() == 0
                       && processor.jobs.exportState.load() != static_cast<std::int32_t>(BackgroundJobState::running);
            },
            120.0);
    }

    bool exportIdle() const
    {
        return processor.jobs.exportState.load() == static_cast<std::int32_t>(BackgroundJobState::idle);
    }

    // One poll, as the timer would run it; the timer itself is stopped by tests that count
    // boxes.
    void tick() { content().timerCallback(); }

    // The framework's file dialog, opened over the content where no native one exists.
    juce::Component* openDialog()
    {
        for (auto* child : content().getChildren())
            if (dynamic_cast<juce::FileChooserDialogBox*>(child) != nullptr && child->isVisible())
                return child;
        return nullptr;
    }

    DravonAudioProcessor processor;
    std::unique_ptr<DravonAudioProcessorEditor> editor;
    fixtures::TemporaryFolder folder;
};

//==============================================================================
TEST_F(ContentActions, LiveSongPlayAndLoop)
{
    auto& c = content();
    // Without a song Play starts nothing.
    uitest::click(c.playButton);
    EXPECT_FALSE(transport().songPlaying.load());
    EXPECT_FALSE(transport().songMode.load());

    ASSERT_NE(loadSong("song.wav"), nullptr);
    ASSERT_TRUE(transport().songMode.load()); // loading switches to the song, not starting it
    transport().seekRequest = -1.0;
    transport().songPosition = 1000.0;

    uitest::click(c.playButton);
    EXPECT_TRUE(transport().songPlaying.load());
    EXPECT_TRUE(transport().songMode.load());

    // Live stops the song and keeps its place; Play switches back and goes on from there.
    uitest::click(c.liveButton);
    EXPECT_FALSE(transport().songMode.load());
    EXPECT_FALSE(transport().songPlaying.load());
    EXPECT_EQ(transport().songPosition.load(), 1000.0);
    uitest::click(c.playButton);
    EXPECT_TRUE(transport().songMode.load());
    EXPECT_TRUE(transport().songPlaying.load());
    EXPECT_EQ(transport().seekRequest.load(), -1.0);

    // Play again pauses and stays on the song.
    uitest::click(c.playButton);
    EXPECT_FALSE(transport().songPlaying.load());
    EXPECT_TRUE(transport().songMode.load());

    // Song after Live hears the song again without starting it.
    uitest::click(c.liveButton);
    uitest::click(c.songButton);
    EXPECT_TRUE(transport().songMode.load());
    EXPECT_FALSE(transport().songPlaying.load());
    EXPECT_EQ(c.getFileChooser(), nullptr);

    // Play at the end starts again from the beginning.
    transport().songPosition = static_cast<double>(processor.getSong()->audio.getNumSamples());
    uitest::click(c.playButton);
    EXPECT_EQ(transport().seekRequest.load(), 0.0);

    const bool loop = transport().loopSong.load();
    uitest::click(c.loopButton);
    EXPECT_EQ(transport().loopSong.load(), !loop);
    uitest::click(c.loopButton);
    EXPECT_EQ(transport().loopSong.load(), loop);
}

TEST_F(ContentActions, AbAndHearExcludeEachOther)
{
    auto& c = content();
    auto& hear = c.refCard.hearButton;

    // Without a reference Hear starts nothing (the card shows the button only with one).
    hear.setVisible(true);
    uitest::click(hear);
    EXPECT_FALSE(transport().referenceAudition.load());

    ASSERT_NE(loadReference("reference.wav"), nullptr);
    const struct
    {
        bool abBefore, hearBefore;
        juce::Button& clicked;
        bool abAfter, hearAfter;
    } cases[] {
        { false, false, c.abButton, true, false }, { true, false, c.abButton, false, false },
        { false, true, c.abButton, true, false },  { true, false, hear, false, true },
        { false, true, hear, false, false },       { false, false, hear, false, true },
    };
    for (const auto& step : cases)
    {
        transport().compareOriginal = step.abBefore;
        transport().referenceAudition = step.hearBefore;
        uitest::click(step.clicked);
        const auto what = step.clicked.getButtonText() + " from A/B " + juce::String(int(step.abBefore)) + ", Hear "
                          + juce::String(int(step.hearBefore));
        EXPECT_EQ(transport().compareOriginal.load(), step.abAfter) << what;
        EXPECT_EQ(transport().referenceAudition.load(), step.hearAfter) << what;
    }
}

TEST_F(ContentActions, SongWithoutASongAndLoadOpenTheSongDialog)
{
    auto& c = content();
    for (auto* button : { &c.songButton, &c.loadButton })
    {
        uitest::click(*button);
        EXPECT_NE(c.getFileChooser(), nullptr) << button->getButtonText();
        EXPECT_FALSE(transport().songMode.load()) << button->getButtonText();
        if (auto* dialog = openDialog()) // the framework's own dialog, where no native one exists
        {
            EXPECT_EQ(dialog->getName(), "Choose a song to master");
        }
    }
    // The reference card without a reference opens the reference dialog, replacing the song's.
    c.refCard.onClick();
    if (auto* dialog = openDialog())
    {
        EXPECT_EQ(dialog->getName(), "Choose a reference track");
        int dialogs = 0;
        for (auto* child : c.getChildren())
            dialogs += dynamic_cast<juce::FileChooserDialogBox*>(child) != nullptr ? 1 : 0;
        EXPECT_EQ(dialogs, 1);
    }
}

TEST_F(ContentActions, AChosenFileLoadsAsSongOrReference)
{
    auto& c = content();
    c.loadChosenFile({}, false); // cancelled
    c.loadChosenFile(folder.file("gone.wav"), false);
    c.loadChosenFile(folder.path(), true); // a folder
    EXPECT_FALSE(processor.jobs.songLoading.load());
    EXPECT_FALSE(processor.jobs.referenceLoading.load());
    EXPECT_EQ(processor.getNumBackgroundJobs(), 0);

    const auto song = writeSong("chosen song.wav");
    c.loadChosenFile(song, false);
    ASSERT_TRUE(loadsFinish());
    ASSERT_NE(processor.getSong(), nullptr);
    EXPECT_EQ(processor.getSong()->path, song.getFullPathName());
    EXPECT_EQ(processor.getReference(), nullptr);

    const auto reference = writeSong("chosen reference.wav");
    c.loadChosenFile(reference, true);
    ASSERT_TRUE(loadsFinish());
    ASSERT_NE(processor.getReference(), nullptr);
    EXPECT_EQ(processor.getReference()->path, reference.getFullPathName());
    EXPECT_EQ(processor.getSong()->path, song.getFullPathName());
}

//==============================================================================
TEST_F(ContentActions, OnlyADragOfTheSliderSeeks)
{
    auto& c = content();
    auto& slider = c.positionSlider;
    // Without a song a drag seeks nowhere.
    slider.mouseDown(uitest::mouseEventOn(slider, { 101.0f, 4.0f }));
    slider.mouseUp(uitest::mouseEventOn(slider, { 101.0f, 4.0f }));
    EXPECT_EQ(transport().seekRequest.load(), -1.0);

    ASSERT_NE(loadSong("four seconds.wav", 4.0), nullptr);
    transport().seekRequest = -1.0;

    // Values set by the program (the poll, with or without notification) never seek.
    slider.setValue(0.25, juce::dontSendNotification);
    slider.setValue(0.75, juce::sendNotificationSync);
    EXPECT_EQ(transport().seekRequest.load(), -1.0);

    // Nor does the wheel, which would move the bar and not the song.
    EXPECT_FALSE(slider.isScrollWheelEnabled());

    // A press at the middle seeks there while the button is down, a drag follows, and the
    // release seeks once more.
    const float width = static_cast<float>(slider.getWidth());
    slider.mouseDown(uitest::mouseEventOn(slider, { width * 0.5f, 4.0f }));
    const double pressed = slider.getValue();
    EXPECT_NEAR(pressed, 0.5, 0.02);
    EXPECT_DOUBLE_EQ(transport().seekRequest.load(), pressed * 4.0);

    transport().seekRequest = -1.0;
    slider.mouseDrag(uitest::mouseEventOn(slider, { width * 0.25f, 4.0f }));
    const double dragged = slider.getValue();
    EXPECT_NEAR(dragged, 0.25, 0.02);
    EXPECT_DOUBLE_EQ(transport().seekRequest.load(), dragged * 4.0);

    transport().seekRequest = -1.0;
    slider.mouseUp(uitest::mouseEventOn(slider, { width * 0.25f, 4.0f }));
    EXPECT_DOUBLE_EQ(transport().seekRequest.load(), dragged * 4.0);

    // After the release the program's values are quiet again.
    transport().seekRequest = -1.0;
    slider.setValue(0.9, juce::sendNotificationSync);
    EXPECT_EQ(transport().seekRequest.load(), -1.0);
}

//==============================================================================
// The items of a menu, flattened: "text" for an item, "> text" for a submenu, "# text" for a
// section header, "-" for a separator; with its id and whether it is ticked.
struct MenuEntry
{
    juce::String text;
    int id;
    bool ticked;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        const juce::String text = item.isSeparator          ? juce::String("-")
                                  : item.isSectionHeader    ? "# " + item.text
                                  : item.subMenu != nullptr ? "> " + item.text
                                                            : item.text;
        entries.push_back({ text, item.itemID, item.isTicked });
        if (item.subMenu != nullptr)
            for (const auto& sub : entriesOf(*item.subMenu))
                entries.push_back({ "  " + sub.text, sub.id, sub.ticked });
    }
    return entries;
}

TEST_F(ContentActions, SettingsMenuTicksTheCurrentTheme)
{
    zui::DravonLook look;
    const auto entries = entriesOf(ContentMenus::settingsMenu(2, look));
    const std::vector<std::tuple<const char*, int, bool>> expected {
        { "# Vesk", 0, false },        { "> Look", 0, false },   { "  Vesk", 100, false },
        { "  Studio", 101, false },    { "  Paper", 102, true }, { "  Mono", 103, false },
        { "> Window size", 0, false }, { "  75%", 275, false },  { "  90%", 290, false },
        { "  100%", 300, false },      { "  115%", 315, false }, { "  130%", 330, false },
        { "  150%", 350, false },      { "-", 0, false },        { "Reset loudness meters", 1, false },
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(entries[i].text, std::get<0>(expected[i])) << i;
        if (std::get<1>(expected[i]) != 0)
        {
            EXPECT_EQ(entries[i].id, std::get<1>(expected[i])) << i;
        }
        EXPECT_EQ(entries[i].ticked, std::get<2>(expected[i])) << i;
    }
}

TEST_F(ContentActions, ATemeFromTheMenuRecoloursTheWindowAndIsStored)
{
    auto& c = content();
    const auto& p = editor->getLook().palette;
    c.handleSettingsMenuResult(102); // "Paper"
    EXPECT_EQ(editor->getLook().theme, 2);
    EXPECT_EQ(processor.getSettings().getIntValue("style", -1), 2);
    // Written at once, not only by the delayed save.
    EXPECT_FALSE(processor.getSettings().needsToBeSaved());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    EXPECT_EQ(juce::PropertiesFile(processor.getSettings().getFile(), options).getIntValue("style", -1), 2);

    const auto paper = zui::Palette::forTheme(2);
    EXPECT_EQ(p.background, paper.background);
    const ComponentRender window(*editor, 1.0f / 1.15f);
    EXPECT_EQ(window.pixel(3, 3), paper.background);
    const ComponentRender picture(c, 1.0f);
    EXPECT_EQ(picture.pixel(600, 86), paper.background);
    EXPECT_EQ(picture.pixel(224, 48), paper.panel);
    // The report's own colours follow.
    EXPECT_EQ(c.coachPanel.report.findColour(juce::TextEditor::textColourId), paper.text);

    c.handleSettingsMenuResult(103); // "Mono"
    EXPECT_EQ(processor.getSettings().getIntValue("style", -1), 3);
    EXPECT_EQ(ComponentRender(c, 1.0f).pixel(600, 86), zui::Palette::forTheme(3).background);
}

TEST_F(ContentActions, AWindowSizeFromTheMenuResizesTheWindow)
{
    auto& c = content();
    const struct
    {
        int id, width, height;
    } cases[] { { 330, 1664, 1066 }, { 275, 960, 615 }, { 300, 1280, 820 }, { 350, 1920, 1230 } };
    for (const auto& item : cases)
    {
        c.handleSettingsMenuResult(item.id);
        EXPECT_EQ(editor->getWidth(), item.width) << item.id;
        EXPECT_EQ(editor->getHeight(), item.height) << item.id;
        EXPECT_NEAR(processor.getSettings().getDoubleValue("scale", 0.0), item.width / 1280.0, 1e-6) << item.id;
    }

    // Anything the menu does not offer, and a dismissed menu, change nothing.
    for (const int id : { 0, 2, 99, 104, 200, 201, 299, 1000, -1 })
    {
        c.handleSettingsMenuResult(id);
        EXPECT_EQ(editor->getWidth(), 1920) << id;
        EXPECT_EQ(editor->getLook().theme, 0) << id;
        EXPECT_FALSE(processor.getMetering().isResetPending()) << id;
    }
}

TEST_F(ContentActions, ResetLoudnessMetersFromTheMenuAndThePanel)
{
    auto& c = content();
    c.meterPanel.history = { -20.0f, -18.0f };
    c.handleSettingsMenuResult(1);
    EXPECT_TRUE(processor.getMetering().isResetPending());
    EXPECT_EQ(c.meterPanel.history.size(), 2u); // the menu leaves the history line

    juce::AudioBuffer<float> block(2, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.prepareToPlay(48000.0, 64);
    processor.processBlock(block, midi); // takes the request
    ASSERT_FALSE(processor.getMetering().isResetPending());
    ASSERT_TRUE(c.meterPanel.onReset != nullptr);
    c.meterPanel.onReset();
    EXPECT_TRUE(processor.getMetering().isResetPending());
}

//==============================================================================
TEST_F(ContentActions, ReferenceMenuLoadsAnotherOrRemovesIt)
{
    auto& c = content();
    ASSERT_NE(loadReference("reference.wav"), nullptr);
    transport().referenceAudition = true;

    c.handleReferenceMenuResult(0); // dismissed
    c.handleReferenceMenuResult(7);
    EXPECT_NE(processor.getReference(), nullptr);
    EXPECT_EQ(c.getFileChooser(), nullptr);

    c.handleReferenceMenuResult(1);
    EXPECT_NE(c.getFileChooser(), nullptr);
    if (auto* dialog = openDialog())
    {
        EXPECT_EQ(dialog->getName(), "Choose a reference track");
    }
    EXPECT_NE(processor.getReference(), nullptr);

    c.handleReferenceMenuResult(2);
    EXPECT_EQ(processor.getReference(), nullptr);
    EXPECT_FALSE(transport().referenceAudition.load());

    const auto entries = entriesOf(ContentMenus::referenceMenu(editor->getLook()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Load another reference...");
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].text, "Remove reference (use the style target)");
    EXPECT_EQ(entries[1].id, 2);
}

//==============================================================================
TEST_F(ContentActions, ExportFileNames)
{
    EXPECT_EQ(proposedExportFile(juce::File("/music/Mix.flac")), juce::File("/music/Mix (Vesk master).wav"));
    EXPECT_EQ(proposedExportFile(juce::File("/music/My.Song.v2.wav")),
              juce::File("/music/My.Song.v2 (Vesk master).wav"));

    // Only an audio file's extension is replaced: any other dot is part of the name.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] {
        { "/out/master", "/out/master.wav" },
        { "/out/master.WAV", "/out/master.WAV" },
        { "/out/Mix.mp3", "/out/Mix.wav" },
        { "/out/master.wav", "/out/master.wav" },
        { "/out/Mix.FLAC", "/out/Mix.wav" },
        { "/out/phone take.m4a", "/out/phone take.wav" },
        { "/out/v1.2.aiff", "/out/v1.2.wav" },
        { "/out/Song v1.2", "/out/Song v1.2.wav" },
        { "/out/date 2024.12.17", "/out/date 2024.12.17.wav" },
        { "/out/Mix 3. Final", "/out/Mix 3. Final.wav" },
        { "/out/take.2", "/out/take.2.wav" },
        { "/out/notes.txt", "/out/notes.txt.wav" },
        { "/out/.hidden", "/out/.hidden.wav" },
        { "/out/master.", "/out/master.wav" },
        { "/out/a.wav.mp3", "/out/a.wav.wav" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(withWavExtension(juce::File(item.chosen)), juce::File(item.written)) << item.chosen;
}

TEST_F(ContentActions, ExportWithoutASongExplainsInsteadOfTheMenu)
{
    auto& c = content();
    uitest::click(c.exportButton);
    auto& box = c.getMessageBox();
    ASSERT_TRUE(box.isShowing());
    EXPECT_EQ(box.getTitle(), "Export master");
    EXPECT_EQ(box.getMessage(),
              "Load a song file first. In your DAW you can also just bounce the master track with Vesk on it.");
    EXPECT_EQ(box.getIcon(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_FALSE(box.isQuestion());
    EXPECT_EQ(box.okButton.getButtonText(), "OK");
}

//==============================================================================
TEST_F(ContentActions, MessageBoxesLieOverTheContentInItsLook)
{
    auto& c = content();
    auto& box = c.getMessageBox();
    EXPECT_FALSE(box.isShowing());
    EXPECT_EQ(box.getParentComponent(), &c);

    box.show("Export", "Exported master.wav: -14.0 LUFS, -1.0 dBTP, 24-bit", juce::MessageBoxIconType::InfoIcon);
    ASSERT_TRUE(box.isShowing());
    EXPECT_FALSE(box.isOnDesktop());
    EXPECT_EQ(box.getBounds(), c.getLocalBounds());
    EXPECT_EQ(c.getChildren().getLast(), &box); // over everything
    const auto card = box.getCardBounds();
    EXPECT_EQ(card.getCentre(), c.getLocalBounds().getCentre());
    EXPECT_TRUE(card.contains(box.okButton.getBounds()));

    // The veil takes the clicks meant for the content; the card is in the theme's panel colour
    // with its title and message.
    EXPECT_EQ(c.getComponentAt(c.playButton.getBounds().getCentre()), &box);
    for (const int theme : { 0, 2 })
    {
        c.handleSettingsMenuResult(100 + theme);
        const auto& p = editor->getLook().palette;
        const auto picture = snapshot("message-box-" + zui::Palette::themeName(theme).toLowerCase());
        EXPECT_EQ(picture.pixel(card.getX() + 6, card.getBottom() - 6), p.panel) << theme;
        EXPECT_GT(picture.countInk(card.reduced(60, 20).withTrimmedBottom(40), p.panel), 200) << theme;
        // Outside the card the window shows through the veil, darkened or lightened towards
        // the background.
        EXPECT_LE(uitest::colourDistance(picture.pixel(3, 3), p.background), 2) << theme;
        EXPECT_LE(uitest::colourDistance(picture.pixel(224, 48), uitest::over(p.background.withAlpha(0.6f), p.panel)),
                  2)
            << theme;
    }
    EXPECT_TRUE(box.isShowing()); // a theme change keeps it

    // A new message replaces the shown one.
    box.show("Couldn't load file", "noise.wav is too short or silent", juce::MessageBoxIconType::WarningIcon);
    snapshot("message-box-warning");
    EXPECT_EQ(box.getShownCount(), 2);
    EXPECT_EQ(box.getTitle(), "Couldn't load file");
    EXPECT_EQ(box.getIcon(), juce::MessageBoxIconType::WarningIcon);

    // OK takes it away.
    uitest::click(box.okButton);
    EXPECT_FALSE(box.isShowing());
    EXPECT_NE(c.getComponentAt(c.playButton.getBounds().getCentre()), &box);
}

TEST_F(ContentActions, AQuestionAnswersOnceAndOnlyWithItsYes)
{
    auto& box = content().getMessageBox();
    int yes = 0;
    const auto ask = [&box, &yes] { box.ask("Export", "Replace x.wav?", "Replace", [&yes] { ++yes; }); };

    ask();
    snapshot("message-box-question");
    EXPECT_TRUE(box.isQuestion());
    EXPECT_EQ(box.okButton.getButtonText(), "Replace");
    EXPECT_EQ(box.cancelButton.getButtonText(), "Cancel");
    uitest::click(box.cancelButton);
    pump();
    EXPECT_EQ(yes, 0);

    // A message that replaces the question, or Escape, is a no.
    ask();
    box.show("Export", "Exported", juce::MessageBoxIconType::InfoIcon);
    uitest::click(box.okButton);
    pump();
    EXPECT_EQ(yes, 0);
    ask();
    EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    pump();
    EXPECT_EQ(yes, 0);

    // Yes, clicked or by Return, answers asynchronously, once.
    ask();
    uitest::click(box.okButton);
    EXPECT_EQ(yes, 0);
    pump();
    EXPECT_EQ(yes, 1);
    uitest::click(box.okButton); // a second click on the hidden box changes nothing
    pump();
    EXPECT_EQ(yes, 1);
    ask();
    EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    pump();
    EXPECT_EQ(yes, 2);

    // An answer on its way when a new question comes belongs to the old one.
    ask();
    uitest::click(box.okButton);
    ask();
    pump();
    EXPECT_EQ(yes, 2);
    EXPECT_TRUE(box.isShowing());
}

TEST_F(ContentActions, AnAnswerAfterTheWindowClosedDoesNothing)
{
    int yes = 0;
    auto& box = content().getMessageBox();
    box.ask("Export", "Replace x.wav?", "Replace", [&yes] { ++yes; });
    uitest::click(box.okButton); // answered, delivered later
    editor.reset();
    pump(100);
    EXPECT_EQ(yes, 0);
}
} // namespace

//==============================================================================
// The export, through the function the save dialog calls.
class ContentExport : public ContentActions
{
protected:
    ContentExport()
    {
        content().stopTimer();
        song = loadSong("Mix.wav");
        out.createDirectory();
    }

    // Exports `chosen` as the dialog would hand it over, waits and polls once; returns the box
    // count it added.
    int exportAndPoll(const juce::File& chosen, bool dialogAsked = false, int bits = 24)
    {
        const int before = content().getMessageBox().getShownCount();
        content().exportChosenFile(chosen, dialogAsked, bits, song);
        EXPECT_TRUE(exportEnds());
        tick();
        return content().getMessageBox().getShownCount() - before;
    }

    ContentMessageBox& box() { return content().getMessageBox(); }

    std::shared_ptr<TrackSlot> song;
    juce::File out = folder.file("out");
};

TEST_F(ContentExport, TheNameBecomesAWavFileAndTheResultShowsOnce)
{
    const struct
    {
        const char* chosen;
        const char* written;
        int bits;
    } cases[] {
        { "master", "master.wav", 24 },
        { "Mix.mp3", "Mix.wav", 16 },
        { "loud.WAV", "loud.WAV", 24 },
        { "Song v1.2", "Song v1.2.wav", 24 },
    };
    for (const auto& item : cases)
    {
        ASSERT_EQ(exportAndPoll(out.getChildFile(item.chosen), false, item.bits), 1) << item.chosen;
        const auto written = out.getChildFile(item.written);
        EXPECT_TRUE(written.existsAsFile()) << item.chosen;
        EXPECT_EQ(box().getTitle(), "Export");
        EXPECT_TRUE(box().getMessage().startsWith("Exported " + juce::String(item.written) + ": "))
            << box().getMessage();
        EXPECT_TRUE(box().getMessage().endsWith(", " + juce::String(item.bits) + "-bit")) << box().getMessage();
        EXPECT_EQ(box().getIcon(), juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ(out.getChildFile(item.chosen).existsAsFile(), juce::String(item.chosen) == item.written)
            << item.chosen;

        // The next poll shows nothing new.
        tick();
        EXPECT_EQ(box().getShownCount(), static_cast<int>(&item - cases) + 1);
    }

    // Cancelled: nothing.
    const int shown = box().getShownCount();
    const auto results = processor.jobs.exportResults.load();
    content().exportChosenFile({}, false, 24, song);
    tick();
    EXPECT_EQ(processor.getNumBackgroundJobs(), 0);
    EXPECT_EQ(processor.jobs.exportResults.load(), results);
    EXPECT_EQ(box().getShownCount(), shown);
}

TEST_F(ContentExport, AnExistingFileIsReplacedOnlyAfterAYes)
{
    const auto target = out.getChildFile("master.wav");
    ASSERT_TRUE(target.replaceWithText("my older master"));

    // "master" becomes master.wav, which the dialog never asked about: the content asks, and
    // exports nothing meanwhile.
    content().exportChosenFile(out.getChildFile("master"), true, 24, song);
    ASSERT_TRUE(box().isShowing());
    EXPECT_TRUE(box().isQuestion());
    EXPECT_EQ(box().getMessage(), "Replace master.wav?");
    EXPECT_EQ(box().okButton.getButtonText(), "Replace");
    pump();
    EXPECT_TRUE(exportIdle());

    uitest::click(box().cancelButton);
    pump();
    EXPECT_TRUE(exportIdle());
    EXPECT_EQ(target.loadFileAsString(), "my older master");

    // On a system whose dialog does not ask, the content asks about the very name chosen too.
    content().exportChosenFile(target, false, 24, song);
    ASSERT_TRUE(box().isQuestion());
    uitest::click(box().okButton);
    pump();
    ASSERT_TRUE(exportEnds());
    tick();
    EXPECT_NE(target.loadFileAsString(), "my older master");
    EXPECT_TRUE(box().getMessage().startsWith("Exported master.wav: ")) << box().getMessage();

    // The name the dialog asked about and returned is written without a second question.
    ASSERT_EQ(exportAndPoll(target, true), 1);
    EXPECT_FALSE(box().isQuestion());
    EXPECT_TRUE(box().getMessage().startsWith("Exported master.wav: ")) << box().getMessage();
}

TEST_F(ContentExport, NoToReplaceBringsTheSaveDialogBackWithTheNameChosen)
{
    const auto target = out.getChildFile("Song v1.2.wav");
    ASSERT_TRUE(target.replaceWithText("my older master"));
    const auto chosen = out.getChildFile("Song v1.2");
    for (const bool escape : { false, true })
    {
        content().exportChosenFile(chosen, false, 24, song);
        ASSERT_TRUE(box().isQuestion());
        EXPECT_EQ(box().getMessage(), "Replace Song v1.2.wav?");
        const auto* before = content().getFileChooser();
        if (escape)
            EXPECT_TRUE(box().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        else
            uitest::click(box().cancelButton);
        pump();
        EXPECT_TRUE(exportIdle());
        EXPECT_EQ(target.loadFileAsString(), "my older master");
        // A save dialog again (a new one), at the name chosen.
        ASSERT_NE(content().getFileChooser(), nullptr) << escape;
        EXPECT_NE(content().getFileChooser(), before) << escape;
        if (auto* dialog = openDialog()) // the framework's own dialog, where no native one exists
        {
            EXPECT_EQ(dialog->getName(), "Save the master as");
            auto* content = dynamic_cast<juce::ResizableWindow*>(dialog)->getContentComponent();
            juce::FileBrowserComponent* browser = nullptr;
            for (auto* child : content->getChildren())
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(child))
                    browser = b;
            ASSERT_NE(browser, nullptr);
            EXPECT_EQ(browser->getSelectedFile(0), chosen);
        }
    }

    // A message that replaces the question is no user's no: no dialog comes back.
    content().exportChosenFile(chosen, false, 24, song);
    const auto* before = content().getFileChooser();
    box().show("Export", "Something else", juce::MessageBoxIconType::InfoIcon);
    pump();
    EXPECT_EQ(content().getFileChooser(), before);
}

TEST_F(ContentExport, NeverOverTheLoadedSongOrTheReference)
{
    const auto reference = loadReference("Ref.wav");
    ASSERT_NE(reference, nullptr);
    const auto songFile = juce::File(song->path);
    const auto referenceFile = juce::File(reference->path);
    const auto songBytes = songFile.getSize();
    const auto link = folder.file("link to mix.wav");
    ASSERT_TRUE(songFile.createSymbolicLink(link, true));

    const struct
    {
        juce::File chosen;
        const char* message;
    } cases[] {
        { songFile, "Mix.wav is the loaded song - choose another name for the master" },
        { songFile.withFileExtension(""), "Mix.wav is the loaded song - choose another name for the master" },
        { link, "link to mix.wav is the loaded song - choose another name for the master" },
        { referenceFile.withFileExtension("mp3"),
          "Ref.wav is the reference track - choose another name for the master" },
    };
    for (const auto& item : cases)
        for (const bool dialogAsked : { false, true })
        {
            content().exportChosenFile(item.chosen, dialogAsked, 24, song);
            ASSERT_TRUE(box().isShowing()) << item.chosen.getFullPathName();
            EXPECT_FALSE(box().isQuestion());
            EXPECT_EQ(box().getMessage(), item.message);
            EXPECT_EQ(box().getIcon(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_TRUE(exportIdle());
        }
    EXPECT_EQ(songFile.getSize(), songBytes);
    EXPECT_NE(processor.getSong(), nullptr);
}

TEST_F(ContentExport, NothingWhenTheSongChangedSinceTheMenu)
{
    loadSong("Other.wav");
    ASSERT_NE(processor.getSong(), song);
    content().exportChosenFile(out.getChildFile("master"), false, 24, song);
    ASSERT_TRUE(box().isShowing());
    EXPECT_EQ(box().getTitle(), "Export");
    EXPECT_EQ(box().getMessage(), "The loaded song changed - export again");
    EXPECT_TRUE(exportIdle());
    EXPECT_FALSE(out.getChildFile("master.wav").exists());

    // Also when it changed while the replace question stood open.
    song = processor.getSong();
    const auto target = out.getChildFile("master.wav");
    ASSERT_TRUE(target.replaceWithText("keep me"));
    content().exportChosenFile(target, false, 24, song);
    ASSERT_TRUE(box().isQuestion());
    loadSong("Third.wav");
    uitest::click(box().okButton);
    pump();
    EXPECT_EQ(box().getMessage(), "The loaded song changed - export again");
    EXPECT_TRUE(exportIdle());
    EXPECT_EQ(target.loadFileAsString(), "keep me");
}

TEST_F(ContentExport, OneBoxPerResultEvenForTwoIdenticalFailuresOrWithinOneTick)
{
    // A folder that cannot exist: its parent is a file.
    const auto blocker = folder.file("not a folder");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    const auto target = blocker.getChildFile("master.wav");
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ASSERT_EQ(exportAndPoll(target), 1) << attempt;
        EXPECT_EQ(box().getTitle(), "Export");
        EXPECT_EQ(box().getMessage(), "Couldn't write " + target.getFullPathName());
        EXPECT_EQ(box().getIcon(), juce::MessageBoxIconType::WarningIcon);
        uitest::click(box().okButton);
    }

    // An export that starts and ends between two polls still shows.
    tick();
    const int shown = box().getShownCount();
    content().exportChosenFile(out.getChildFile("quick"), false, 16, song);
    ASSERT_TRUE(exportEnds());
    EXPECT_EQ(box().getShownCount(), shown);
    tick();
    EXPECT_EQ(box().getShownCount(), shown + 1);
    EXPECT_TRUE(box().getMessage().startsWith("Exported quick.wav: ")) << box().getMessage();
}

//==============================================================================
TEST_F(ContentActions, AFailedLoadTwiceShowsTwoBoxes)
{
    const auto bad = folder.file("bad.wav");
    ASSERT_TRUE(bad.replaceWithText("not audio at all"));

    // A failure from before the window opened is not shown when it opens.
    processor.loadSong(bad);
    ASSERT_TRUE(waitFor([this] { return !processor.jobs.songLoading.load(); }, 120.0));
    editor = std::make_unique<DravonAudioProcessorEditor>(processor, processor, std::nullopt);
    content().stopTimer();
    tick();
    EXPECT_EQ(content().getMessageBox().getShownCount(), 0);

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        processor.loadSong(bad);
        ASSERT_TRUE(waitFor([this] { return !processor.jobs.songLoading.load(); }, 120.0));
        tick();
        auto& shown = content().getMessageBox();
        EXPECT_EQ(shown.getShownCount(), attempt);
        EXPECT_EQ(shown.getTitle(), "Couldn't load file");
        EXPECT_EQ(shown.getMessage(), "Couldn't read bad.wav");
        EXPECT_EQ(shown.getIcon(), juce::MessageBoxIconType::WarningIcon);
        tick();
        EXPECT_EQ(shown.getShownCount(), attempt);
    }

    // A load that works shows nothing; a reference that fails shows its box.
    content().getMessageBox().dismiss();
    processor.loadSong(writeSong("good.wav"));
    ASSERT_TRUE(waitFor([this] { return !processor.jobs.songLoading.load(); }, 120.0));
    tick();
    EXPECT_EQ(content().getMessageBox().getShownCount(), 2);
    EXPECT_FALSE(content().getMessageBox().isShowing());
    processor.loadReference(bad);
    ASSERT_TRUE(waitFor([this] { return !processor.jobs.referenceLoading.load(); }, 120.0));
    tick();
    EXPECT_EQ(content().getMessageBox().getShownCount(), 3);
}
