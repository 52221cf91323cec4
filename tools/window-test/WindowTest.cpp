// The Standalone app in a real window, run inside a virtual X server (see CMakeLists.txt).
//
// For each of the four themes the app starts in a fresh home folder (the theme written to the
// settings file beforehand, no scale): the window must open with an editor of 1472 x 943 (the
// automatic scale 1.15 on a 1920 x 1080 screen), show the header mark, the transport card, the
// spectrum view, the Assist page, the meter panel and the coach panel at their scaled places,
// and switch to each page on a real click of its tab. In the first run a drag of the window's
// resize corner must keep the canvas's 1280:820 ratio, and after the app is closed with its
// close button the settings file must hold the last scale, which the next start opens at.
//
// In the "Studio" run the style picker's list must show every style on the screen, and the
// settings cog must open a menu in the theme's panel colour, whose
// "Look" > "Paper" turns the window to the Paper colours at once (and into the settings file),
// Load must open the song dialog over the editor, at the Music folder, listing its audio
// files only; the file chosen there, which is no audio, must be reported in a box over the
// window that Return closes, whether it was chosen with the mouse or its path typed at once.
// "Window size" > "150%" from the same menu, more than the screen holds, must show the largest
// editor the screen holds and keep the whole window on the screen, and 150% must be the scale
// the settings file holds after the app closed.
//
// In the "Paper" run keys must go where the user aims them. A click on an empty spot and Return
// must press no button, neither at the start (A / B) nor after a click on Loop. With a real
// song loaded, "Export 24-bit WAV" and the reference card's "Load another reference..." are
// picked with the mouse, and a name or a path typed at once (no click into the dialog) must
// land in the dialog's file-name box: the master must be written under the typed name and the
// typed reference loaded (the app's saved state names it after the close button). The save
// dialog's proposed name must show selected in a colour its text reads on. Escape pressed at
// once must close the song dialog, the save dialog of either export item and both reference
// dialogs, loading and writing nothing. The file-name box must edit as a desktop text box: the
// dialog's first click, at the start of typed text, places the caret there (more typing then
// loads the song); a click after the proposed name, BackSpaces and typing edit it (the master is
// written under the edited name); Tab gives the keys to the path box and a typed folder's Return
// gives them back; and typed text outlives a click on another window and one on the title bar.
// Typed names and paths are taken as a desktop dialog takes them: a path to a song (full, or
// relative to the folder shown) loads it with one Return, also after a list row was clicked and
// the window left and come back to; a folder that is not there is named on a card over the
// dialog, and the keys come back to the typed path; a click after the path box's text places
// the caret there; Tab there and back selects the typed name. A dot is part of a name ("Song
// v1.2" writes Song v1.2.wav), and Escape to Vesk's question to replace a file brings the save
// dialog back, the name selected. New Folder asks on a card over the save dialog, in the
// editor's look, its box with the keys: "Masters 2" and Return make the folder, which Return
// then saves into; "a/b" is refused; the card stays in front of its dialog after a click on
// another window and on the title bar.
//
// One screenshot of the editor per page and theme is written into the output folder, and one
// of the open settings menu, of the window after "Paper", of the song dialog and of the save
// dialog.
//
// Usage: vesk_window_test [--window-manager <program>] <path of the Standalone app> <output folder>
// With a window manager (openbox, say) started on the display first, only the "Paper" run is
// made: how the keyboard comes back from a menu differs with and without one. That run also
// checks the Standalone's state dialogs (Options menu), which open in windows of their own, and
// it ends with Alt+Tab to another window and back, after which the keys must come without Alt:
// a typed name edited with BackSpace loads its song with Return, and Return closes a message box.

#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/EditorCanvas.h"
#include "tools/window-test/RunningApp.h"
#include "tools/window-test/ScreenShot.h"
#include "tools/window-test/TestAudioFiles.h"
#include "tools/window-test/WindowManager.h"
#include "ui/kit/Palette.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
using EditorCanvas::onScreen;
using EditorCanvas::songNameChangesAfter;
using EditorCanvas::songNameLine;
constexpr int canvasWidth = EditorCanvas::width;
constexpr int canvasHeight = EditorCanvas::height;
constexpr int openWidth = 1472; // 1280 x 1.15
constexpr int openHeight = 943;

const char* const pageNames[] { "assist", "tone", "dynamics", "output", "space" };
// The tab buttons' centres on the canvas.
const juce::Point<int> tabCentres[] { { 101, 458 }, { 271, 458 }, { 441, 458 }, { 611, 458 }, { 781, 458 } };
// The left end of a file dialog's file-name box, where the save dialog's proposed name lies.
const juce::Rectangle<int> proposedNameInBox { 388, 566, 90, 13 };

int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (!ok)
        ++failures;
}

// Thrown where a failed check leaves the app in a state the later checks of the run cannot
// start from (a dialog left open): the run ends there, with its failure read first, instead of
// every later step waiting out its limit.
struct RunEnded
{
};

void checkOrEndRun(bool ok, const juce::String& what)
{
    check(ok, what);
    if (!ok)
        throw RunEnded {};
}

// A click, then the pointer moves off to the screen's corner, so no button stays lit under it.
void clickAt(juce::Point<int> point)
{
    xdotool({ "mousemove", "--sync", juce::String(point.x), juce::String(point.y) });
    pause(60);
    xdotool({ "click", "1" });
    pause(60);
    xdotool({ "mousemove", "--sync", "0", "0" });
}

bool colourIs(const ScreenShot& shot, juce::Point<int> point, juce::Colour expected, int tolerance = 0)
{
    return ScreenShot::distance(shot.at(point), expected) <= tolerance;
}

// True once a screenshot shows `colour` at a canvas point; `shot` keeps the last picture.
bool showsAt(juce::Rectangle<int> editor, juce::Point<float> point, juce::Colour colour, const juce::File& shotFile,
             std::optional<ScreenShot>& shot, int attempts = 20)
{
    return eventually(
        [&] {
            shot = ScreenShot::capture(shotFile);
            return shot.has_value() && colourIs(*shot, onScreen(editor, point.x, point.y), colour);
        },
        attempts);
}

// Waits until a file dialog shows over the editor: its card in the panel colour where the
// spectrum view was. Typing before it shows would type into nothing.
bool waitForFileDialog(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile,
                       std::optional<ScreenShot>& shot)
{
    return showsAt(editor, { 348.0f, 300.0f }, p.panel, shotFile, shot, 40);
}

// Clicks Load and waits for the song dialog; a dialog that does not open fails `what`.
bool songDialogOpens(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile,
                     std::optional<ScreenShot>& shot, const juce::String& what)
{
    clickAt(onScreen(editor, 743.0f, 48.0f));
    const bool opened = waitForFileDialog(editor, p, shotFile, shot);
    if (!opened)
        check(false, what);
    return opened;
}

// Waits for the message box over the window (its card in the panel colour, a veil over the
// rest), keeps a screenshot of it, and closes it with Return; says whether both happened.
bool boxShownAndClosedWithReturn(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile,
                                 const juce::File& shotKept)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    std::optional<ScreenShot> shot;
    const bool boxShown = eventually(
        [&] {
            shot = ScreenShot::capture(shotFile);
            return shot.has_value() && colourIs(*shot, onScreen(editor, 224.5f, 48.0f), veiled, 3)
                   && colourIs(*shot, onScreen(editor, 420.0f, 410.0f), p.panel);
        },
        40);
    if (shot.has_value())
        shot->save(shotKept, editor);
    if (!boxShown)
        return false;
    xdotool({ "key", "Return" });
    return showsAt(editor, { 224.5f, 48.0f }, p.panel, shotFile, shot);
}

// The Assist page as it opens: every region of the window at its scaled place.
void checkOpeningWindow(const ScreenShot& shot, juce::Rectangle<int> editor, const zui::Palette& p,
                        const juce::String& theme)
{
    const auto at = [editor](float x, float y) { return onScreen(editor, x, y); };
    const auto area = [editor](int x, int y, int w, int h) { return onScreen(editor, { x, y, w, h }); };
    const auto name = [&theme](const char* what) { return theme + ": " + what; };

    // Header mark: the ring in the band colours around the window background, and the name.
    check(colourIs(shot, at(26.0f, 48.0f), p.background), name("inside of the header mark"));
    check(colourIs(shot, at(22.6f, 40.0f), p.bands[1], 40), name("ring of the header mark in the band colours"));
    check(shot.countInk(area(76, 22, 124, 36), p.background) > 300, name("product name beside the mark"));

    // Transport card.
    check(colourIs(shot, at(224.5f, 48.0f), p.panel), name("transport card"));
    check(shot.countInk(area(230, 27, 622, 42), p.panel, 4) > 2000, name("transport buttons"));

    // Spectrum view: its inset with the grid and the axis labels.
    check(colourIs(shot, at(40.0f, 412.0f), p.inset), name("spectrum view"));
    check(shot.countInk(area(20, 124, 844, 300), p.inset, 8) > 2000, name("spectrum grid and labels"));

    // Assist page: its card, captions, and MASTER IT dimmed (no song, no capture).
    check(colourIs(shot, at(40.0f, 790.0f), p.panel), name("Assist page card"));
    check(shot.countInk(area(40, 510, 520, 18), p.panel) > 100, name("Assist page captions"));
    check(colourIs(shot, at(592.0f, 518.0f), p.panel.overlaidWith(p.accent.withMultipliedAlpha(0.4f)), 3),
          name("MASTER IT dimmed"));

    // Meter panel and coach panel: their cards with their texts.
    check(colourIs(shot, at(886.0f, 300.0f), p.panel), name("meter panel card"));
    check(shot.countInk(area(896, 108, 348, 60), p.panel) > 200, name("meter panel readout"));
    check(colourIs(shot, at(886.0f, 700.0f), p.panel), name("coach panel card"));
    check(shot.countInk(area(890, 568, 360, 226), p.panel) > 200, name("coach panel text"));
}

