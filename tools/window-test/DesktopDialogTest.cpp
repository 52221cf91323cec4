// The Standalone app's file dialogs through the desktop's own dialog programs, as most Linux
// users meet them, under a window manager (the stacking order is its), on a virtual X server
// (see CMakeLists.txt). The framework runs zenity where it is installed, and kdialog in a KDE
// session (KDE_FULL_SESSION=true) or where zenity is missing.
//
// Through zenity, in a fresh home folder whose Music folder holds a song named SONG-UPPER.WAV
// (and a text file):
//   - Load: the song is listed whatever the case of its extension (Home and Return open it);
//     while the dialog is open and after, the app's working folder is the one it started in;
//   - Load: a full path typed (GTK's location box) and Return load that song;
//   - Load: a click on Vesk's window leaves the dialog in front of it; the reference card clicked
//     while it is open opens the reference dialog in its place, and no dead (defunct) dialog
//     process is left behind, nor after that dialog is closed with Escape;
//   - "Export 24-bit WAV": the whole name replaced by "Song v1.2" and Return write "Song v1.2.wav"
//     (the dot belongs to the name).
// Through kdialog, once:
//   - "Export 24-bit WAV": the dialog stays in front of Vesk's window after a click on it, and its
//     name box holds the proposed name (Return writes the master under it);
//   - the same again: kdialog asks whether to replace the file; its Yes writes the master with no
//     second question from Vesk.
// Pictures of the dialogs over the window are kept in the output folder.
//
// Usage: vesk_desktop_dialog_test --window-manager <program> <Standalone app> <output folder>

#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/EditorCanvas.h"
#include "tools/window-test/RunningApp.h"
#include "tools/window-test/ScreenShot.h"
#include "tools/window-test/TestAudioFiles.h"
#include "tools/window-test/WindowManager.h"
#include "ui/kit/Palette.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
const juce::StringArray dialogPrograms { "zenity", "kdialog" };
using EditorCanvas::onScreen;
using EditorCanvas::songNameChangesAfter;

int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (!ok)
        ++failures;
}

// Points of the editor's canvas (1280 x 820) that the steps click or look at.
const juce::Point<float> loadButton { 743.0f, 48.0f };
const juce::Point<float> exportButton { 816.0f, 48.0f };
const juce::Point<float> referenceCard { 900.0f, 48.0f };
const juce::Point<float> songFill { 298.0f, 35.0f }; // the Song button, lit once a song is loaded
// Spots of the window's margins, where a click presses nothing.
const juce::Point<float> emptySpots[] { { 10.0f, 600.0f }, { 1272.0f, 600.0f }, { 640.0f, 814.0f } };

// A click that leaves the pointer where it is, as a hand on the mouse does.
void clickAt(juce::Point<int> point)
{
    xdotool({ "mousemove", "--sync", juce::String(point.x), juce::String(point.y) });
    pause(60);
    xdotool({ "click", "1" });
}

void typeText(const juce::String& text) { xdotool({ "type", "--delay", "20", text }); }

void key(const juce::String& name) { xdotool({ "key", name }); }

// The shown window named by `pattern` (a regular expression), once one shows.
std::optional<ScreenWindow> waitForWindow(const juce::String& pattern, int attempts = 80)
{
    std::optional<ScreenWindow> found;
    eventually(
        [&] {
            const auto windows = findShownWindows(pattern);
            if (!windows.empty())
                found = windows.front();
            return found.has_value();
        },
        attempts);
    return found;
}

bool windowGone(const juce::String& pattern)
{
    return eventually([&] { return findShownWindows(pattern).empty(); }, 40);
}

juce::File workingFolderOf(int process)
{
    return juce::File("/proc/" + juce::String(process) + "/cwd").getLinkedTarget();
}

bool showsAt(juce::Rectangle<int> editor, juce::Point<float> point, juce::Colour colour, const juce::File& shotFile)
{
    return eventually(
        [&] {
            const auto shot = ScreenShot::capture(shotFile);
            return shot.has_value() && ScreenShot::distance(shot->at(onScreen(editor, point)), colour) == 0;
        },
        40);
}

