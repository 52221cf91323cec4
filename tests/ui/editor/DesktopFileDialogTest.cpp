// The content's song and save dialogs through the desktop's dialog programs (zenity, kdialog),
// without a display: stand-ins of the same names, first on the search path, write down where
// they ran and what they were given, and print the answer a user would have chosen (or wait,
// as an open dialog does). What the programs make of their arguments is checked on a real
// display by the desktop dialog window test.
#include "processor/DravonAudioProcessor.h"
#include "processor/TrackSlot.h"
#include "tests/common/ProcessEntry.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AudioFileFixtures.h"
#include "ui/editor/ContentMenus.h"
#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/DravonContent.h"
#include "ui/editor/ExportFileName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <fnmatch.h>
#include <unistd.h>

namespace
{
bool pumpUntil(const std::function<bool()>& condition, double seconds = 60.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// What a stand-in wrote down: its name, the folder it ran in, its arguments.
struct DialogRun
{
    juce::String program;
    juce::String workingFolder;
    juce::StringArray arguments;

    bool has(const juce::String& argument) const { return arguments.contains(argument); }

    // The argument after `option`, as kdialog takes its start path and filter.
    juce::String after(const juce::String& option) const
    {
        const int at = arguments.indexOf(option);
        return at >= 0 ? arguments[at + 1] : juce::String();
    }

    juce::StringArray startingWith(const juce::String& prefix) const
    {
        juce::StringArray found;
        for (const auto& argument : arguments)
            if (argument.startsWith(prefix))
                found.add(argument.fromFirstOccurrenceOf(prefix, false, false));
        return found;
    }
};

// The stand-ins this process started (named after their program, or "sleep" once they wait)
// that have ended and were never waited for (<defunct>), and those still running, from /proc.
struct Children
{
    int dead = 0;
    int running = 0;
};

Children standInsOfThisProcess()
{
    Children children;
    for (const auto& child : ProcessEntry::childrenOf(static_cast<int>(getpid())))
    {
        if (!juce::StringArray { "zenity", "kdialog", "sleep" }.contains(child.name))
            continue;
        if (child.isDead())
            ++children.dead;
        else
            ++children.running;
    }
    return children;
}

// Does one of a filter's patterns match `name`, as the dialog program's glob match would?
bool filterShows(const juce::StringArray& patterns, const juce::String& name)
{
    for (const auto& pattern : patterns)
        if (fnmatch(pattern.toRawUTF8(), name.toRawUTF8(), 0) == 0)
            return true;
    return false;
}

class DesktopFileDialogs : public ::testing::Test
{
protected:
    DesktopFileDialogs()
    {
        // The stand-ins come first on the search path; `which` and the shell are found after them.
        oldSearchPath = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/bin:/bin");
        for (const char* name : { "zenity", "kdialog" })
        {
            const auto program = programs.getChildFile(name);
            program.replaceWithText(
                "#!/bin/sh\n"
                "{ basename \"$0\"; pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
                " > \"$VESK_DIALOG_LOG.part\" && mv \"$VESK_DIALOG_LOG.part\" \"$VESK_DIALOG_LOG\"\n"
                "[ -n \"$VESK_DIALOG_ANSWER\" ] || exec sleep 600\n"
                "printf '%s\\n' \"$VESK_DIALOG_ANSWER\"\n",
                false, false, "\n");
            program.setExecutePermission(true);
        }
        setenv("PATH", (programs.getFullPathName() + ":" + oldSearchPath).toRawUTF8(), 1);
        setenv("VESK_DIALOG_LOG", log.getFullPathName().toRawUTF8(), 1);
        unsetenv("VESK_DIALOG_ANSWER");
        unsetenv("KDE_FULL_SESSION");

        music.createDirectory();
        processor.getSettings().removeValue("scale");
        processor.getSettings().removeValue("style");
        editor = std::make_unique<DravonAudioProcessorEditor>(processor, processor, std::nullopt);
        content().stopTimer();
    }

    ~DesktopFileDialogs() override
    {
        editor.reset();
        setenv("PATH", oldSearchPath.toRawUTF8(), 1);
        unsetenv("VESK_DIALOG_LOG");
        unsetenv("VESK_DIALOG_ANSWER");
        unsetenv("KDE_FULL_SESSION");
        music.deleteRecursively();
    }

    DravonContent& content() { return editor->getContent(); }

    void answer(const juce::File& file) { setenv("VESK_DIALOG_ANSWER", file.getFullPathName().toRawUTF8(), 1); }

    // Runs `open` and waits until a dialog program has started and written down its run.
    std::optional<DialogRun> runOf(const std::function<void()>& open)
    {
        log.deleteFile();
        open();
        if (!pumpUntil([this] { return log.existsAsFile(); }))
            return std::nullopt;
        auto lines = juce::StringArray::fromLines(log.loadFileAsString());
        lines.removeEmptyStrings(false);
        if (lines.size() < 2)
            return std::nullopt;
        DialogRun run { lines[0], lines[1], {} };
        run.arguments.addArray(lines, 2);
        return run;
    }

    std::optional<DialogRun> runOfTheSongDialog()
    {
        return runOf([this] { content().loadButton.triggerClick(); });
    }

    std::optional<DialogRun> runOfTheSaveDialog()
    {
        return runOf([this] { content().launchExportChooser(ContentMenus::export24BitId, processor.getSong()); });
    }

    std::shared_ptr<TrackSlot> loadSong(const juce::File& file)
    {
        fixtures::writeWav(file, fixtures::makeTones(2, 96000, 48000.0, 220.0), 48000.0);
        processor.loadSong(file);
        EXPECT_TRUE(songLoaded(file));
        return processor.getSong();
    }

    bool songLoaded(const juce::File& file)
    {
        return pumpUntil([&] {
            const auto song = processor.getSong();
            return processor.getNumBackgroundJobs() == 0 && !processor.jobs.songLoading.load() && song != nullptr
                   && song->path == file.getFullPathName();
        });
    }

    // The export the answer started has ended and its box shows (the poll run as the timer would).
    bool exportShown()
    {
        return pumpUntil([this] {
            content().timerCallback();
            return processor.getNumBackgroundJobs() == 0
                   && processor.jobs.exportState.load() != static_cast<std::int32_t>(BackgroundJobState::running)
                   && processor.jobs.exportState.load() != static_cast<std::int32_t>(BackgroundJobState::idle)
                   && content().getMessageBox().isShowing();
        });
    }

    fixtures::TemporaryFolder folder;
    const juce::File programs = [this] {
        folder.file("programs").createDirectory();
        return folder.file("programs");
    }();
    const juce::File log = folder.file("dialog-run.txt");
    // The folder the song dialog starts in.
    const juce::File music = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Music");
    juce::String oldSearchPath;
    DravonAudioProcessor processor;
    std::unique_ptr<DravonAudioProcessorEditor> editor;
};

//==============================================================================
TEST_F(DesktopFileDialogs, ZenityStartsTheSongDialogInTheMusicFolderAndLeavesTheWorkingFolderAlone)
{
    ASSERT_TRUE(juce::FileChooser::isPlatformDialogAvailable()) << "zenity or kdialog was not found when first asked";
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_NE(workingFolder, music);
    const auto song = folder.file("Chosen.wav");
    fixtures::writeWav(song, fixtures::makeTones(2, 96000, 48000.0, 220.0), 48000.0);
    answer(song);

    const auto run = runOfTheSongDialog();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->program, "zenity");
    EXPECT_TRUE(run->has("--file-selection"));
    EXPECT_FALSE(run->has("--save"));
    EXPECT_TRUE(run->has("--title=Choose a song to master"));
    // The start folder by its full path, so that the program needs no working folder of its own.
    EXPECT_EQ(run->startingWith("--filename=").joinIntoString(" "), music.getFullPathName() + "/");
    EXPECT_EQ(run->workingFolder, workingFolder.getFullPathName());

    // The chosen song loads, and the process's working folder (a host's too) is as it was.
    EXPECT_TRUE(songLoaded(song));
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory().getFullPathName(), workingFolder.getFullPathName());
}