// A point on the canvas that shows the window background only on page `page` (a gap between
// its cards; every other page has a card there), and one that does on no page.
juce::Point<float> gapOfPage(int page)
{
    switch (page)
    {
        case 1:
            return { 365.0f, 650.0f }; // between the tone card and the EQ card
        case 2:
            return { 526.0f, 650.0f }; // between the multiband and the glue card
        case 3:
            return { 155.0f, 560.0f }; // between the Input and the Warmth card
        case 4:
            return { 689.0f, 650.0f }; // between the modes and the knobs card
        default:
            return { 40.0f, 790.0f }; // the Assist page is one card: never a gap
    }
}

// Clicks each tab in turn, checks that its page shows and keeps a screenshot of each.
void checkPages(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                const juce::File& shotFile, const juce::File& output)
{
    for (int page = 0; page < 5; ++page)
    {
        const int clicked = (page + 1) % 5; // tone, dynamics, output, space, then back to assist
        clickAt(onScreen(editor, static_cast<float>(tabCentres[clicked].x), static_cast<float>(tabCentres[clicked].y)));

        std::optional<ScreenShot> shot;
        const auto tabFill = onScreen(editor, static_cast<float>(tabCentres[clicked].x - 73), 458.0f);
        const bool shown = eventually([&] {
            shot = ScreenShot::capture(shotFile);
            // Lit: the accent (a little lighter or darker while the pointer or a press lingers),
            // far from the control colour of an unlit tab.
            return shot.has_value() && ScreenShot::distance(shot->at(tabFill), p.accent) <= 30
                   && ScreenShot::distance(shot->at(tabFill), p.accent)
                          < ScreenShot::distance(shot->at(tabFill), p.control);
        });
        const auto what = theme + ": a click on the " + juce::String(pageNames[clicked]).toUpperCase() + " tab";
        check(shown, what + " lights the tab");
        if (!shot.has_value())
            continue;

        const auto gap = gapOfPage(clicked);
        const bool pageShows = clicked == 0 ? colourIs(*shot, onScreen(editor, gap.x, gap.y), p.panel)
                                            : colourIs(*shot, onScreen(editor, gap.x, gap.y), p.background);
        check(pageShows, what + " shows its page");
        if (clicked == 0) // the other pages are gone: none of their gaps shows
            for (int other = 1; other < 5; ++other)
                check(!colourIs(*shot, onScreen(editor, gapOfPage(other).x, gapOfPage(other).y), p.background),
                      what + ": the " + pageNames[other] + " page is gone");

        shot->save(output.getChildFile(juce::String(pageNames[clicked]) + "-" + theme.toLowerCase() + ".png"), editor);
    }
}

// The menus on the screen once one has opened, or none after a wait.
std::vector<ScreenWindow> waitForMenus()
{
    std::vector<ScreenWindow> menus;
    eventually([&menus] {
        menus = findMenus();
        return !menus.empty();
    });
    return menus;
}

// The settings cog, the theme from its menu, and the song dialog behind Load, on an editor
// that opened in theme `theme`. Leaves the app in the Paper theme.
void checkActions(RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                  const juce::File& home, const juce::File& shotFile, const juce::File& output)
{
    // The cog opens the settings menu next to it, in the theme's panel colour.
    clickAt(onScreen(editor, 1236.0f, 48.0f));
    const auto menus = waitForMenus();
    check(menus.size() == 1, theme + ": the cog opens one menu");
    if (menus.empty())
        return;
    const auto menu = menus.front().bounds;
    const auto cog = onScreen(editor, { 1212, 24, 48, 48 });
    check(menu.getY() >= cog.getBottom() - 2 && std::abs(menu.getX() - cog.getX()) < menu.getWidth(),
          theme + ": the menu opens under the cog (" + menu.toString() + ")");
    if (auto shot = ScreenShot::capture(shotFile))
    {
        check(colourIs(*shot, { menu.getX() + 3, menu.getCentreY() }, p.panel)
                  && colourIs(*shot, { menu.getRight() - 4, menu.getBottom() - 4 }, p.panel),
              theme + ": the menu is drawn in the theme's panel colour");
        check(shot->countInk(menu.reduced(2), p.panel) > 100, theme + ": the menu shows its items");
        shot->save(output.getChildFile("settings-menu-" + theme.toLowerCase() + ".png"),
                   editor.getUnion(menu).expanded(4).getIntersection({ 0, 0, 1920, 1080 }));
    }

    // "Look" > "Paper", with the keys a user may use: the first item, its submenu, two down.
    for (const char* key : { "Down", "Right", "Down", "Down", "Return" })
    {
        xdotool({ "key", key });
        pause(200);
    }
    const auto paper = zui::Palette::forTheme(2);
    const auto repainted = running.waitForEditor(paper.background, 5000);
    check(repainted == editor,
          theme + ": choosing Paper turns the window background to Paper's (" + repainted.toString() + ")");
    check(findMenus().empty(), theme + ": the menu closes");
    if (auto shot = ScreenShot::capture(shotFile))
    {
        check(colourIs(*shot, onScreen(editor, 224.5f, 48.0f), paper.panel), theme + ": the transport card in Paper");
        check(colourIs(*shot, onScreen(editor, 40.0f, 790.0f), paper.panel), theme + ": the Assist page in Paper");
        shot->save(output.getChildFile("paper-from-menu.png"), editor);
    }
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    check(juce::PropertiesFile(home.getChildFile(".config/Vesk/Vesk.settings"), options).getIntValue("style", -1) == 2,
          theme + ": the settings file holds the Paper theme at once");

    // Load opens the song dialog over the editor: its card in Paper's panel colour where the
    // spectrum view was, at the Music folder, with its one audio file listed (the text file
    // beside it is not).
    clickAt(onScreen(editor, 743.0f, 48.0f));
    std::optional<ScreenShot> shot;
    const bool opened = waitForFileDialog(editor, paper, shotFile, shot);
    check(opened, theme + ": Load opens a dialog over the editor");
    if (!opened)
        return;
    check(shot->countInk(onScreen(editor, { 360, 162, 560, 30 }), paper.panel) > 150,
          theme + ": the dialog shows its title");
    const auto firstRow = onScreen(editor, { 400, 219, 300, 18 });
    const auto laterRows = onScreen(editor, { 400, 243, 300, 60 });
    check(shot->countInk(firstRow, paper.inset, 60) > 40, theme + ": the dialog lists the song in the Music folder");
    check(shot->countInk(laterRows, paper.inset, 60) == 0, theme + ": and no file that is not audio");
    shot->save(output.getChildFile("song-dialog-paper.png"), editor);

    // Cancel closes it (the dialog holds the app's input while it is open).
    clickAt(onScreen(editor, 798.0f, 610.0f));
    check(showsAt(editor, { 348.0f, 300.0f }, paper.inset, shotFile, shot), theme + ": Cancel closes the song dialog");

    // A song that cannot be read, chosen in the dialog, is reported in a box over the window:
    // its card in the panel colour, a veil over the rest that Return takes away with the box.
    const auto reportedAndClosed = [&](const juce::String& how, const char* shotName) {
        check(boxShownAndClosedWithReturn(editor, paper, shotFile, output.getChildFile(shotName)),
              theme + ": a song that cannot be read, " + how
                  + ", shows its box over a veiled window, which Return "
                    "closes");
    };

    clickAt(onScreen(editor, 743.0f, 48.0f));
    check(waitForFileDialog(editor, paper, shotFile, shot), theme + ": Load opens the dialog again");
    const auto row = onScreen(editor, 426.0f, 228.0f);
    xdotool({ "mousemove", "--sync", juce::String(row.x), juce::String(row.y) });
    pause(60);
    xdotool({ "click", "--repeat", "2", "--delay", "80", "1" });
    xdotool({ "mousemove", "--sync", "0", "0" });
    reportedAndClosed("chosen with a double click", "load-error-paper.png");

    // The dialog opens with the keyboard in its file-name box: a path typed at once and one
    // Return open the file.
    clickAt(onScreen(editor, 743.0f, 48.0f));
    check(waitForFileDialog(editor, paper, shotFile, shot), theme + ": and again");
    xdotool({ "type", "--delay", "20", home.getChildFile("Music/Demo song.wav").getFullPathName() });
    xdotool({ "key", "Return" });
    reportedAndClosed("typed into the dialog", "load-typed-error-paper.png");
}