// Vesk's message box over the window (its card in the panel colour, a veil over the rest),
// closed with Return; says whether it showed and went.
bool boxClosedWithReturn(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    const auto transport = onScreen(editor, juce::Point<float>(224.5f, 48.0f));
    const bool shown = eventually(
        [&] {
            const auto shot = ScreenShot::capture(shotFile);
            return shot.has_value() && ScreenShot::distance(shot->at(transport), veiled) <= 3;
        },
        60);
    if (!shown)
        return false;
    key("Return");
    return showsAt(editor, { 224.5f, 48.0f }, p.panel, shotFile);
}

// "Export 24-bit WAV" picked from the Export button's menu with the mouse.
bool pickExport24(juce::Rectangle<int> editor)
{
    clickAt(onScreen(editor, exportButton));
    std::vector<ScreenWindow> menus;
    eventually([&menus] {
        menus = findMenus();
        return menus.size() == 1;
    });
    if (menus.size() != 1)
        return false;
    pause(300); // a menu ignores a click in its first moments
    const auto menu = menus.front().bounds;
    clickAt({ menu.getCentreX(), menu.getY() + menu.getHeight() / 4 });
    return true;
}

// A spot of Vesk's window that `dialog` does not cover.
std::optional<juce::Point<int>> uncoveredSpot(juce::Rectangle<int> editor, juce::Rectangle<int> dialog)
{
    for (const auto spot : emptySpots)
        if (!dialog.expanded(8).contains(onScreen(editor, spot)))
            return onScreen(editor, spot);
    return std::nullopt;
}

// A click on Vesk's window beside the open dialog: the dialog must stay in front of it.
void checkStaysInFront(const RunningApp& running, juce::Rectangle<int> editor, const ScreenWindow& dialog,
                       const juce::String& what, const juce::File& shotFile, const juce::File& picture)
{
    const auto spot = uncoveredSpot(editor, dialog.bounds);
    check(spot.has_value(),
          what + ": a spot of Vesk's window lies beside the dialog (" + dialog.bounds.toString() + ")");
    if (!spot.has_value())
        return;
    clickAt(*spot);
    pause(800);
    check(stackedAbove(dialog.id, running.window.id),
          what + ": a click on Vesk's window leaves the dialog in front of it");
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(picture, running.window.bounds.getUnion(dialog.bounds));
}

//==============================================================================
struct Songs
{
    juce::File upperCase, typed;
};