TEST_F(DesktopFileDialogs, ZenityShowsASongWhateverTheCaseOfItsExtensionAndCanShowAllFiles)
{
    const auto run = runOfTheSongDialog();
    ASSERT_TRUE(run.has_value());
    // "name | patterns", the audio filter first.
    const auto filters = run->startingWith("--file-filter=");
    ASSERT_EQ(filters.size(), 2) << filters.joinIntoString("\n");
    const auto audio = juce::StringArray::fromTokens(filters[0].fromFirstOccurrenceOf("|", false, false), " ", "");
    for (const char* name : { "Mix.wav", "SONG-UPPER.WAV", "take.Flac", "old.AIFF", "demo.aif", "rough.Mp3", "b.OGG" })
        EXPECT_TRUE(filterShows(audio, name)) << name << " is hidden by " << filters[0];
    for (const char* name : { "notes.txt", "Mix.wav.txt", "wav", "MIX.WAVE" })
        EXPECT_FALSE(filterShows(audio, name)) << name << " is shown by " << filters[0];

    const auto everything = juce::StringArray::fromTokens(filters[1].fromFirstOccurrenceOf("|", false, false), " ", "");
    EXPECT_TRUE(filterShows(everything, "notes.txt")) << filters[1];
    EXPECT_TRUE(filterShows(everything, "SONG-UPPER.WAV")) << filters[1];
}