//==============================================================================
// Where keys go.

// A spot of the window's margin beside the pages: nothing there takes a click.
const juce::Point<float> emptySpot { 10.0f, 600.0f };

// A button's fill, clear of its corners and its text: the accent when it is lit.
const juce::Point<float> abFill { 1130.0f, 30.0f };
const juce::Point<float> songFill { 298.0f, 35.0f };
const juce::Point<float> loopFill { 436.0f, 35.0f };
// The reference card's Hear button, shown only while a reference is loaded, and its name line.
const juce::Point<float> hearFill { 1040.0f, 36.0f };
const juce::Rectangle<int> referenceNameLine { 888, 44, 132, 18 };

// A click that leaves the pointer where it is, as a hand on the mouse does after picking a
// menu item.
void clickAndStay(juce::Point<int> point)
{
    xdotool({ "mousemove", "--sync", juce::String(point.x), juce::String(point.y) });
    pause(60);
    xdotool({ "click", "1" });
}

// Opens the menu of a button or card at canvas point `opener` and clicks its `item`th of
// `items` equally tall items with the mouse; says whether the menu opened.
bool pickFromMenu(juce::Rectangle<int> editor, juce::Point<float> opener, int item, int items)
{
    clickAt(onScreen(editor, opener.x, opener.y));
    const auto menus = waitForMenus();
    if (menus.size() != 1)
        return false;
    const auto menu = menus.front().bounds;
    pause(300); // a menu ignores a click in its first moments
    clickAndStay({ menu.getCentreX(), menu.getY() + menu.getHeight() * (2 * item + 1) / (2 * items) });
    return true;
}

void typeText(const juce::String& text) { xdotool({ "type", "--delay", "20", text }); }

// Types a full path into an open dialog and opens it with one Return, as a desktop dialog does.
void typePathAndOpen(const juce::File& file)
{
    typeText(file.getFullPathName());
    xdotool({ "key", "Return" });
}

// At the start, before anything was clicked: a click on an empty spot and Return press no
// button (the first button of the window, A / B, stays off).
void checkReturnAtStart(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                        const juce::File& shotFile)
{
    clickAt(onScreen(editor, emptySpot.x, emptySpot.y));
    xdotool({ "key", "Return" });
    pause(600);
    const auto shot = ScreenShot::capture(shotFile);
    check(shot.has_value() && colourIs(*shot, onScreen(editor, abFill.x, abFill.y), p.control, 3),
          theme + ": a click on an empty spot and Return at the start leave A / B off");
}

// The song and the two references the "Paper" run loads.
struct KeyFiles
{
    juce::File song, reference, otherReference, otherSong;
};

KeyFiles makeKeyFiles(const juce::File& home)
{
    const auto music = home.getChildFile("Music");
    music.createDirectory();
    KeyFiles files { music.getChildFile("Mix.wav"), music.getChildFile("Ref.wav"), music.getChildFile("Ref2.wav"),
                     music.getChildFile("More/Other mix.wav") };
    files.otherSong.getParentDirectory().createDirectory();
    const bool written = writeSong(files.song, 220.0) && writeSong(files.reference, 330.0)
                         && writeSong(files.otherReference, 440.0) && writeSong(files.otherSong, 275.0);
    check(written, "the song and references for the key checks are written");
    return files;
}

// Loop clicked, then an empty spot, then Return: Loop stays on.
void checkReturnAfterAClick(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                            const juce::File& shotFile)
{
    std::optional<ScreenShot> shot;
    clickAt(onScreen(editor, 456.0f, 48.0f));
    check(showsAt(editor, loopFill, p.accent, shotFile, shot), theme + ": Loop turns on");
    clickAt(onScreen(editor, emptySpot.x, emptySpot.y));
    xdotool({ "key", "Return" });
    pause(600);
    shot = ScreenShot::capture(shotFile);
    check(shot.has_value() && colourIs(*shot, onScreen(editor, loopFill.x, loopFill.y), p.accent),
          theme + ": a click on an empty spot and Return leave Loop on");
}

// Escape pressed at once in the dialog that has just opened closes it, as Cancel does: its card
// over the spectrum view goes.
bool escapeClosesDialog(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile)
{
    xdotool({ "key", "Escape" });
    return eventually(
        [&] {
            const auto shot = ScreenShot::capture(shotFile);
            return shot.has_value() && !colourIs(*shot, onScreen(editor, 348.0f, 300.0f), p.panel);
        },
        40);
}

// After a step failed with its dialog still open: Escape closes it, so the next step starts
// from the editor alone. Says whether no dialog is open.
bool closeDialogLeftOpen(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile)
{
    const auto shot = ScreenShot::capture(shotFile);
    if (!shot.has_value() || !colourIs(*shot, onScreen(editor, 348.0f, 300.0f), p.panel))
        return true;
    return escapeClosesDialog(editor, p, shotFile);
}

// The song dialog behind Load, closed with Escape: no song is loaded (Song stays unlit); and
// closed with Escape while its path is being edited.
void checkEscapeClosesTheSongDialog(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                                    const juce::File& shotFile)
{
    clickAt(onScreen(editor, 743.0f, 48.0f));
    std::optional<ScreenShot> shot;
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": Load opens the song dialog");
    checkOrEndRun(escapeClosesDialog(editor, p, shotFile), theme + ": Escape at once closes the song dialog");
    shot = ScreenShot::capture(shotFile);
    check(shot.has_value() && colourIs(*shot, onScreen(editor, songFill.x, songFill.y), p.control, 3),
          theme + ": and no song is loaded (Song stays unlit)");

    // With the folder's path being edited (a click into the path box starts that), Escape still
    // closes the dialog, not only the edit.
    clickAt(onScreen(editor, 743.0f, 48.0f));
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": Load opens the song dialog again");
    clickAt(onScreen(editor, 560.0f, 196.0f));
    pause(300);
    checkOrEndRun(escapeClosesDialog(editor, p, shotFile),
                  theme + ": Escape while the path is edited closes the song dialog");
}

// Each item of the Export menu picked with the mouse, its save dialog closed with Escape at
// once: no master is written (checked once the typed export has ended, see below).
void checkEscapeClosesTheExportDialogs(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                                       const juce::File& shotFile)
{
    for (const int item : { 0, 1 })
    {
        const juce::String what = item == 0 ? "\"Export 24-bit WAV\"" : "\"Export 16-bit WAV\"";
        check(pickFromMenu(editor, { 816.0f, 48.0f }, item, 2), theme + ": Export opens its menu");
        std::optional<ScreenShot> shot;
        check(waitForFileDialog(editor, p, shotFile, shot), theme + ": " + what + " opens the save dialog");
        checkOrEndRun(escapeClosesDialog(editor, p, shotFile),
                      theme + ": Escape at once closes the save dialog of " + what);
    }
}

// Says whether `folder` holds exactly the files named (its folders aside).
void checkFolderHolds(const juce::File& folder, const juce::StringArray& names, const juce::String& what)
{
    juce::StringArray found;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        found.add(file.getFileName());
    found.sort(false);
    auto wanted = names;
    wanted.sort(false);
    check(found == wanted, what + " (the folder holds: " + found.joinIntoString(", ") + ")");
}

// "Export 24-bit WAV" picked with the mouse; says whether its save dialog opened (`shot` shows
// it then).
bool openTheSaveDialog(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                       const juce::File& shotFile, std::optional<ScreenShot>& shot)
{
    check(pickFromMenu(editor, { 816.0f, 48.0f }, 0, 2), theme + ": Export opens its menu");
    const bool opened = waitForFileDialog(editor, p, shotFile, shot);
    check(opened, theme + ": \"Export 24-bit WAV\" picked with the mouse opens the save dialog");
    return opened;
}

