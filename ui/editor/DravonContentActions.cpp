#include "processor/EditorAccess.h"
#include "processor/SettingsFile.h"
#include "processor/TrackSlot.h"
#include "ui/editor/ContentMenus.h"
#include "ui/editor/DravonContent.h"
#include "ui/editor/ExportFileName.h"

// What the buttons, menus and file dialogs of the content do. Every handler only sets the
// processor's transport switches or calls one processor operation; the poll shows what came of
// it. Menus, dialogs and message boxes answer later, when the content may be gone: each answer
// holds a safe pointer to the content and does nothing once it is.

namespace
{
using SafeContent = juce::Component::SafePointer<DravonContent>;

const char* const audioFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

// Whether the save dialog itself asks before it returns an existing file. On Linux the desktop's
// dialogs do (zenity when told to, kdialog always), as on the other systems; the framework's own
// dialog would ask in a window of its own, outside the editor's look, so where it is the one
// shown (no desktop dialog installed) the content asks instead.
bool saveDialogAsksToReplace()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::FileChooser::isPlatformDialogAvailable();
#else
    return true;
#endif
}

// Reads the switch and stores its negation in one atomic step; returns the new value.
bool toggle(std::atomic<bool>& flag)
{
    bool current = flag.load();
    while (!flag.compare_exchange_weak(current, !current))
    {
    }
    return !current;
}

// The framework's own file dialog (where the system has no native one) opens as a child of the
// content, but it read its colours from the default look while it was being made: it reads
// them again from the editor's, and its background becomes the theme's panel.
juce::FileChooserDialogBox* fitFrameworkDialog(juce::Component& content, const zui::Palette& palette)
{
    for (auto* child : content.getChildren())
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(child))
        {
            dialog->sendLookAndFeelChange();
            dialog->setBackgroundColour(palette.panel);
            return dialog;
        }
    return nullptr;
}

// Where the open dialogs start: the user's Music folder, or the dialog's own default.
juce::File musicFolder()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

//==============================================================================
// The transport row.

void DravonContent::liveClicked()
{
    auto& transport = processor.getTransport();
    transport.songMode = false;
    transport.songPlaying = false;
}

void DravonContent::songClicked()
{
    if (processor.getSong() != nullptr)
        processor.getTransport().songMode = true;
    else
        openAudioFileChooser(false);
}

void DravonContent::playClicked() { processor.setPlaying(!processor.getTransport().songPlaying.load()); }

void DravonContent::loopClicked() { toggle(processor.getTransport().loopSong); }

void DravonContent::abClicked()
{
    auto& transport = processor.getTransport();
    if (toggle(transport.compareOriginal))
        transport.referenceAudition = false;
}

void DravonContent::hearClicked()
{
    auto& transport = processor.getTransport();
    // The button shows only with a reference; a click that races its removal starts nothing.
    if (!transport.referenceAudition.load() && processor.getReference() == nullptr)
        return;
    if (toggle(transport.referenceAudition))
        transport.compareOriginal = false;
}

// The poll moves the slider without notification; a value change reaches here only from the
// slider itself, and only a drag (a thumb held by the mouse) seeks.
void DravonContent::positionChanged()
{
    if (positionSlider.getThumbBeingDragged() < 0)
        return;
    positionDragEnded();
}

void DravonContent::positionDragEnded()
{
    const auto song = processor.getSong();
    if (song == nullptr || song->sampleRate <= 0.0)
        return;
    const double lengthSeconds = song->audio.getNumSamples() / song->sampleRate;
    processor.seekSong(positionSlider.getValue() * lengthSeconds);
}

//==============================================================================
// Loading.

void DravonContent::openAudioFileChooser(bool forReference)
{
    // The content is the parent of the framework's own dialog (where no native one exists), so
    // that dialog opens over the editor, in its look, and goes with it.
    fileChooser =
        std::make_unique<juce::FileChooser>(forReference ? "Choose a reference track" : "Choose a song to master",
                                            musicFolder(), audioFilePatterns, true, false, this);
    const SafeContent safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe, forReference](const juce::FileChooser& chooser) {
                                 if (auto* content = safe.getComponent())
                                     content->loadChosenFile(chooser.getResult(), forReference);
                             });
    fitFileDialog();
}