TEST_F(DesktopFileDialogs, ZenityProposesTheMasterAndAsksBeforeReplacingSoTheContentDoesNot)
{
    const auto song = loadSong(folder.file("Mix.wav"));
    ASSERT_NE(song, nullptr);
    const auto older = folder.file("Older master.wav");
    ASSERT_TRUE(older.replaceWithText("my older master"));
    answer(older);

    const auto run = runOfTheSaveDialog();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->program, "zenity");
    EXPECT_TRUE(run->has("--save"));
    EXPECT_TRUE(run->has("--confirm-overwrite"));
    EXPECT_EQ(run->startingWith("--filename=").joinIntoString(" "),
              folder.file("Mix (Vesk master).wav").getFullPathName());

    // The dialog asked about the name it returned: the master is written without a second question.
    ASSERT_TRUE(exportShown());
    EXPECT_FALSE(content().getMessageBox().isQuestion()) << content().getMessageBox().getMessage();
    EXPECT_TRUE(content().getMessageBox().getMessage().startsWith("Exported Older master.wav"))
        << content().getMessageBox().getMessage();
    EXPECT_NE(older.loadFileAsString(), "my older master");
}

TEST_F(DesktopFileDialogs, KDialogProposesTheMastersNameAndAsksOnce)
{
    setenv("KDE_FULL_SESSION", "true", 1); // a KDE session prefers kdialog to zenity

    const auto songRun = runOfTheSongDialog();
    ASSERT_TRUE(songRun.has_value());
    EXPECT_EQ(songRun->program, "kdialog");
    EXPECT_EQ(songRun->after("--getopenfilename"), music.getFullPathName());
    EXPECT_EQ(songRun->workingFolder, juce::File::getCurrentWorkingDirectory().getFullPathName());

    const auto song = loadSong(folder.file("Mix.wav"));
    ASSERT_NE(song, nullptr);
    const auto older = folder.file("Older master.wav");
    ASSERT_TRUE(older.replaceWithText("my older master"));
    answer(older);

    // The proposed file does not exist yet: its full path fills kdialog's name box.
    const auto run = runOfTheSaveDialog();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->program, "kdialog");
    EXPECT_EQ(run->after("--getsavefilename"), folder.file("Mix (Vesk master).wav").getFullPathName());
    EXPECT_EQ(run->after(run->after("--getsavefilename")), "(*.wav)");

    // kdialog asks before it returns an existing file: the content does not ask again.
    ASSERT_TRUE(exportShown());
    EXPECT_FALSE(content().getMessageBox().isQuestion()) << content().getMessageBox().getMessage();
    EXPECT_NE(older.loadFileAsString(), "my older master");
}

TEST_F(DesktopFileDialogs, ADialogEndedWhileOpenLeavesNoDeadProcess)
{
    const auto before = standInsOfThisProcess();
    ASSERT_EQ(before.dead, 0);

    // The song dialog stays open; the reference card opens its dialog in its place.
    ASSERT_TRUE(runOfTheSongDialog().has_value());
    EXPECT_EQ(standInsOfThisProcess().running, before.running + 1);
    const auto second = runOf([this] { content().refCard.onClick(); });
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->has("--title=Choose a reference track"));
    pump(300); // time enough for an ended program to be left dead
    EXPECT_EQ(standInsOfThisProcess().dead, 0);
    EXPECT_EQ(standInsOfThisProcess().running, before.running + 1);

    // The editor closed while the second is open: as a host deletes the plug-in.
    editor.reset();
    pump(300);
    EXPECT_EQ(standInsOfThisProcess().dead, 0);
    EXPECT_EQ(standInsOfThisProcess().running, before.running);
}
} // namespace