// Through zenity: the upper-case song listed, a typed path, the dialog in front, no dead process,
// the working folder unchanged, and a name with a dot exported.
void checkZenity(RunningApp& running, int app, juce::Rectangle<int> editor, const zui::Palette& p,
                 const juce::File& startFolder, const Songs& songs, const juce::File& shotFile,
                 const juce::File& output)
{
    const juce::String songDialog = "^Choose a song to master$";
    const juce::String referenceDialog = "^Choose a reference track$";

    // The song named in capitals is listed: Home and Return open the first file of the list.
    clickAt(onScreen(editor, loadButton));
    auto dialog = waitForWindow(songDialog);
    check(dialog.has_value(), "zenity: Load opens zenity's song dialog");
    if (!dialog.has_value())
        return;
    check(workingFolderOf(app) == startFolder, "zenity: with the dialog open, the app's working folder is the one it "
                                               "started in (it is "
                                                   + workingFolderOf(app).getFullPathName() + ")");
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("zenity-song-dialog.png"), running.window.bounds.getUnion(dialog->bounds));
    pause(500);
    key("Home");
    key("Return");
    check(showsAt(editor, songFill, p.accent, shotFile),
          "zenity: " + songs.upperCase.getFileName() + " is listed, and Home and Return load it");
    check(windowGone(songDialog), "zenity: the dialog closes");
    check(workingFolderOf(app) == startFolder, "zenity: after the dialog the app's working folder is the one it "
                                               "started in (it is "
                                                   + workingFolderOf(app).getFullPathName() + ")");

    // A typed full path and Return load that song.
    clickAt(onScreen(editor, loadButton));
    dialog = waitForWindow(songDialog);
    check(dialog.has_value(), "zenity: Load opens the song dialog again");
    if (!dialog.has_value())
        return;
    pause(500);
    check(songNameChangesAfter(editor, shotFile,
                               [&] {
                                   typeText(songs.typed.getFullPathName());
                                   pause(300);
                                   key("Return");
                               }),
          "zenity: a typed full path and Return load " + songs.typed.getFileName());
    check(windowGone(songDialog), "zenity: the dialog closes");

    // In front after a click on Vesk; then the reference card opens a dialog in its place.
    clickAt(onScreen(editor, loadButton));
    dialog = waitForWindow(songDialog);
    check(dialog.has_value(), "zenity: Load opens the song dialog once more");
    if (!dialog.has_value())
        return;
    pause(500);
    checkStaysInFront(running, editor, *dialog, "zenity", shotFile, output.getChildFile("zenity-in-front.png"));
    // Moved off the reference card, wherever the window manager put it.
    const auto card = onScreen(editor, referenceCard);
    xdotool({ "windowmove", "--sync", dialog->id, juce::String(dialog->bounds.getX()), juce::String(card.y + 60) });
    pause(300);
    clickAt(card);
    const auto reference = waitForWindow(referenceDialog);
    check(reference.has_value(), "zenity: the reference card, clicked while the song dialog is open, opens the "
                                 "reference dialog");
    check(windowGone(songDialog), "zenity: and the song dialog goes");
    pause(500);
    check(deadChildrenOf(app, dialogPrograms) == 0, "zenity: no dead dialog process is left behind ("
                                                        + juce::String(deadChildrenOf(app, dialogPrograms))
                                                        + " defunct)");
    if (reference.has_value())
    {
        xdotool({ "windowactivate", "--sync", reference->id });
        key("Escape");
        check(windowGone(referenceDialog), "zenity: Escape closes the reference dialog");
        pause(500);
        check(deadChildrenOf(app, dialogPrograms) == 0,
              "zenity: nor after it (" + juce::String(deadChildrenOf(app, dialogPrograms)) + " defunct)");
    }

    // The whole proposed name replaced by a name with a dot.
    const auto folder = songs.typed.getParentDirectory();
    check(pickExport24(editor), "zenity: Export opens its menu");
    dialog = waitForWindow("^Save the master as$");
    check(dialog.has_value(), "zenity: \"Export 24-bit WAV\" opens zenity's save dialog");
    if (!dialog.has_value())
        return;
    pause(500);
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("zenity-save-dialog.png"), running.window.bounds.getUnion(dialog->bounds));
    key("ctrl+a");
    typeText("Song v1.2");
    key("Return");
    check(boxClosedWithReturn(editor, p, shotFile), "zenity: the export ends with Vesk's box, which Return closes");
    juce::StringArray written;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        written.add(file.getFileName());
    check(isTwentyFourBitMaster(folder.getChildFile("Song v1.2.wav")),
          "zenity: \"Song v1.2\" typed is written as Song v1.2.wav (the folder holds " + written.joinIntoString(", ")
              + ")");
}

// Through kdialog: the proposed name, the dialog in front, and one question before replacing.
void checkKDialog(RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p, const Songs& songs,
                  const juce::File& shotFile, const juce::File& output)
{
    const juce::String saveDialog = "^Save the master as";
    const auto proposed = songs.upperCase.getParentDirectory().getChildFile("SONG-UPPER (Vesk master).wav");

    clickAt(onScreen(editor, loadButton));
    const auto songDialog = waitForWindow("^Choose a song to master");
    check(songDialog.has_value(), "kdialog: Load opens kdialog's song dialog");
    if (!songDialog.has_value())
        return;
    pause(500);
    typeText(songs.upperCase.getFileName());
    key("Return");
    check(showsAt(editor, songFill, p.accent, shotFile),
          "kdialog: a typed name and Return load " + songs.upperCase.getFileName());

    check(pickExport24(editor), "kdialog: Export opens its menu");
    auto dialog = waitForWindow(saveDialog);
    check(dialog.has_value(), "kdialog: \"Export 24-bit WAV\" opens kdialog's save dialog");
    if (!dialog.has_value())
        return;
    pause(500);
    checkStaysInFront(running, editor, *dialog, "kdialog", shotFile, output.getChildFile("kdialog-in-front.png"));
    xdotool({ "windowactivate", "--sync", dialog->id });
    pause(300);
    key("Return");
    check(boxClosedWithReturn(editor, p, shotFile),
          "kdialog: Return in the save dialog exports, ending with Vesk's box");
    check(isTwentyFourBitMaster(proposed),
          "kdialog: the dialog proposed " + proposed.getFileName() + ", and Return wrote the master under it");
    if (!windowGone(saveDialog))
    {
        key("Escape");
        check(windowGone(saveDialog), "kdialog: Escape closes the dialog left open");
    }

    // Again, the name of a file that is there typed in: kdialog asks, and its Yes is the only
    // answer needed.
    proposed.replaceWithText("not a master");
    check(pickExport24(editor), "kdialog: Export opens its menu again");
    dialog = waitForWindow(saveDialog);
    check(dialog.has_value(), "kdialog: the save dialog opens again");
    if (!dialog.has_value())
        return;
    pause(500);
    xdotool({ "windowactivate", "--sync", dialog->id });
    pause(300);
    key("ctrl+a");
    typeText(proposed.getFileName());
    key("Return");
    const bool asked = eventually([&] { return findShownWindows(saveDialog).size() == 2; }, 40);
    check(asked, "kdialog: it asks whether to replace " + proposed.getFileName());
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("kdialog-replace-question.png"), running.window.bounds.getUnion(dialog->bounds));
    key("alt+y");
    check(eventually([&] { return isTwentyFourBitMaster(proposed); }, 80),
          "kdialog: its Yes writes the master, with no second question from Vesk");
    check(boxClosedWithReturn(editor, p, shotFile), "kdialog: the export ends with Vesk's box, which Return closes");
}