// A framework dialog (where the system has no native one) takes the editor's look, and its
// keyboard is cared for as a desktop dialog's (see FileDialogKeyboard): a path or a name typed at
// once lands in its file-name box, replacing a proposed name. The box keeps the keyboard when
// the window gets the system's focus back after a menu picked with the mouse, or after a click in
// a host's window (the framework's mend in patches/).
void DravonContent::fitFileDialog()
{
    if (auto* dialog = fitFrameworkDialog(*this, look.palette))
        fileDialogKeyboard.watch(*dialog);
}

void DravonContent::loadChosenFile(const juce::File& file, bool forReference)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;
    if (forReference)
        processor.loadReference(file);
    else
        processor.loadSong(file);
}

//==============================================================================
// Export.

void DravonContent::showExportMenu()
{
    auto song = processor.getSong();
    if (song == nullptr)
    {
        messageBox.show(
            "Export master",
            "Load a song file first. In your DAW you can also just bounce the master track with Vesk on it.",
            juce::MessageBoxIconType::InfoIcon);
        return;
    }
    const SafeContent safe(this);
    ContentMenus::exportMenu(look).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&exportButton).withDeletionCheck(*this),
        [safe, song](int result) {
            if (auto* content = safe.getComponent())
                content->launchExportChooser(result, song);
        });
}

void DravonContent::launchExportChooser(int result, const std::shared_ptr<TrackSlot>& songAtMenu)
{
    if (result != ContentMenus::export24BitId && result != ContentMenus::export16BitId)
        return;
    const int bits = result == ContentMenus::export24BitId ? 24 : 16;
    launchSaveDialog(proposedExportFile(juce::File(songAtMenu->path)), bits, songAtMenu);
}

// The export's save dialog, at `startFile`'s folder with its name proposed (selected, so that
// typing replaces it).
void DravonContent::launchSaveDialog(const juce::File& startFile, int bits,
                                     const std::shared_ptr<TrackSlot>& songAtMenu)
{
    fileChooser = std::make_unique<juce::FileChooser>("Save the master as", startFile, "*.wav", true, false, this);
    int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    if (saveDialogAsksToReplace())
        dialogFlags |= juce::FileBrowserComponent::warnAboutOverwriting;
    const SafeContent safe(this);
    fileChooser->launchAsync(dialogFlags, [safe, bits, songAtMenu](const juce::FileChooser& chooser) {
        if (auto* content = safe.getComponent())
            content->startExport(chooser, bits, songAtMenu);
    });
    fitFileDialog();
}

void DravonContent::startExport(const juce::FileChooser& chooser, int bits,
                                const std::shared_ptr<TrackSlot>& songAtMenu)
{
    exportChosenFile(chooser.getResult(), saveDialogAsksToReplace(), bits, songAtMenu);
}

void DravonContent::exportChosenFile(const juce::File& chosen, bool dialogAskedToReplace, int bits,
                                     const std::shared_ptr<TrackSlot>& songAtMenu)
{
    if (chosen.getFullPathName().isEmpty())
        return; // cancelled
    const auto target = withWavExtension(chosen);
    if (!canExportTo(target, songAtMenu))
        return;

    // The dialog asked about the name it returned, not about the name with the extension
    // fixed, and on some systems about neither.
    const bool replaceConfirmed = dialogAskedToReplace && target == chosen;
    if (target.exists() && !replaceConfirmed)
    {
        const SafeContent safe(this);
        messageBox.ask(
            "Export", "Replace " + target.getFileName() + "?", "Replace",
            [safe, target, bits, songAtMenu] {
                if (auto* content = safe.getComponent())
                    content->exportNow(target, bits, songAtMenu);
            },
            // No: the save dialog comes back with the name chosen, selected, for another one,
            // as a desktop save dialog stays open when its own question is answered no.
            [safe, chosen, bits, songAtMenu] {
                if (auto* content = safe.getComponent())
                    content->launchSaveDialog(chosen, bits, songAtMenu);
            });
        return;
    }
    exportNow(target, bits, songAtMenu);
}