// "Export 24-bit WAV" picked with the mouse, a name typed at once and Return: the master is
// written under that name, not under the proposed one.
void checkExportTypedName(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                          const KeyFiles& files, const juce::File& shotFile, const juce::File& output)
{
    const auto music = files.song.getParentDirectory();
    const auto typed = music.getChildFile("Typed master.wav");
    const auto proposed = music.getChildFile("Mix (Vesk master).wav");
    std::optional<ScreenShot> shot;
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    shot->save(output.getChildFile("export-dialog-" + theme.toLowerCase() + ".png"), editor);

    // The proposed name shows selected, and reads on its selection: the selection is the most
    // frequent colour of the name's stretch of the box, the text's ink the pixel farthest from it.
    const auto nameArea = onScreen(editor, proposedNameInBox);
    const auto selection = shot->dominantColour(nameArea);
    const auto ink = shot->farthestColour(nameArea, selection);
    check(ScreenShot::distance(selection, p.control) > 8 && zui::Palette::contrastRatio(ink, selection) >= 4.5,
          theme + ": the proposed name shows selected, its text reading on the selection (" + ink.toDisplayString(false)
              + " on " + selection.toDisplayString(false) + ")");

    typeText("Typed master");
    xdotool({ "key", "Return" });
    check(boxShownAndClosedWithReturn(editor, p, shotFile,
                                      output.getChildFile("export-done-" + theme.toLowerCase() + ".png")),
          theme + ": the export ends with its box, which Return closes");
    check(isTwentyFourBitMaster(typed), theme + ": the master is written under the typed name, at 24 bits");
    check(!proposed.exists(), theme + ": and not under the proposed name");
    checkFolderHolds(music, { "Mix.wav", "Ref.wav", "Ref2.wav", "Typed master.wav" },
                     theme + ": the dialogs closed with Escape wrote nothing");
}

// Where a click in a dialog's file-name box lands, at this editor's size: at the box's left
// end, before its first letter, and in its empty right part, after its last.
const juce::Point<float> fileNameBoxStart { 385.0f, 572.0f };
const juce::Point<float> fileNameBoxEnd { 880.0f, 572.0f };
// The song dialog's file-name box edits as a desktop text box: the end of the song's name typed
// first, the dialog's first click, at the box's left end, puts the caret before it, and the
// name's start typed there and Return load the song. Says whether it loaded.
bool checkAClickPlacesTheCaret(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                               const juce::File& shotFile)
{
    clickAt(onScreen(editor, 743.0f, 48.0f));
    std::optional<ScreenShot> shot;
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": Load opens the song dialog");
    typeText("x.wav");
    clickAt(onScreen(editor, fileNameBoxStart.x, fileNameBoxStart.y));
    typeText("Mi");
    xdotool({ "key", "Return" });
    const bool loaded = showsAt(editor, songFill, p.accent, shotFile, shot, 40);
    check(loaded, theme + ": \"x.wav\" typed, a click at the box's left end and \"Mi\" typed there load Mix.wav");
    return loaded;
}

// "Export 24-bit WAV" picked with the mouse, its proposed name edited: a click after ".wav" puts
// the caret at the end, four BackSpaces take ".wav" away, and "_v2.wav" typed and Return write
// the master under the edited name.
void checkExportEditedName(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                           const KeyFiles& files, const juce::File& shotFile, const juce::File& output)
{
    const auto music = files.song.getParentDirectory();
    const auto edited = music.getChildFile("Mix (Vesk master)_v2.wav");
    std::optional<ScreenShot> shot;
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    clickAt(onScreen(editor, fileNameBoxEnd.x, fileNameBoxEnd.y));
    for (int i = 0; i < 4; ++i)
        xdotool({ "key", "BackSpace" });
    typeText("_v2.wav");
    if (auto picture = ScreenShot::capture(shotFile))
        picture->save(output.getChildFile("export-edited-name-" + theme.toLowerCase() + ".png"), editor);
    xdotool({ "key", "Return" });
    check(boxShownAndClosedWithReturn(editor, p, shotFile,
                                      output.getChildFile("export-edited-done-" + theme.toLowerCase() + ".png")),
          theme + ": the export of the edited name ends with its box, which Return closes");
    check(isTwentyFourBitMaster(edited), theme
                                             + ": a click after the proposed name, four BackSpaces and \"_v2.wav\" "
                                               "write the master as "
                                             + edited.getFileName());
    checkFolderHolds(music, { "Mix.wav", "Ref.wav", "Ref2.wav", "Typed master.wav", edited.getFileName() },
                     theme + ": and under no other name");
}

// Tab in the song dialog gives the keys to its path box, the folder's path selected there: a
// typed folder and Return take the dialog to it and the keys back to the file-name box, where
// the name of that folder's song and Return load it.
void checkTabReachesThePathBox(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                               const KeyFiles& files, const juce::File& shotFile, const juce::File& output)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for Tab"))
        return;
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        xdotool({ "key", "Tab" });
        typeText(files.otherSong.getParentDirectory().getFullPathName());
        if (auto picture = ScreenShot::capture(shotFile))
            picture->save(output.getChildFile("tab-to-path-" + theme.toLowerCase() + ".png"), editor);
        xdotool({ "key", "Return" });
        pause(300);
        typeText(files.otherSong.getFileName());
        xdotool({ "key", "Return" });
    });
    check(loaded, theme + ": Tab, a typed folder and Return, then a typed name and Return load "
                      + files.otherSong.getFileName());
    checkOrEndRun(closeDialogLeftOpen(editor, p, shotFile), theme + ": Escape closes a dialog the step left open");
}

// Typed text outlives the window's losing the keys: "Mi" typed, a click on another window (which
// takes the keys), a click on Vesk's title bar to come back, then "x.wav" and Return load Mix.wav.
void checkComingBackKeepsTheText(const RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p,
                                 const juce::String& theme, const juce::File& shotFile)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog to leave"))
        return;
    typeText("Mi");

    juce::ChildProcess other;
    std::optional<ScreenWindow> otherWindow;
    if (other.start(juce::StringArray { "xmessage", "-geometry", "+20+20", "another window" }, 0))
        eventually(
            [&] {
                const auto found = findShownWindows("^xmessage$");
                if (!found.empty())
                    otherWindow = found.front();
                return otherWindow.has_value();
            },
            40);
    check(otherWindow.has_value(), theme + ": another window opens");
    const bool loaded = otherWindow.has_value() && songNameChangesAfter(editor, shotFile, [&] {
                            clickAt(otherWindow->bounds.getCentre());
                            // Without a window manager a click focuses nothing: the keys are given to it as one would.
                            xdotool({ "windowfocus", "--sync", otherWindow->id });
                            check(runCommand({ "xdotool", "getwindowfocus" }).trim() != running.window.id,
                                  theme + ": the other window has the keys");
                            clickAt(running.titleBar(editor));
                            typeText("x.wav");
                            xdotool({ "key", "Return" });
                        });
    check(loaded, theme
                      + ": \"Mi\" typed, another window clicked, Vesk's title bar clicked, then \"x.wav\" typed "
                        "load Mix.wav");
    if (other.isRunning())
        other.kill();
    checkOrEndRun(closeDialogLeftOpen(editor, p, shotFile), theme + ": Escape closes a dialog the step left open");
}

// The reference card: the dialog it opens while no reference is loaded, then "Load another
// reference..." picked from its menu with the mouse, each with a path typed at once.
void checkReferenceTypedPaths(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                              const KeyFiles& files, const juce::File& shotFile)
{
    std::optional<ScreenShot> shot;
    clickAt(onScreen(editor, 900.0f, 48.0f));
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": the empty reference card opens the dialog");
    checkOrEndRun(escapeClosesDialog(editor, p, shotFile), theme + ": Escape at once closes the reference dialog");
    clickAt(onScreen(editor, 900.0f, 48.0f));
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": the empty reference card opens the dialog again");
    typePathAndOpen(files.reference);
    check(showsAt(editor, hearFill, p.control, shotFile, shot, 40),
          theme + ": the typed reference loads (the card shows Hear)");
    check(pickFromMenu(editor, { 900.0f, 48.0f }, 0, 2), theme + ": the card with a reference opens its menu");
    check(waitForFileDialog(editor, p, shotFile, shot),
          theme + ": \"Load another reference...\" picked with the mouse opens the dialog");
    checkOrEndRun(escapeClosesDialog(editor, p, shotFile),
                  theme + ": Escape at once closes the dialog of \"Load another reference...\"");
    const auto before = ScreenShot::capture(shotFile);

    check(pickFromMenu(editor, { 900.0f, 48.0f }, 0, 2), theme + ": the card with a reference opens its menu");
    check(waitForFileDialog(editor, p, shotFile, shot),
          theme + ": \"Load another reference...\" picked with the mouse opens the dialog");
    typePathAndOpen(files.otherReference);
    const bool changed =
        before.has_value()
        && eventually(
            [&] {
                shot = ScreenShot::capture(shotFile);
                return shot.has_value()
                       && ScreenShot::countDifferences(*before, *shot, onScreen(editor, referenceNameLine)) > 20;
            },
            40);
    check(changed, theme + ": the card names another reference");
}

//==============================================================================
// Typed names and paths, the path box, and New Folder in the framework's dialogs.

// Spots of an open file dialog on the canvas: the New Folder button of a save dialog, the path
// box's right end (after a short path's text), the card that a question or a notice lays over the
// dialog (its left margin, clear of its text), and the first row of the list.
const juce::Point<float> newFolderButton { 404.0f, 610.0f };
const juce::Point<float> pathBoxEnd { 835.0f, 196.0f };
const juce::Point<float> cardMargin { 440.0f, 385.0f };
const juce::Point<float> firstListRow { 426.0f, 228.0f };