void useHome(const juce::File& home)
{
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// A fresh home folder whose Music folder holds a song named in capitals and a text file, and a
// song elsewhere for a typed path.
Songs makeHome(const juce::File& home)
{
    home.deleteRecursively();
    const auto music = home.getChildFile("Music");
    music.createDirectory();
    music.getChildFile("notes.txt").replaceWithText("not audio");
    const Songs songs { music.getChildFile("SONG-UPPER.WAV"), home.getChildFile("Typed/Typed song.wav") };
    songs.typed.getParentDirectory().createDirectory();
    check(writeSong(songs.upperCase, 330.0) && writeSong(songs.typed, 220.0), "the songs are written");
    return songs;
}

// The app's process, from its window.
int processOf(const ScreenWindow& window)
{
    return runCommand({ "xdotool", "getwindowpid", window.id }).trim().getIntValue();
}
} // namespace

int main(int argc, char** argv)
{
    WindowManager windowManager;
    juce::StringArray arguments;
    if (const auto ended = startWindowTest(
            argc, argv, 2, "vesk_desktop_dialog_test --window-manager <program> <Standalone app> <output folder>",
            windowManager, arguments))
        return *ended;
    if (!windowManager.isRunning())
    {
        std::cerr << "A window manager is needed: the stacking order is its.\n";
        return 2;
    }
    const juce::File app(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[0]));
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]));
    output.deleteRecursively();
    output.createDirectory();
    const auto scratch = output.getChildFile("scratch");
    scratch.createDirectory();
    const auto shotFile = scratch.getChildFile("screen.png");
    // The app starts in a folder of its own, which the dialogs must leave as its working folder.
    const auto startFolder = scratch.getChildFile("start");
    startFolder.createDirectory();
    startFolder.setAsCurrentWorkingDirectory();
    const auto palette = zui::Palette::forTheme(0);

    for (const bool kde : { false, true })
    {
        const auto program = kde ? juce::String("kdialog") : juce::String("zenity");
        std::cout << "Through " << program << std::endl;
        if (runCommand({ "which", program }).trim().isEmpty())
        {
            check(false, program + " is installed (tools/deps.sh installs it)");
            continue;
        }
        if (kde)
            setenv("KDE_FULL_SESSION", "true", 1); // a KDE session prefers kdialog
        else
            unsetenv("KDE_FULL_SESSION");
        const auto home = scratch.getChildFile("home-" + program);
        const auto songs = makeHome(home);
        useHome(home);

        RunningApp running(app, shotFile);
        check(running.isStarted(), program + ": the app starts");
        const auto editor = running.waitForEditor(palette.background);
        check(!editor.isEmpty(), program + ": the editor shows");
        if (editor.isEmpty())
            continue;
        const int process = processOf(running.window);
        check(process > 0, program + ": the app's process is known from its window");

        if (kde)
            checkKDialog(running, editor, palette, songs, shotFile, output);
        else
            checkZenity(running, process, editor, palette, startFolder, songs, shotFile, output);

        clickAt(running.closeButton(editor));
        check(running.waitForExit(15000), program + ": the close button ends the app");
    }

    scratch.deleteRecursively();
    std::cout << (failures == 0 ? "All desktop dialog checks passed."
                                : juce::String(failures) + " desktop dialog checks failed.")
              << "\nPictures: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