// Says why the master cannot go to `target` and returns false, or returns true.
bool DravonContent::canExportTo(const juce::File& target, const std::shared_ptr<TrackSlot>& songAtMenu)
{
    const auto tracks = processor.getSongAndReference();
    // The menu offered to export the song loaded then; another one would be rendered now.
    if (songAtMenu == nullptr || tracks.song != songAtMenu)
    {
        messageBox.show("Export", "The loaded song changed - export again", juce::MessageBoxIconType::WarningIcon);
        return false;
    }
    // The export replaces its target: never the user's own mix or reference.
    const auto refuse = [this, &target](const juce::String& what) {
        messageBox.show("Export", target.getFileName() + " is " + what + " - choose another name for the master",
                        juce::MessageBoxIconType::WarningIcon);
        return false;
    };
    if (isSameFile(target, juce::File(tracks.song->path)))
        return refuse("the loaded song");
    if (tracks.reference != nullptr && isSameFile(target, juce::File(tracks.reference->path)))
        return refuse("the reference track");
    return true;
}

void DravonContent::exportNow(const juce::File& target, int bits, const std::shared_ptr<TrackSlot>& songAtMenu)
{
    // The question may have stood open while another song or reference was loaded.
    if (canExportTo(target, songAtMenu))
        processor.exportSong(target, bits);
}

//==============================================================================
// The settings cog, the meters' reset, the reference card and its Hear button.

void DravonContent::showSettingsMenu()
{
    const SafeContent safe(this);
    ContentMenus::settingsMenu(look.theme, look)
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&cogButton).withDeletionCheck(*this),
                       [safe](int id) {
                           if (auto* content = safe.getComponent())
                               content->handleSettingsMenuResult(id);
                       });
}

void DravonContent::handleSettingsMenuResult(int id)
{
    if (id == ContentMenus::resetMetersId)
    {
        resetLoudnessMeters();
        return;
    }

    const int theme = id - ContentMenus::firstThemeId;
    if (theme >= 0 && theme < zui::Palette::themeCount)
    {
        look.setTheme(theme);
        auto& settings = processor.getSettings();
        settings.setValue("style", look.theme);
        settings.saveIfNeeded();
        // The report's text editor keeps colours of its own.
        coachPanel.updateReportColours();
        // The window (and whatever the host wraps it in) paints its background too.
        if (auto* outermost = getTopLevelComponent())
            outermost->repaint();
        sendLookAndFeelChange();
        return;
    }

    const int percent = id - ContentMenus::firstSizeId;
    for (const int offered : ContentMenus::windowSizePercents)
        if (percent == offered && onScaleChanged)
            onScaleChanged(percent / 100.0);
}

void DravonContent::resetLoudnessMeters()
{
    processor.requestMeterReset();
    spectrumModel.reset();
}

void DravonContent::showReferenceMenu()
{
    if (processor.getReference() == nullptr)
    {
        openAudioFileChooser(true);
        return;
    }
    const SafeContent safe(this);
    ContentMenus::referenceMenu(look).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&refCard).withDeletionCheck(*this), [safe](int id) {
            if (auto* content = safe.getComponent())
                content->handleReferenceMenuResult(id);
        });
}

void DravonContent::handleReferenceMenuResult(int id)
{
    if (id == ContentMenus::loadAnotherReferenceId)
        openAudioFileChooser(true);
    else if (id == ContentMenus::removeReferenceId)
        processor.clearReference();
}

//==============================================================================
// Results of loading and exporting, for the poll.

void DravonContent::showJobResults()
{
    // The processor counts its results, so two identical ones in a row, or an export that
    // starts and ends between two polls, each get their box. A poll that finds several new
    // results has only the last one's text, and shows that.
    const auto& jobs = processor.getJobStatus();
    juce::String message;
    if (jobs.exportResults.load() != lastExportResults)
    {
        auto state = BackgroundJobState::failed;
        lastExportResults = processor.copyExportResult(message, state);
        messageBox.show("Export", message,
                        state == BackgroundJobState::finished ? juce::MessageBoxIconType::InfoIcon
                                                              : juce::MessageBoxIconType::WarningIcon);
    }
    if (jobs.loadResults.load() != lastLoadResults)
    {
        lastLoadResults = processor.copyLoadResult(message);
        if (message.isNotEmpty()) // a load that worked reports an empty message
            messageBox.show("Couldn't load file", message, juce::MessageBoxIconType::WarningIcon);
    }
}