// True once a card (a question or a notice) shows over the open file dialog, in the editor's
// look: the dialog veiled beside it, the card in the panel colour. `shot` keeps the last picture.
bool cardShowsOverTheDialog(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile,
                            std::optional<ScreenShot>& shot, int attempts = 40)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    return eventually(
        [&] {
            shot = ScreenShot::capture(shotFile);
            return shot.has_value() && colourIs(*shot, onScreen(editor, 348.0f, 300.0f), veiled, 3)
                   && colourIs(*shot, onScreen(editor, cardMargin.x, cardMargin.y), p.panel);
        },
        attempts);
}

// True once the message box shows over the window (its veil over the transport card).
bool messageBoxShows(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile, int attempts = 40)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    return eventually(
        [&] {
            const auto shot = ScreenShot::capture(shotFile);
            return shot.has_value() && colourIs(*shot, onScreen(editor, 224.5f, 48.0f), veiled, 3);
        },
        attempts);
}

// Another application's window clicked (and given the keys, as a window manager would), then
// Vesk's title bar: the window loses the keys and gets them back. Says whether the other window
// opened.
bool leaveAndComeBack(const RunningApp& running, juce::Rectangle<int> editor)
{
    juce::ChildProcess other;
    std::optional<ScreenWindow> otherWindow;
    if (other.start(juce::StringArray { "xmessage", "-geometry", "+20+20", "another window" }, 0))
        eventually(
            [&] {
                const auto found = findShownWindows("^xmessage$");
                if (!found.empty())
                    otherWindow = found.front();
                return otherWindow.has_value();
            },
            40);
    if (otherWindow.has_value())
    {
        clickAt(otherWindow->bounds.getCentre());
        xdotool({ "windowfocus", "--sync", otherWindow->id });
        clickAt(running.titleBar(editor));
    }
    if (other.isRunning())
        other.kill();
    return otherWindow.has_value();
}

// After a step that failed: a message box, a card over the dialog and the dialog itself are
// closed (Return, Escape, Escape), so the next step starts from the editor alone. Says whether
// no dialog is left open.
bool closeWhatIsLeftOpen(juce::Rectangle<int> editor, const zui::Palette& p, const juce::File& shotFile)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    const auto shot = ScreenShot::capture(shotFile);
    if (shot.has_value() && colourIs(*shot, onScreen(editor, 224.5f, 48.0f), veiled, 3))
    {
        xdotool({ "key", "Return" });
        pause(500);
    }
    std::optional<ScreenShot> card;
    if (cardShowsOverTheDialog(editor, p, shotFile, card, 1))
    {
        xdotool({ "key", "Escape" });
        pause(500);
    }
    return closeDialogLeftOpen(editor, p, shotFile);
}

// New Folder in the save dialog: its name box has the keys as it opens ("Masters 2" typed and
// Return make the folder, which the dialog then shows, so that Return saves the master in it); a
// name with a "/" is refused on the card, which Escape closes, leaving the dialog open; and the
// question stays in front of its dialog, in the editor's look, after a click on another window and
// one on Vesk's title bar, its box still taking the keys.
void checkNewFolder(const RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p,
                    const juce::String& theme, const KeyFiles& files, const juce::File& shotFile,
                    const juce::File& output)
{
    const auto music = files.song.getParentDirectory();
    std::optional<ScreenShot> shot;
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    clickAt(onScreen(editor, newFolderButton.x, newFolderButton.y));
    const bool asked = cardShowsOverTheDialog(editor, p, shotFile, shot);
    if (shot.has_value())
        shot->save(output.getChildFile("new-folder-" + theme.toLowerCase() + ".png"), editor);
    check(asked, theme + ": New Folder asks on a card over the save dialog, in the editor's look");
    typeText("Masters 2");
    xdotool({ "key", "Return" });
    const auto masters = music.getChildFile("Masters 2");
    check(eventually([&] { return masters.isDirectory(); }),
          theme + ": \"Masters 2\" typed at once and Return make the folder");
    if (masters.isDirectory())
    {
        check(waitForFileDialog(editor, p, shotFile, shot), theme + ": the card goes, the save dialog stays");
        xdotool({ "key", "Return" });
        check(boxShownAndClosedWithReturn(editor, p, shotFile, output.getChildFile("new-folder-saved.png")),
              theme + ": Return then saves, and the export ends with its box");
        check(isTwentyFourBitMaster(masters.getChildFile("Mix (Vesk master).wav")),
              theme + ": the master is written into the new folder, which the dialog showed");
    }
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": Escape closes what the step left open");

    // A "/" is refused with a message; nothing is made of the name.
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    clickAt(onScreen(editor, newFolderButton.x, newFolderButton.y));
    check(cardShowsOverTheDialog(editor, p, shotFile, shot), theme + ": New Folder asks again");
    typeText("a/b");
    xdotool({ "key", "Return" });
    pause(500);
    const bool refused = cardShowsOverTheDialog(editor, p, shotFile, shot);
    if (shot.has_value())
        shot->save(output.getChildFile("new-folder-refused-" + theme.toLowerCase() + ".png"), editor);
    check(refused && !music.getChildFile("a").exists() && !music.getChildFile("ab").exists(),
          theme + ": \"a/b\" is refused on the card, making neither a nor ab");
    xdotool({ "key", "Escape" });
    check(waitForFileDialog(editor, p, shotFile, shot), theme + ": Escape closes the card, not its dialog");
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": and Escape again the dialog");

    // Another window clicked and Vesk's title bar: the question is still in front of its dialog.
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    clickAt(onScreen(editor, newFolderButton.x, newFolderButton.y));
    check(cardShowsOverTheDialog(editor, p, shotFile, shot), theme + ": New Folder asks once more");
    typeText("Masters");
    check(leaveAndComeBack(running, editor), theme + ": another window opens");
    const bool inFront = cardShowsOverTheDialog(editor, p, shotFile, shot);
    if (shot.has_value())
        shot->save(output.getChildFile("new-folder-back-" + theme.toLowerCase() + ".png"), editor);
    check(inFront, theme
                       + ": after a click on another window and on Vesk's title bar, the question is in front of "
                         "its dialog");
    typeText(" 3");
    xdotool({ "key", "Return" });
    check(eventually([&] { return music.getChildFile("Masters 3").isDirectory(); }),
          theme + ": and its box has the keys: \" 3\" typed after \"Masters\" and Return make \"Masters 3\"");
    pause(300);
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": Escape closes the save dialog");
}

// A dot is part of a name: "Song v1.2" typed and Return write "Song v1.2.wav". A name that exists
// typed ("Typed master"): Vesk asks to replace it, and Escape brings the save dialog back with the
// name selected, so that "Song v1.3" typed and Return write that one, the other left as it was.
void checkDottedNameAndNoToReplace(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                                   const KeyFiles& files, const juce::File& shotFile, const juce::File& output)
{
    const auto music = files.song.getParentDirectory();
    std::optional<ScreenShot> shot;
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    typeText("Song v1.2");
    xdotool({ "key", "Return" });
    check(boxShownAndClosedWithReturn(editor, p, shotFile, output.getChildFile("dotted-name-done.png")),
          theme + ": the export of \"Song v1.2\" ends with its box");
    check(isTwentyFourBitMaster(music.getChildFile("Song v1.2.wav")) && !music.getChildFile("Song v1.wav").exists(),
          theme + ": \"Song v1.2\" typed and Return write Song v1.2.wav (not Song v1.wav)");

    const auto existing = music.getChildFile("Typed master.wav");
    const auto written = existing.getLastModificationTime();
    const auto bytes = existing.getSize();
    if (!openTheSaveDialog(editor, p, theme, shotFile, shot))
        return;
    typeText("Typed master");
    xdotool({ "key", "Return" });
    check(messageBoxShows(editor, p, shotFile), theme + ": a name that exists: Vesk asks to replace it");
    xdotool({ "key", "Escape" });
    const bool back = waitForFileDialog(editor, p, shotFile, shot);
    if (shot.has_value())
        shot->save(output.getChildFile("replace-no-" + theme.toLowerCase() + ".png"), editor);
    check(back, theme + ": Escape to the question brings the save dialog back");
    if (!back)
        return;
    typeText("Song v1.3");
    xdotool({ "key", "Return" });
    check(boxShownAndClosedWithReturn(editor, p, shotFile, output.getChildFile("replace-no-done.png")),
          theme + ": the export ends with its box");
    check(isTwentyFourBitMaster(music.getChildFile("Song v1.3.wav")),
          theme + ": the name typed at once replaced the one selected: Song v1.3.wav is written");
    check(existing.getLastModificationTime() == written && existing.getSize() == bytes,
          theme + ": and Typed master.wav is left as it was");
}

// The song dialog's list row clicked (its name goes into the file-name box, as in any dialog),
// then another path typed over it, the window left for another and come back to by the title
// bar: the box holds the typed path, which one Return loads. The row's file is no audio: had
// the box taken the row's name back, Return would report it instead.
void checkTypedNameOutlivesAFocusLoss(const RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p,
                                      const juce::String& theme, const KeyFiles& files, const juce::File& shotFile)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog to leave"))
        return;
    clickAt(onScreen(editor, firstListRow.x, firstListRow.y)); // "Broken.wav"
    xdotool({ "key", "ctrl+a" });
    typeText(files.otherSong.getRelativePathFrom(files.song.getParentDirectory()));
    bool left = false;
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        left = leaveAndComeBack(running, editor);
        xdotool({ "key", "Return" });
    });
    check(left, theme + ": another window opens");
    // A load that failed would show its box over the window, which changes the song line too.
    check(loaded && !messageBoxShows(editor, p, shotFile, 10),
          theme + ": a row clicked, \"" + files.otherSong.getRelativePathFrom(files.song.getParentDirectory())
              + "\" typed over it, another window and Vesk's title bar clicked: one Return loads the typed song");
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": what the step left open closes");
}

// The path box edits as a text box: its first click, after a short path ("/", shown after "/"
// typed and Return in the file-name box), places the caret there, so the rest of the folder's
// path typed and Return show that folder, where the song's name and Return load it.
void checkPathBoxClickPlacesTheCaret(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                                     const juce::File& song, const juce::File& shotFile, const juce::File& output)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for the path box"))
        return;
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        typeText("/");
        xdotool({ "key", "Return" });
        pause(300);
        clickAt(onScreen(editor, pathBoxEnd.x, pathBoxEnd.y));
        typeText(song.getParentDirectory().getFullPathName().substring(1));
        if (auto picture = ScreenShot::capture(shotFile))
            picture->save(output.getChildFile("path-box-typed-" + theme.toLowerCase() + ".png"), editor);
        xdotool({ "key", "Return" });
        pause(300);
        typeText(song.getFileName());
        xdotool({ "key", "Return" });
    });
    check(loaded, theme
                      + ": \"/\" and Return, a click after \"/\" in the path box, the rest of the folder's path "
                        "typed and Return, then the song's name and Return load "
                      + song.getFileName());
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": what the step left open closes");
}

// A path into a folder that is not there, typed and Return: the dialog says so on a card (and
// stays where it was); Return closes the card and gives the keys back to the typed path, which
// Ctrl+A and a song's full path replace, and Return loads it.
void checkMissingFolderIsNamed(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                               const juce::File& song, const juce::File& shotFile, const juce::File& output)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for a missing folder"))
        return;
    typeText("Nowhere/" + song.getFileName());
    xdotool({ "key", "Return" });
    const bool named = cardShowsOverTheDialog(editor, p, shotFile, shot);
    if (shot.has_value())
        shot->save(output.getChildFile("missing-folder-" + theme.toLowerCase() + ".png"), editor);
    check(named, theme + ": a path into a folder that is not there is named on a card over the dialog");
    if (named)
    {
        xdotool({ "key", "Return" });
        check(waitForFileDialog(editor, p, shotFile, shot), theme + ": Return closes the card, not the dialog");
    }
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        xdotool({ "key", "ctrl+a" });
        typeText(song.getFullPathName());
        xdotool({ "key", "Return" });
    });
    check(loaded, theme + ": the keys are back in the file-name box: Ctrl+A, a full path and one Return load "
                      + song.getFileName());
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": what the step left open closes");
}

// Tab to the path box and Tab back: the file-name box shows its text selected, so a full path
// typed replaces what was typed before, and Return loads it.
void checkTabBackSelectsTheName(juce::Rectangle<int> editor, const zui::Palette& p, const juce::String& theme,
                                const juce::File& song, const juce::File& shotFile)
{
    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for Tab and back"))
        return;
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        typeText("x");
        xdotool({ "key", "Tab" });
        pause(200);
        xdotool({ "key", "Tab" });
        pause(200);
        typeText(song.getFullPathName());
        xdotool({ "key", "Return" });
    });
    check(loaded, theme
                      + ": \"x\" typed, Tab and Tab back, then a full path typed over the selected \"x\" and Return "
                        "load "
                      + song.getFileName());
    checkOrEndRun(closeWhatIsLeftOpen(editor, p, shotFile), theme + ": what the step left open closes");
}

// The checks above, in an order in which each loads a song other than the one loaded before it
// (Mix.wav is loaded when they start, and again before the exports).
void checkNamesPathsAndNewFolder(const RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p,
                                 const juce::String& theme, const KeyFiles& files, const juce::File& shotFile,
                                 const juce::File& output)
{
    const auto music = files.song.getParentDirectory();
    const auto sub = music.getChildFile("Sub/Sub song.wav");
    sub.getParentDirectory().createDirectory();
    // The first row of the song dialog, a file that is no audio.
    check(writeSong(sub, 310.0) && music.getChildFile("Broken.wav").replaceWithText("not audio"),
          theme + ": the files for the typed names and paths are written");
    checkTypedNameOutlivesAFocusLoss(running, editor, p, theme, files, shotFile);   // loads Other mix.wav
    checkPathBoxClickPlacesTheCaret(editor, p, theme, sub, shotFile, output);       // Sub song.wav
    checkMissingFolderIsNamed(editor, p, theme, files.otherSong, shotFile, output); // Other mix.wav
    checkTabBackSelectsTheName(editor, p, theme, files.song, shotFile);             // Mix.wav
    // The exports go into the loaded song's folder.
    checkDottedNameAndNoToReplace(editor, p, theme, files, shotFile, output);
    checkNewFolder(running, editor, p, theme, files, shotFile, output);
}

// Under a window manager, Alt+Tab to `other` and Alt+Tab back: Alt is pressed in the app and
// released in the other window. Says whether the first gave the keys to the other window and the
// second gave them back to the app.
bool altTabAwayAndBack(const RunningApp& running, const ScreenWindow& other)
{
    const auto focusedIs = [](const juce::String& id) {
        return eventually([&] { return runCommand({ "xdotool", "getwindowfocus" }).trim() == id; });
    };
    xdotool({ "key", "alt+Tab" });
    const bool away = focusedIs(other.id);
    xdotool({ "key", "alt+Tab" });
    return focusedIs(running.window.id) && away;
}

// Keys after Alt+Tab to another window and back, which the app must not take for keys with Alt
// held (Alt went down in the app, up in the other window): in the song dialog, "song-a.wavX"
// typed, the round trip, BackSpace and Return load song-a.wav (with Alt taken for held,
// BackSpace deleted a word and Return did nothing); and a message box over the window closes
// with Return after the same round trip. A click, whose event tells the app the keyboard's
// state, lets the dialog of a failed step close.
void checkKeysAfterAltTab(const RunningApp& running, juce::Rectangle<int> editor, const zui::Palette& p,
                          const juce::String& theme, const KeyFiles& files, const juce::File& shotFile)
{
    const auto music = files.song.getParentDirectory();
    const auto songA = music.getChildFile("song-a.wav");
    const auto unreadable = music.getChildFile("unreadable.wav");
    check(writeSong(songA, 370.0) && unreadable.replaceWithText("not audio"),
          theme + ": song-a.wav and a song that cannot be read are written");

    juce::ChildProcess other;
    const juce::ScopeGuard endOther { [&] {
        if (other.isRunning())
            other.kill();
    } };
    std::optional<ScreenWindow> otherWindow;
    if (other.start(juce::StringArray { "xmessage", "-geometry", "+20+20", "another window" }, 0))
        eventually(
            [&] {
                const auto found = findShownWindows("^xmessage$");
                if (!found.empty())
                    otherWindow = found.front();
                return otherWindow.has_value();
            },
            40);
    check(otherWindow.has_value(), theme + ": another window opens for Alt+Tab");
    if (!otherWindow.has_value())
        return;
    clickAt(running.titleBar(editor)); // the keys back from the window that just opened

    std::optional<ScreenShot> shot;
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for Alt+Tab"))
        return;
    bool roundTrip = false;
    const bool loaded = songNameChangesAfter(editor, shotFile, [&] {
        typeText("song-a.wavX");
        roundTrip = altTabAwayAndBack(running, *otherWindow);
        xdotool({ "key", "BackSpace" });
        xdotool({ "key", "Return" });
    });
    check(roundTrip, theme + ": Alt+Tab gives the keys to the other window, and Alt+Tab again back to Vesk");
    check(loaded, theme + ": \"song-a.wavX\" typed, Alt+Tab away and back, BackSpace and Return load song-a.wav");
    if (!loaded)
        clickAt(running.titleBar(editor));
    checkOrEndRun(closeDialogLeftOpen(editor, p, shotFile), theme + ": Escape closes a dialog the step left open");

    // A song that cannot be read, typed into the dialog: its message box over the veiled window.
    if (!songDialogOpens(editor, p, shotFile, shot, theme + ": Load opens the song dialog for the message box"))
        return;
    typeText(unreadable.getFileName());
    xdotool({ "key", "Return" });
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    const bool boxShown = eventually(
        [&] {
            shot = ScreenShot::capture(shotFile);
            return shot.has_value() && colourIs(*shot, onScreen(editor, 224.5f, 48.0f), veiled, 3)
                   && colourIs(*shot, onScreen(editor, 420.0f, 410.0f), p.panel);
        },
        40);
    check(boxShown, theme + ": a song that cannot be read shows its message box");
    if (!boxShown)
    {
        checkOrEndRun(closeDialogLeftOpen(editor, p, shotFile), theme + ": Escape closes a dialog the step left open");
        return;
    }
    roundTrip = altTabAwayAndBack(running, *otherWindow);
    xdotool({ "key", "Return" });
    checkOrEndRun(roundTrip && showsAt(editor, { 224.5f, 48.0f }, p.panel, shotFile, shot),
                  theme + ": after Alt+Tab away and back, Return closes the message box");
}

// The reference the app saved in its state when it was closed, from the Standalone's own
// settings file.
juce::String savedReferencePath(const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile appSettings(home.getChildFile(".config/Vesk.settings"), options);
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(appSettings.getValue("filterState")) || state.getSize() == 0)
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr)
        return {};
    const auto* extra = xml->getChildByName("EXTRA");
    return extra != nullptr ? extra->getStringAttribute("ref") : juce::String();
}

// The style picker's list: all nineteen styles (and the separator) on the screen at once, in
// rows of an ordinary menu's height rather than the box's.
void checkStyleList(juce::Rectangle<int> editor, const juce::String& theme, const juce::File& shotFile,
                    const juce::File& output)
{
    clickAt(onScreen(editor, 300.0f, 556.0f)); // the picker on the Assist page
    const auto menus = waitForMenus();
    check(menus.size() == 1, theme + ": the style picker opens its list");
    if (menus.empty())
        return;
    const auto list = menus.front().bounds;
    const float scale = static_cast<float>(editor.getWidth()) / canvasWidth;
    constexpr int styleRows = 19;
    constexpr float menuFontHeight = 13.5f;
    check(juce::Rectangle<int>(0, 0, 1920, 1080).contains(list),
          theme + ": the list lies on the screen (" + list.toString() + ")");
    check(list.getHeight() >= static_cast<int>(styleRows * menuFontHeight * scale)
              && list.getHeight() < static_cast<int>(styleRows * 30 * scale),
          theme + ": its " + juce::String(styleRows) + " rows have an ordinary menu's height ("
              + juce::String(list.getHeight()) + " px)");
    if (auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("style-list-" + theme.toLowerCase() + ".png"),
                   editor.getUnion(list).expanded(4).getIntersection({ 0, 0, 1920, 1080 }));
    xdotool({ "key", "Escape" });
    check(eventually([] { return findMenus().empty(); }), theme + ": Escape closes the list");
}

// "Window size" > "150%" picked from the settings menu with the keys, on a 1080-pixel screen
// that cannot hold 1920 x 1230: the window shows the largest editor that fits the screen by the
// opening rule (990 / 820) and lies whole on the screen. Returns the editor's new bounds.
juce::Rectangle<int> checkPickedSizeStaysOnTheScreen(RunningApp& running, juce::Rectangle<int> editor,
                                                     const juce::String& theme, const juce::File& shotFile,
                                                     const juce::File& output)
{
    clickAt(onScreen(editor, 1236.0f, 48.0f));
    check(!waitForMenus().empty(), theme + ": the cog opens its menu");
    for (const char* key : { "Down", "Down", "Right", "Down", "Down", "Down", "Down", "Down", "Return" })
    {
        xdotool({ "key", key });
        pause(100);
    }
    pause(500);
    const auto picked = running.waitForEditor(zui::Palette::forTheme(2).background);
    check(picked.getWidth() == 1545 && picked.getHeight() == 990,
          theme + ": 150% picked on a 1080-pixel screen shows at 1545 x 990 (it is " + picked.toString() + ")");
    check(juce::Rectangle<int>(0, 0, 1920, 1080).contains(running.window.bounds),
          theme + ": and the whole window lies on the screen (" + running.window.bounds.toString() + ")");
    if (auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("picked-150-percent.png"), { 0, 0, 1920, 1080 });
    return picked;
}

// Drags the editor's resize corner by (dx, dy) as a user would.
void dragCorner(juce::Rectangle<int> editor, int dx, int dy)
{
    const auto corner = editor.getBottomRight() - juce::Point<int>(4, 4);
    xdotool({ "mousemove", "--sync", juce::String(corner.x), juce::String(corner.y) });
    pause(100);
    xdotool({ "mousedown", "1" });
    for (int step = 1; step <= 10; ++step)
    {
        pause(40);
        xdotool({ "mousemove", juce::String(corner.x + dx * step / 10), juce::String(corner.y + dy * step / 10) });
    }
    pause(100);
    xdotool({ "mouseup", "1" });
}

juce::File settingsFileIn(const juce::File& home) { return home.getChildFile(".config/Vesk/Vesk.settings"); }

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(settingsFileIn(home), options);
}

// A fresh home folder for one start of the app, with the theme in its settings file (theme 0:
// no file at all, as on a first start).
juce::File makeHome(const juce::File& base, int theme)
{
    const auto home = base.getChildFile("home-" + juce::String(theme));
    home.deleteRecursively();
    home.createDirectory();
    if (theme != 0)
    {
        settingsFileIn(home).getParentDirectory().createDirectory();
        auto settings = openSettings(home);
        settings->setValue("style", theme);
        settings->save();
    }
    return home;
}

void useHome(const juce::File& home)
{
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// "Window size" > "150%" was picked in the Studio run on a screen that shows less: the size
// picked is the one stored, so that a start on a larger screen opens at it.
void checkThePickedSizeIsStored(const juce::File& home, const juce::String& theme)
{
    const double stored = openSettings(home)->getDoubleValue("scale", 0.0);
    check(stored == 1.5, theme + ": the settings file holds the 150% picked (it holds " + juce::String(stored, 4)
                             + ") after the app closed");
}

// The Options button of the app's title bar, left of the app's name.
juce::Point<int> optionsButton(const RunningApp& running)
{
    return running.window.bounds.getTopLeft() + juce::Point<int>(38, 15);
}

// Picks the `item`th entry of the Options menu with the keys ("Save current state..." is the
// second, "Load a saved state..." the third) and waits for the dialog's window, named `title`;
// says whether it opened.
bool openStateDialog(const RunningApp& running, int item, const juce::String& title)
{
    clickAt(optionsButton(running));
    if (!eventually([] { return !findMenus().empty(); }))
        return false;
    pause(300);
    for (int i = 0; i < item; ++i)
        xdotool({ "key", "Down" });
    xdotool({ "key", "Return" });
    // The drawn dialog's window shows, and then takes the keys.
    const bool shown = eventually([&title] { return !findShownWindows("^" + title + "$").empty(); }, 40);
    pause(500);
    return shown;
}

// The state file `from` with the reference `reference` in it, written to `to`.
bool writeStateWithReference(const juce::File& from, const juce::File& reference, const juce::File& to)
{
    juce::MemoryBlock state;
    if (!from.loadFileAsData(state))
        return false;
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr)
        return false;
    auto* extra = xml->getChildByName("EXTRA");
    if (extra == nullptr)
        extra = xml->createNewChildElement("EXTRA");
    extra->setAttribute("ref", reference.getFullPathName());
    juce::MemoryBlock withReference;
    juce::AudioProcessor::copyXmlToBinary(*xml, withReference);
    return to.replaceWithData(withReference.getData(), withReference.getSize());
}

// The Standalone's Options menu, its state dialogs with the keys alone, in a start of its own:
// "Save current state..." proposes "Vesk state" in the Documents folder (Return at once writes
// it), a name typed at once is the file written, and in "Load a saved state..." a path typed at
// once loads that state (its reference shows on the card). The dialogs open in windows of their
// own, as they do on a desktop's window manager.
void checkStateDialogs(const juce::File& app, const juce::File& scratch, const juce::File& shotFile,
                       const juce::File& output)
{
    const auto home = makeHome(scratch, 0);
    useHome(home);
    const auto documents = home.getChildFile("Documents");
    documents.createDirectory();
    const auto reference = home.getChildFile("Music/Ref.wav");
    reference.getParentDirectory().createDirectory();
    check(writeSong(reference, 330.0), "state dialogs: the reference is written");

    RunningApp running(app, shotFile);
    const auto& p = zui::Palette::forTheme(0);
    const auto editor = running.waitForEditor(p.background);
    check(!editor.isEmpty(), "state dialogs: the app opens");
    if (editor.isEmpty())
        return;

    check(openStateDialog(running, 2, "Save current state"),
          "state dialogs: \"Save current state...\" opens its dialog");
    if (auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("save-state-dialog.png"), { 0, 0, 1920, 1080 });
    xdotool({ "key", "Return" });
    check(eventually([&] { return documents.getChildFile("Vesk state").getSize() > 0; }, 40),
          "state dialogs: Return at once writes the proposed \"Vesk state\" into Documents");

    check(openStateDialog(running, 2, "Save current state"),
          "state dialogs: \"Save current state...\" opens its dialog again");
    typeText("Typed state");
    xdotool({ "key", "Return" });
    const auto typed = documents.getChildFile("Typed state");
    check(eventually([&] { return typed.getSize() > 0; }, 40),
          "state dialogs: \"Typed state\" typed at once and Return write that file");
    checkFolderHolds(documents, { "Vesk state", "Typed state" }, "state dialogs: and no other");

    const auto withReference = home.getChildFile("With reference");
    check(writeStateWithReference(typed, reference, withReference),
          "state dialogs: a state naming a reference is made");
    check(openStateDialog(running, 3, "Load a saved state"),
          "state dialogs: \"Load a saved state...\" opens its dialog");
    typePathAndOpen(withReference);
    std::optional<ScreenShot> shot;
    check(showsAt(editor, hearFill, p.control, shotFile, shot, 40),
          "state dialogs: its full path typed at once and Return load the state (its reference shows Hear)");

    check(findShownWindows("^(Save current state|Load a saved state)$").empty(),
          "state dialogs: no dialog is left open");
    clickAt(running.closeButton(editor));
    check(running.waitForExit(15000), "state dialogs: the close button ends the app");
}

} // namespace

int main(int argc, char** argv)
{
    WindowManager windowManager;
    juce::StringArray arguments;
    if (const auto ended = startWindowTest(
            argc, argv, 2, "vesk_window_test [--window-manager <program>] <Standalone app> <output folder>",
            windowManager, arguments))
        return *ended;
    const juce::File app(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[0]));
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]));
    output.deleteRecursively();
    output.createDirectory();
    const auto scratch = output.getChildFile("scratch");
    scratch.createDirectory();
    const auto shotFile = scratch.getChildFile("screen.png");
    // Every step here drives the framework's own dialog, drawn in the editor's window.
    if (!hideDesktopFileDialogs(scratch.getChildFile("programs")))
    {
        std::cerr << "The desktop's file dialogs could not be hidden from the app.\n";
        return 1;
    }

    int resizedWidth = 0;
    constexpr int keysTheme = 2; // "Paper", whose selection colours were the hardest to read
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        if (windowManager.isRunning() && theme != keysTheme)
            continue;
        const auto palette = zui::Palette::forTheme(theme);
        const auto themeName = zui::Palette::themeName(theme);
        std::cout << "Theme " << themeName << std::endl;
        const auto home = makeHome(scratch, theme);
        useHome(home);

        RunningApp running(app, shotFile);
        check(running.isStarted(), themeName + ": the app starts");
        const auto editor = running.waitForEditor(palette.background);
        check(editor.getWidth() == openWidth && editor.getHeight() == openHeight,
              themeName + ": the editor opens at 1472 x 943 (it is " + juce::String(editor.getWidth()) + " x "
                  + juce::String(editor.getHeight()) + ")");
        if (editor.isEmpty())
            continue;

        if (auto shot = ScreenShot::capture(shotFile))
        {
            checkOpeningWindow(*shot, editor, palette, themeName);
            shot->save(output.getChildFile("assist-" + themeName.toLowerCase() + "-opened.png"), editor);
        }
        if (theme == keysTheme)
            checkReturnAtStart(editor, palette, themeName, shotFile);
        checkPages(editor, palette, themeName, shotFile, output);
        juce::Rectangle<int> picked; // the editor after a size picked from the menu
        if (theme == 1)
        {
            // The song dialog starts in the Music folder: one song and one file it must not list.
            const auto music = home.getChildFile("Music");
            music.createDirectory();
            music.getChildFile("Demo song.wav").replaceWithText("not decoded until chosen");
            music.getChildFile("notes.txt").replaceWithText("not audio");
            checkStyleList(editor, themeName, shotFile, output);
            checkActions(running, editor, palette, themeName, home, shotFile, output);
            picked = checkPickedSizeStaysOnTheScreen(running, editor, themeName, shotFile, output);
        }
        std::optional<KeyFiles> keyFiles;
        if (theme == keysTheme)
            try
            {
                keyFiles = makeKeyFiles(home);
                checkEscapeClosesTheSongDialog(editor, palette, themeName, shotFile);
                if (!checkAClickPlacesTheCaret(editor, palette, themeName, shotFile))
                {
                    // The later steps need the song: loaded from its typed full path instead.
                    checkOrEndRun(closeDialogLeftOpen(editor, palette, shotFile),
                                  themeName + ": Escape closes the dialog the step left open");
                    clickAt(onScreen(editor, 743.0f, 48.0f));
                    std::optional<ScreenShot> shot;
                    check(waitForFileDialog(editor, palette, shotFile, shot),
                          themeName + ": Load opens the song dialog");
                    typePathAndOpen(keyFiles->song);
                    check(showsAt(editor, songFill, palette.accent, shotFile, shot, 40),
                          themeName + ": the typed song loads (Song lights)");
                }
                checkReturnAfterAClick(editor, palette, themeName, shotFile);
                checkEscapeClosesTheExportDialogs(editor, palette, themeName, shotFile);
                checkExportTypedName(editor, palette, themeName, *keyFiles, shotFile, output);
                checkExportEditedName(editor, palette, themeName, *keyFiles, shotFile, output);
                checkTabReachesThePathBox(editor, palette, themeName, *keyFiles, shotFile, output);
                checkComingBackKeepsTheText(running, editor, palette, themeName, shotFile);
                checkNamesPathsAndNewFolder(running, editor, palette, themeName, *keyFiles, shotFile, output);
                checkReferenceTypedPaths(editor, palette, themeName, *keyFiles, shotFile);
                if (windowManager.isRunning())
                    checkKeysAfterAltTab(running, editor, palette, themeName, *keyFiles, shotFile);
            }
            catch (const RunEnded&)
            {
                std::cout << "  " << themeName << ": the rest of this run is skipped; the app is ended" << std::endl;
                continue; // the app goes with `running`
            }

        auto last = picked.isEmpty() ? editor : picked;
        if (theme == 0)
        {
            // A drag of the corner: the window follows, the canvas keeps its ratio.
            dragCorner(editor, -240, -60);
            pause(300);
            last = running.waitForEditor(palette.background);
            const double ratio = last.getHeight() > 0 ? static_cast<double>(last.getWidth()) / last.getHeight() : 0.0;
            check(last.getWidth() < editor.getWidth() && last.getWidth() >= 768,
                  "a drag of the corner resizes the editor (now " + last.toString() + ")");
            check(std::abs(last.getHeight() - last.getWidth() * canvasHeight / static_cast<double>(canvasWidth)) <= 1.0,
                  "the resized editor keeps 1280:820 (ratio " + juce::String(ratio, 4) + ")");
            resizedWidth = last.getWidth();
            if (auto shot = ScreenShot::capture(shotFile))
                shot->save(output.getChildFile("resized-" + themeName.toLowerCase() + ".png"), last);
        }

        clickAt(running.closeButton(last));
        check(running.waitForExit(15000), themeName + ": the close button ends the app");
        if (!picked.isEmpty())
            checkThePickedSizeIsStored(home, themeName);
        if (keyFiles.has_value())
            check(savedReferencePath(home) == keyFiles->otherReference.getFullPathName(),
                  themeName + ": the app saved the reference typed last (" + savedReferencePath(home) + ")");

        if (theme == 0)
        {
            const auto settings = openSettings(home);
            const double stored = settings->getDoubleValue("scale", 0.0);
            check(std::abs(stored - resizedWidth / static_cast<double>(canvasWidth)) < 1e-4,
                  "the settings file holds the last scale " + juce::String(stored, 5) + " after the app closed");

            // The next start opens at that scale.
            RunningApp again(app, shotFile);
            const auto reopened = again.waitForEditor(palette.background);
            check(reopened.getWidth() == resizedWidth,
                  "the next start opens at the stored scale (" + reopened.toString() + ")");
            if (!reopened.isEmpty())
            {
                clickAt(again.closeButton(reopened));
                check(again.waitForExit(15000), "the close button ends the app again");
            }
        }
    }

    // On a desktop's window manager, where the app's own dialogs open in windows of their own.
    if (windowManager.isRunning())
        checkStateDialogs(app, scratch, shotFile, output);

    scratch.deleteRecursively();
    std::cout << (failures == 0 ? "All window checks passed." : juce::String(failures) + " window checks failed.")
              << "\nScreenshots: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
