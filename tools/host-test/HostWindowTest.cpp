// Two instances of the built Vesk.vst3, hosted through JUCE's VST3 hosting, with their editors
// open in real windows on a virtual X server (see CMakeLists.txt). The host hands every plug-in
// view the same run loop, as Ardour does, and once a view is attached the plug-in serves its
// timers, repaints and X events from that loop. With music running through both instances, the
// first is removed as a host removes a plug-in (its editor closed, then the instance deleted);
// then the second editor must
//   - go on painting: its meters and spectrum keep moving on the screen;
//   - hidden and shown again (a host that keeps its plug-in windows reopens one so), draw the
//     plug-in's window afresh: its background colour and its text, not a blank area;
//   - closed and opened again, draw the plug-in's window and go on painting.
// Then an editor opened with a scale stored on a larger screen, which the host's window is sized
// to (and once more a pixel wider, as a host's rounding does), must leave that scale stored,
// through a reopen, while a resize by the host to another size is stored as it shows; and a
// size picked from the settings menu must be stored as picked, though the host keeps its size.
// The plug-in draws into X windows of its own from inside the loaded module, so everything is
// read from pictures of the X screen, never from the host's components. They are kept in the
// output folder: both-open.png, after-removal.png, shown-again.png and reopened.png.
//
// With a window manager (openbox, say) started on the display first, one instance's editor is
// typed into instead, as a user does in a host's window, where the window manager focuses the
// host's top-level window on every click: after a click on a control, a click into the file-name
// box of the song dialog, a typed full path and Return must load the song; a click into the box
// of the save dialog of "Export 24-bit WAV" (picked with the mouse), Ctrl+A, a typed full path
// and Return must write the master under the typed name and nothing under the proposed one;
// with the window hidden and shown again, the reference card's dialog must take a typed path
// the same way, and with the editor closed and opened again, the song dialog once more. A click
// on the dialog's title or background must leave the keys in its file-name box. With a second
// instance's editor beside it, the first's save dialog must leave the second's window its clicks,
// and New Folder asked in that dialog must go with the first's window when it closes, leaving the
// second's window free. Pictures: typing-opened.png, typing-done.png, new-folder-asked.png and
// new-folder-closed.png. After Alt+Tab to another window and back, a name typed into the song
// dialog must take BackSpace and Return as keys without Alt. Before all that, the editor's window
// is clicked on a blank spot of the editor and closed with its title bar's close button, many
// times, without and with the song dialog open.
//
// A GTK host ends its process on any X error that reaches its error handler. This host fails the
// run on every X error raised on the plug-in's own connection (see XErrorWatch.h), in both runs.
//
// Usage: vesk_host_window_test [--window-manager <program>] <Vesk.vst3 or a file inside it>
//                              <output folder>

#include "tests/common/SyntheticSong.h"
#include "tools/host-test/HostApplication.h"
#include "tools/host-test/HostDisplay.h"
#include "tools/host-test/XErrorWatch.h"
#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/ScreenShot.h"
#include "tools/window-test/TestAudioFiles.h"
#include "tools/window-test/WindowManager.h"
#include "ui/kit/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

// One turn of the framework's loop: what is ready is handled; false when nothing was. Not in
// its headers: its own modules declare it where they need it (the plug-in client's message
// thread), as here.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
using Plugin = juce::AudioPluginInstance;

constexpr double musicRate = 48000.0;
constexpr int blockSize = 512;
// Side by side on the 2048 x 720 screen, each editor at the scale 0.75.
constexpr int editorWidth = 960;
constexpr int editorHeight = 615;
const juce::Point<int> firstPlace { 0, 0 };
const juce::Point<int> secondPlace { 1000, 0 };
// What the host's window shows where no editor draws.
const juce::Colour hostColour { 0xff203040 };
// A frozen editor may still change once, for a paint already under way when it froze.
constexpr int changesOfAServedEditor = 3;
// Limits that only keep a broken run from hanging; a served editor meets them in a fraction.
constexpr int drawLimitMs = 15000;
constexpr int changeLimitMs = 10000;

int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (!ok)
        ++failures;
}

juce::File findBundle(const juce::String& argument)
{
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
    while (file.exists() && !file.hasFileExtension(".vst3"))
        file = file.getParentDirectory();
    return file;
}

// A host's window around a plug-in's editor: a plain top-level window at a fixed place on the
// screen, of the editor's size: the size given, or (nullopt) the one the editor asks for. The
// editor goes first when it closes, as a host removes the plug-in's view before its own window.
class EditorWindow : public juce::Component
{
public:
    EditorWindow(juce::AudioProcessor& plugin, juce::Point<int> topLeft,
                 std::optional<juce::Point<int>> size = juce::Point<int>(editorWidth, editorHeight),
                 int windowStyle = 0)
    {
        setOpaque(true);
        setBounds(topLeft.x, topLeft.y, editorWidth, editorHeight);
        addToDesktop(windowStyle);
        setVisible(true);
        // Added once the window is on the screen: the hosted view is attached to it then.
        editor.reset(plugin.createEditorIfNeeded());
        if (editor != nullptr)
        {
            addAndMakeVisible(*editor);
            if (size.has_value())
                editor->setSize(size->x, size->y);
            else
                setSize(editor->getWidth(), editor->getHeight());
        }
    }

    ~EditorWindow() override { editor.reset(); }

    bool hasEditor() const noexcept { return editor != nullptr; }

    juce::Point<int> editorSize() const
    {
        return editor != nullptr ? juce::Point<int>(editor->getWidth(), editor->getHeight()) : juce::Point<int>();
    }

    // Resizes the plug-in's view, as a host does, through the plug-in's own size constraints.
    void resizeEditor(int width, int height)
    {
        if (editor != nullptr)
            editor->setSize(width, height);
    }

    void paint(juce::Graphics& g) override { g.fillAll(hostColour); }

    void childBoundsChanged(juce::Component* child) override { setSize(child->getWidth(), child->getHeight()); }

    // Called when the user asks to close the window with its title bar's close button, on the
    // next turn of the host's loop, as a host handles the request through its own queue.
    std::function<void()> onClose;

    void userTriedToCloseWindow() override
    {
        juce::MessageManager::callAsync([window = juce::Component::SafePointer<EditorWindow>(this)] {
            if (window != nullptr && window->onClose != nullptr)
                window->onClose();
        });
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The host's instances of the plug-in. Between turns of its message loop it plays a block of
// music through each of them, every 10 ms, about the pace of a real host, so their meters and
// spectra move.
class Host
{
public:
    Host(juce::VST3PluginFormat& pluginFormat, const juce::PluginDescription& pluginDescription)
        : format(pluginFormat), description(pluginDescription), music(makeProgrammeSong(8.0, musicRate)),
          block(2, blockSize)
    {
    }

    ~Host()
    {
        for (auto& plugin : plugins)
            plugin->releaseResources();
    }

    Plugin* add()
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription(description, musicRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::cout << "  no instance: " << error << std::endl;
            return nullptr;
        }
        plugin->setRateAndBufferSizeDetails(musicRate, blockSize);
        plugin->prepareToPlay(musicRate, blockSize);
        plugins.push_back(std::move(plugin));
        return plugins.back().get();
    }

    void remove(Plugin* plugin)
    {
        for (auto it = plugins.begin(); it != plugins.end(); ++it)
            if (it->get() == plugin)
            {
                plugin->releaseResources();
                plugins.erase(it);
                return;
            }
    }

    // Plays music and runs the message loop for `ms`.
    void run(int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
        while (juce::Time::getMillisecondCounter() < end)
        {
            playBlock();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
    }

    // Runs the host until `holds` answers true, asking every 100 ms, for at most `limitMs`;
    // says whether it did.
    bool runUntil(const std::function<bool()>& holds, int limitMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
        while (juce::Time::getMillisecondCounter() < end)
        {
            run(100);
            if (holds())
                return true;
        }
        return false;
    }

private:
    void playBlock()
    {
        for (auto& plugin : plugins)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto at = (position + static_cast<std::size_t>(i)) % music.left.size();
                block.setSample(0, i, music.left[at]);
                block.setSample(1, i, music.right[at]);
            }
            juce::MidiBuffer midi;
            plugin->processBlock(block, midi);
        }
        position = (position + blockSize) % music.left.size();
    }

    juce::VST3PluginFormat& format;
    const juce::PluginDescription& description;
    const SyntheticSong music;
    juce::AudioBuffer<float> block;
    std::size_t position = 0;
    std::vector<std::unique_ptr<Plugin>> plugins;
};

// True when `area` shows the plug-in's window: its background colour from edge to edge, and
// its cards and text on it. An editor whose plug-in window never painted shows the host's
// colour, or black.
bool showsPluginWindow(const ScreenShot& shot, juce::Rectangle<int> area, juce::Colour background)
{
    const auto painted = shot.boundsOf(background, area);
    const int ink = shot.countInk(area, background);
    return painted.getWidth() * 10 >= area.getWidth() * 9 && painted.getHeight() * 10 >= area.getHeight() * 9
           && ink > area.getWidth() * area.getHeight() / 20;
}

// Runs the host until a picture of the screen answers `shows` with true; says whether one did.
bool waitForScreen(Host& host, const juce::File& shotFile, const std::function<bool(const ScreenShot&)>& shows)
{
    return host.runUntil(
        [&] {
            const auto shot = ScreenShot::capture(shotFile);
            return shot.has_value() && shows(*shot);
        },
        drawLimitMs);
}

// Takes pictures of the screen one after another while the host runs, until `area` has changed
// between `wanted` pairs of them; says whether it did.
bool keepsChanging(Host& host, const juce::File& shotFile, juce::Rectangle<int> area, int wanted)
{
    auto previous = ScreenShot::capture(shotFile);
    int changes = 0;
    return host.runUntil(
        [&] {
            auto shot = ScreenShot::capture(shotFile);
            if (!shot.has_value() || !previous.has_value())
                return false;
            if (ScreenShot::countDifferences(*previous, *shot, area, 0) > 0)
                ++changes;
            previous = std::move(shot);
            return changes >= wanted;
        },
        changeLimitMs);
}

void keepPicture(const juce::File& shotFile, const juce::File& file, juce::Rectangle<int> area)
{
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(file, area);
}

std::optional<juce::PluginDescription> describe(juce::VST3PluginFormat& format, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    if (found.size() != 1)
        return std::nullopt;
    return *found[0];
}

// The second editor goes on with the first instance gone, shows again and opens again.
void checkRemoval(Host& host, Plugin* first, Plugin* second, const juce::File& output)
{
    const auto shotFile = output.getChildFile("screen.png");
    const auto background = zui::Palette::forTheme(0).background;
    auto firstWindow = std::make_unique<EditorWindow>(*first, firstPlace);
    auto secondWindow = std::make_unique<EditorWindow>(*second, secondPlace);
    check(firstWindow->hasEditor() && secondWindow->hasEditor(), "both instances make an editor");
    const auto firstArea = firstWindow->getScreenBounds();
    const auto secondArea = secondWindow->getScreenBounds();
    const auto bothAreas = firstArea.getUnion(secondArea);

    check(waitForScreen(host, shotFile,
                        [&](const ScreenShot& shot) {
                            return showsPluginWindow(shot, firstArea, background)
                                   && showsPluginWindow(shot, secondArea, background);
                        }),
          "both editors draw the plug-in's window (" + firstArea.toString() + ", " + secondArea.toString() + ")");
    keepPicture(shotFile, output.getChildFile("both-open.png"), bothAreas);
    check(keepsChanging(host, shotFile, secondArea, changesOfAServedEditor),
          "with music playing, the second editor's meters and spectrum move while both are open");

    // Removed as a host removes a plug-in: its editor closes, then the instance goes.
    firstWindow.reset();
    host.run(100);
    host.remove(first);
    check(keepsChanging(host, shotFile, secondArea, changesOfAServedEditor),
          "with the first instance removed, the second editor's meters and spectrum go on moving");
    keepPicture(shotFile, output.getChildFile("after-removal.png"), bothAreas);

    // Hidden and shown again, as a host that keeps its plug-in windows closes and reopens one:
    // the view stays attached, and the plug-in must paint the window's whole area afresh.
    secondWindow->setVisible(false);
    check(waitForScreen(host, shotFile,
                        [&](const ScreenShot& shot) { return !showsPluginWindow(shot, secondArea, background); }),
          "the second editor's window, hidden, leaves the screen");
    secondWindow->setVisible(true);
    check(waitForScreen(host, shotFile,
                        [&](const ScreenShot& shot) { return showsPluginWindow(shot, secondArea, background); }),
          "shown again, it draws the plug-in's window");
    keepPicture(shotFile, output.getChildFile("shown-again.png"), bothAreas);

    // Closed and opened again: a new view.
    secondWindow.reset();
    host.run(100);
    secondWindow = std::make_unique<EditorWindow>(*second, secondPlace);
    check(secondWindow->hasEditor(), "the second instance makes an editor again");
    check(waitForScreen(host, shotFile,
                        [&](const ScreenShot& shot) { return showsPluginWindow(shot, secondArea, background); }),
          "the second editor, opened again, draws the plug-in's window");
    check(keepsChanging(host, shotFile, secondArea, changesOfAServedEditor),
          "the editor opened again goes on painting its meters and spectrum");
    keepPicture(shotFile, output.getChildFile("reopened.png"), bothAreas);
    secondWindow.reset();
    shotFile.deleteFile();
}

//==============================================================================
// The stored scale through a host's opening of the window.

double storedScaleIn(const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile(home.getChildFile(".config/Vesk/Vesk.settings"), options).getDoubleValue("scale");
}

// Stores `scale` in the settings file, as a window closed at that scale would; says whether it
// was written.
bool storeScaleIn(const juce::File& home, double scale)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings(home.getChildFile(".config/Vesk/Vesk.settings"), options);
    settings.setValue("scale", scale);
    return settings.save();
}

// An editor opened with a scale stored on a larger screen (1.5, which this 720-pixel screen
// cannot hold: fitted to (720 - 90) / 820, 983 x 630), in a window the host sizes to the editor's
// own size and then once more a pixel wider, as a host's rounding does: the stored scale stays as
// it was, through a reopen. A resize by the host to another size is stored as it shows.
void checkOpeningKeepsTheStoredScale(Host& host, const juce::File& home)
{
    check(storeScaleIn(home, 1.5), "a scale of 1.5 is stored");
    auto* plugin = host.add(); // reads the settings file as it is made
    check(plugin != nullptr, "an instance that reads the stored scale");
    if (plugin == nullptr)
        return;
    for (const auto* when : { "opened", "opened again" })
    {
        auto window = std::make_unique<EditorWindow>(*plugin, firstPlace, std::nullopt);
        host.run(300);
        const auto asked = window->editorSize();
        check(asked == juce::Point<int>(983, 630),
              juce::String(when) + ": the editor asks for 983 x 630 (it asks for " + asked.toString() + ")");
        window->resizeEditor(asked.x + 1, asked.y);
        host.run(300);
        window.reset();
        host.run(200);
        check(storedScaleIn(home) == 1.5, juce::String(when)
                                              + " and sized by the host, the editor leaves the stored 1.5 ("
                                              + juce::String(storedScaleIn(home), 4) + ")");
    }
    auto window = std::make_unique<EditorWindow>(*plugin, firstPlace, std::nullopt);
    host.run(300);
    window->resizeEditor(900, 700);
    host.run(300);
    const auto shown = window->editorSize();
    window.reset();
    host.run(200);
    const double expected = std::min(shown.x / 1280.0, shown.y / 820.0);
    check(std::abs(storedScaleIn(home) - expected) < 1e-4,
          "resized by the host to " + shown.toString() + ", the editor stores the scale it shows, "
              + juce::String(expected, 4) + " (" + juce::String(storedScaleIn(home), 4) + ")");
    host.remove(plugin);
}

// A size picked from the settings menu that the host answers with its window's own size, as a
// host does that will not shrink its window: the size picked is the one stored, not the one the
// host shows. Stored 0.75, the editor opens at 960 x 615; 100% picked on this 720-pixel screen
// asks for the largest that fits, 983 x 630, and the host sizes the view back to 960 x 615.
void checkAPickedSizeTheHostRefusesIsStored(Host& host, const juce::File& home)
{
    check(storeScaleIn(home, 0.75), "a scale of 0.75 is stored");
    auto* plugin = host.add();
    check(plugin != nullptr, "an instance for a picked size");
    if (plugin == nullptr)
        return;
    auto window = std::make_unique<EditorWindow>(*plugin, firstPlace, std::nullopt);
    host.run(500);
    const auto opened = window->editorSize();
    const float scale = static_cast<float>(opened.x) / 1280.0f;
    const juce::Point<int> cog(static_cast<int>(1236.0f * scale), static_cast<int>(48.0f * scale));
    xdotool({ "mousemove", "--sync", juce::String(cog.x), juce::String(cog.y) });
    xdotool({ "click", "1" });
    check(host.runUntil([] { return !findMenus().empty(); }, 5000), "the settings cog opens its menu");
    host.run(300);
    // "Window size", its first size (75%) highlighted as it opens, and two below it, 100%.
    for (const char* key : { "Down", "Down", "Right", "Down", "Down", "Return" })
    {
        xdotool({ "key", key });
        host.run(150);
    }
    const bool asked = host.runUntil([&] { return window->editorSize() != opened; }, 5000);
    check(asked, "100% picked: the editor asks for another size (" + window->editorSize().toString() + ")");
    window->resizeEditor(opened.x, opened.y);
    host.run(300);
    window.reset();
    host.run(200);
    check(storedScaleIn(home) == 1.0, "the host keeping its window's size, 100% picked is the scale stored ("
                                          + juce::String(storedScaleIn(home), 4) + ")");
    host.remove(plugin);
}

//==============================================================================
// Typing in a host's window under a window manager.

// Points on the editor's 1280 x 820 canvas: controls, and spots whose colour tells a state.
namespace canvas
{
const juce::Point<float> liveButton { 259.0f, 48.0f };
const juce::Point<float> emptySpot { 10.0f, 600.0f }; // the window's margin beside the pages
const juce::Point<float> songFill { 298.0f, 35.0f }; // Song's fill: the accent once a song is loaded
const juce::Point<float> loadButton { 743.0f, 48.0f };
const juce::Point<float> exportButton { 816.0f, 48.0f };
const juce::Point<float> referenceCard { 900.0f, 48.0f };
const juce::Point<float> hearFill { 1040.0f, 36.0f };     // Hear, shown only with a reference loaded
const juce::Point<float> dialogCard { 348.0f, 300.0f };   // a file dialog's panel, over the spectrum
const juce::Point<float> transportCard { 224.5f, 48.0f }; // veiled while a message box shows
// In a dialog's file-name box, at this editor's size: in it, at its left end (before its first
// letter) and in its empty right part (after its last).
const juce::Point<float> fileNameBox { 430.0f, 597.0f };
const juce::Point<float> fileNameBoxStart { 385.0f, 597.0f };
const juce::Point<float> fileNameBoxEnd { 880.0f, 597.0f };
const juce::Rectangle<int> songInfo { 496, 27, 202, 22 }; // the loaded song's name
// A dialog's title line (beside the title), its background beside the buttons (an open dialog
// has no New Folder there), a save dialog's New Folder button, and the margin of a card over
// the dialog (a question or a notice).
const juce::Point<float> dialogTitleLine { 420.0f, 175.0f };
const juce::Point<float> dialogBackground { 420.0f, 635.0f };
const juce::Point<float> newFolderButton { 404.0f, 635.0f };
const juce::Point<float> cardMargin { 440.0f, 410.0f };
constexpr float width = 1280.0f;
} // namespace canvas

// Limits of the waits for what a typed step brings about; a step that works takes a fraction.
constexpr int dialogLimitMs = 8000;
constexpr int loadLimitMs = 15000;
constexpr int exportLimitMs = 30000;

// The editor as it shows on the screen, and the user's hand on its mouse and keyboard. Each
// action lets the host's loop run after it, so the plug-in handles a click (and moves the
// keyboard focus) before the next keys arrive, as it does for a person.
class Desk
{
public:
    Desk(Host& runningHost, const juce::File& screenFile, const zui::Palette& themePalette)
        : host(runningHost), shotFile(screenFile), palette(themePalette)
    {
    }

    // Waits until the editor shows on the screen (or in `area` of it), its background from edge
    // to edge; says whether it did.
    bool findEditor(std::optional<juce::Rectangle<int>> area = std::nullopt)
    {
        const auto screen = area.value_or(juce::Desktop::getInstance().getDisplays().getTotalBounds(true));
        return waitForScreen(host, shotFile, [&](const ScreenShot& shot) {
            editor = shot.boundsOf(palette.background, screen);
            return std::abs(editor.getWidth() - editorWidth) <= 2 && std::abs(editor.getHeight() - editorHeight) <= 2;
        });
    }

    juce::Point<int> at(juce::Point<float> canvasPoint) const
    {
        const float scale = static_cast<float>(editor.getWidth()) / canvas::width;
        return { editor.getX() + static_cast<int>(std::floor(canvasPoint.x * scale)),
                 editor.getY() + static_cast<int>(std::floor(canvasPoint.y * scale)) };
    }

    juce::Rectangle<int> area(juce::Rectangle<int> canvasArea) const
    {
        const auto topLeft = at(canvasArea.getTopLeft().toFloat());
        const auto bottomRight = at(canvasArea.getBottomRight().toFloat());
        return juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }

    // A click; `park` then moves the pointer off the editor, so no button stays lit under it
    // (a hand that has just picked a menu item leaves the pointer where it is).
    void click(juce::Point<int> point, bool park = true)
    {
        xdotool({ "mousemove", "--sync", juce::String(point.x), juce::String(point.y) });
        host.run(60);
        xdotool({ "click", "1" });
        host.run(300);
        if (park)
            xdotool({ "mousemove", "--sync", "2040", "710" }); // the screen's far corner
    }

    void clickOn(juce::Point<float> canvasPoint) { click(at(canvasPoint)); }

    void type(const juce::String& text)
    {
        xdotool({ "type", "--delay", "20", text });
        host.run(200);
    }

    void press(const juce::String& key)
    {
        xdotool({ "key", key });
        host.run(300);
    }

    // Runs the host until a picture of the screen shows `colour` at a canvas point (or, with
    // `shows` false, any other colour there); says whether it did.
    bool waitForColour(juce::Point<float> canvasPoint, juce::Colour colour, bool shows, int limitMs)
    {
        return host.runUntil(
            [&] {
                const auto shot = picture();
                return shot.has_value() && showsColour(*shot, canvasPoint, colour) == shows;
            },
            limitMs);
    }

    bool waitForDialog() { return waitForColour(canvas::dialogCard, palette.panel, true, dialogLimitMs); }

    // After a typed step failed with its dialog still open: Escape closes it wherever the
    // keyboard is, so the next step starts from the editor alone. Says whether the dialog is gone.
    bool closeDialogLeftOpen()
    {
        const auto shot = picture();
        if (!shot.has_value() || !showsColour(*shot, canvas::dialogCard, palette.panel))
            return true;
        press("Escape");
        return waitForColour(canvas::dialogCard, palette.panel, false, dialogLimitMs);
    }

    // Clicks into the open dialog's file-name box, then types `path` and Return, which opens or
    // saves it, as in a desktop dialog. With `replace`, Ctrl+A first selects the box's text.
    void typeIntoFileNameBox(const juce::File& path, bool replace)
    {
        click(at(canvas::fileNameBox));
        if (replace)
            press("ctrl+a");
        type(path.getFullPathName());
        press("Return");
    }

    // Edits in the open dialog's file-name box as in a desktop text box: a click into it, the
    // end of the name typed, a click at the box's left end, and its start typed there.
    void typeNameInTwoParts(const juce::String& start, const juce::String& end)
    {
        click(at(canvas::fileNameBox));
        type(end);
        click(at(canvas::fileNameBoxStart));
        type(start);
    }

    // Edits the proposed name in the open dialog's file-name box: a click after it, a
    // BackSpace for each of `erased` letters, `added` typed, and Return.
    void editNameAtItsEnd(int erased, const juce::String& added)
    {
        click(at(canvas::fileNameBoxEnd));
        for (int i = 0; i < erased; ++i)
            press("BackSpace");
        type(added);
        press("Return");
    }

    // Opens the menu of the control at a canvas point and clicks its `item`th of `items` equally
    // tall items with the mouse; says whether the menu opened.
    bool pickFromMenu(juce::Point<float> opener, int item, int items)
    {
        clickOn(opener);
        std::vector<ScreenWindow> menus;
        host.runUntil(
            [&menus] {
                menus = findMenus();
                return !menus.empty();
            },
            dialogLimitMs);
        if (menus.size() != 1)
            return false;
        const auto menu = menus.front().bounds;
        host.run(300); // a menu ignores a click in its first moments
        click({ menu.getCentreX(), menu.getY() + menu.getHeight() * (2 * item + 1) / (2 * items) }, false);
        return true;
    }

    std::optional<ScreenShot> picture() const { return ScreenShot::capture(shotFile); }

    // A condition that holds once the loaded song's name shows changed from what shows now.
    std::function<bool()> songNameChangesFromNow() const
    {
        return [this, before = picture()] {
            const auto shot = picture();
            return before.has_value() && shot.has_value()
                   && ScreenShot::countDifferences(*before, *shot, area(canvas::songInfo)) > 20;
        };
    }

    bool showsColour(const ScreenShot& shot, juce::Point<float> canvasPoint, juce::Colour colour) const
    {
        return ScreenShot::distance(shot.at(at(canvasPoint)), colour) <= 3;
    }

    Host& host;

private:
    juce::File shotFile;
    zui::Palette palette;
    juce::Rectangle<int> editor;
};

// The song dialog behind Load, after a click on a control: `typeName` types into its file-name
// box as `how` says, which must load the song. Says whether the editor was left with no dialog
// open.
bool checkTypedSong(Desk& desk, const juce::String& when, const juce::String& how,
                    const std::function<void()>& typeName, const std::function<bool()>& loaded)
{
    desk.clickOn(canvas::liveButton);
    desk.clickOn(canvas::loadButton);
    const bool opened = desk.waitForDialog();
    check(opened, when + "Load opens the song dialog");
    if (!opened)
        return true;
    typeName();
    check(desk.host.runUntil(loaded, loadLimitMs), when + how);
    return desk.closeDialogLeftOpen();
}

// The export's message box over the editor, which Return closes.
void checkExportBoxClosesWithReturn(Desk& desk, const zui::Palette& p)
{
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    if (desk.waitForColour(canvas::transportCard, veiled, true, loadLimitMs))
        desk.press("Return");
    check(desk.waitForColour(canvas::transportCard, p.panel, true, dialogLimitMs),
          "Return closes the export's message box");
}

// "Export 24-bit WAV" picked with the mouse: a click into the save dialog's file-name box,
// Ctrl+A and a typed full path write the master there, and nothing under the proposed name;
// then, picked again, a click after the proposed name, BackSpaces over ".wav" and "_v2.wav"
// typed write it under the edited name.
bool checkTypedExport(Desk& desk, const juce::File& song, const juce::File& typed, const zui::Palette& p)
{
    const auto proposed = song.getSiblingFile(song.getFileNameWithoutExtension() + " (Vesk master).wav");
    check(desk.pickFromMenu(canvas::exportButton, 0, 2), "Export opens its menu");
    bool opened = desk.waitForDialog();
    check(opened, "\"Export 24-bit WAV\" picked with the mouse opens the save dialog");
    if (!opened)
        return true;
    desk.typeIntoFileNameBox(typed, true);
    check(desk.host.runUntil([&] { return isTwentyFourBitMaster(typed); }, exportLimitMs),
          "a click into its file-name box, Ctrl+A and a typed full path write the master under the typed name");
    check(!proposed.exists(), "and nothing under the proposed name");
    if (!desk.closeDialogLeftOpen())
        return false;
    checkExportBoxClosesWithReturn(desk, p);

    const auto edited = song.getSiblingFile(proposed.getFileNameWithoutExtension() + "_v2.wav");
    check(desk.pickFromMenu(canvas::exportButton, 0, 2), "Export opens its menu again");
    opened = desk.waitForDialog();
    check(opened, "\"Export 24-bit WAV\" opens the save dialog again");
    if (!opened)
        return true;
    desk.editNameAtItsEnd(4, "_v2.wav");
    check(desk.host.runUntil([&] { return isTwentyFourBitMaster(edited); }, exportLimitMs),
          "a click after the proposed name, four BackSpaces and \"_v2.wav\" write the master as "
              + edited.getFileName());
    check(!proposed.exists() && !song.getSiblingFile("_v2.wav").exists(), "and under no other name");
    if (!desk.closeDialogLeftOpen())
        return false;
    checkExportBoxClosesWithReturn(desk, p);
    return true;
}

// The reference card's dialog, after a click on a control: a click into its file-name box and
// a typed full path load the reference.
bool checkTypedReference(Desk& desk, const juce::File& reference, const zui::Palette& p)
{
    desk.clickOn(canvas::liveButton);
    desk.clickOn(canvas::referenceCard);
    const bool opened = desk.waitForDialog();
    check(opened, "shown again: the empty reference card opens its dialog");
    if (!opened)
        return true;
    desk.typeIntoFileNameBox(reference, false);
    check(desk.waitForColour(canvas::hearFill, p.control, true, loadLimitMs),
          "shown again: a click into its file-name box and a typed full path load the reference (the card shows Hear)");
    return desk.closeDialogLeftOpen();
}

// A click on the song dialog's title line, or on its background, leaves the keys in the
// file-name box: a song's name typed then and Return load it. In a host's window the window
// manager focuses the host's window on every click, and the dialog, brought to the front by
// the click, handed the keys to the editor's content behind it.
void checkClicksOnTheDialogKeepTheKeys(Desk& desk, const juce::File& first, const juce::File& second)
{
    for (const auto& [where, spot, song] : { std::tuple { "title", canvas::dialogTitleLine, first },
                                             std::tuple { "background", canvas::dialogBackground, second } })
    {
        const auto songNameChanged = desk.songNameChangesFromNow();
        checkTypedSong(
            desk, "",
            juce::String("a click on the dialog's ") + where + ", a typed name and Return load " + song.getFileName(),
            [&] {
                desk.clickOn(spot);
                desk.type(song.getFileName());
                desk.press("Return");
            },
            songNameChanged);
    }
}

// Two instances' editors: one instance's save dialog leaves the other's window its clicks and keys
// (its Load opens its dialog, which Escape closes). New Folder asked in the first's save dialog,
// then that instance's window closed: the question goes with it (nothing of it is left on the
// screen), and the other instance's window takes clicks: its Load opens its dialog.
void checkNewFolderGoesWithItsWindow(Host& host, std::unique_ptr<EditorWindow>& window, const zui::Palette& p,
                                     const juce::File& output)
{
    const auto shotFile = output.getChildFile("screen.png");
    Desk desk(host, shotFile, p);
    if (!desk.findEditor(juce::Rectangle<int>(0, 0, editorWidth + 20, editorHeight + 20)))
        return;
    auto* otherPlugin = host.add();
    check(otherPlugin != nullptr, "another instance of the plug-in");
    if (otherPlugin == nullptr)
        return;
    auto otherWindow = std::make_unique<EditorWindow>(*otherPlugin, secondPlace);
    Desk other(host, shotFile, p);
    const auto otherArea = juce::Rectangle<int>(secondPlace.x, secondPlace.y, editorWidth + 20, editorHeight + 20);
    check(other.findEditor(otherArea), "the other instance's editor draws its window");

    check(desk.pickFromMenu(canvas::exportButton, 0, 2), "Export opens its menu");
    check(desk.waitForDialog(), "\"Export 24-bit WAV\" opens the save dialog");
    // One instance's open dialog holds its own window only.
    other.clickOn(canvas::loadButton);
    check(other.waitForDialog(), "with the save dialog open in one instance, the other's Load opens its song dialog");
    check(other.closeDialogLeftOpen(), "which Escape closes");
    desk.clickOn(canvas::newFolderButton);
    const auto veiled = p.panel.overlaidWith(p.background.withAlpha(0.6f));
    const bool asked = desk.waitForColour(canvas::dialogCard, veiled, true, dialogLimitMs)
                       && desk.waitForColour(canvas::cardMargin, p.panel, true, dialogLimitMs);
    if (const auto shot = desk.picture())
        shot->save(output.getChildFile("new-folder-asked.png"), { 0, 0, 2048, 720 });
    check(asked, "New Folder asks on a card over the save dialog");

    window.reset();
    host.run(500);
    const auto closed = desk.picture();
    check(findShownWindows("New Folder").empty() && closed.has_value()
              && !desk.showsColour(*closed, canvas::cardMargin, p.panel),
          "the editor's window closed with New Folder asking: nothing of the question is left on the screen");
    other.clickOn(canvas::loadButton);
    const bool opened = other.waitForDialog();
    if (const auto shot = other.picture())
        shot->save(output.getChildFile("new-folder-closed.png"), { 0, 0, 2048, 720 });
    check(opened, "and nothing of it blocks the other instance's window: its Load opens the song dialog");
    check(other.closeDialogLeftOpen(), "Escape closes that dialog");
    otherWindow.reset();
    host.run(200);
    host.remove(otherPlugin);
}

// One instance's editor in a host's window under a window manager, typed into as above.
void checkTypingAfterClicks(Host& host, Plugin& plugin, const juce::File& home, const juce::File& output)
{
    const auto shotFile = output.getChildFile("screen.png");
    const auto palette = zui::Palette::forTheme(0);
    const auto music = home.getChildFile("Music");
    music.createDirectory();
    const auto song = music.getChildFile("Mix.wav"), otherSong = music.getChildFile("Other mix.wav"),
               reference = music.getChildFile("Ref.wav"), master = music.getChildFile("Typed master.wav");
    check(writeSong(song, 220.0) && writeSong(otherSong, 275.0) && writeSong(reference, 330.0),
          "the songs and the reference are written");

    Desk desk(host, shotFile, palette);
    auto window = std::make_unique<EditorWindow>(plugin, firstPlace);
    check(window->hasEditor(), "the instance makes an editor");
    bool found = desk.findEditor();
    check(found, "the editor draws the plug-in's window");
    if (!found)
        return;
    if (const auto shot = desk.picture())
        shot->save(output.getChildFile("typing-opened.png"), { 0, 0, 2048, 720 });

    const auto songLights = [&] {
        const auto shot = desk.picture();
        return shot.has_value() && desk.showsColour(*shot, canvas::songFill, palette.accent);
    };
    const auto name = song.getFileName();
    if (!checkTypedSong(
            desk, "",
            "a click into its file-name box, \"" + name.substring(2)
                + "\" typed, a click at the box's left "
                  "end and \""
                + name.substring(0, 2) + "\" typed there load " + name,
            [&] {
                desk.typeNameInTwoParts(name.substring(0, 2), name.substring(2));
                if (const auto shot = desk.picture())
                    shot->save(output.getChildFile("song-dialog-typed.png"), { 0, 0, 2048, 720 });
                desk.press("Return");
            },
            songLights))
        return;
    if (!songLights())
        std::cout << "  (no export is tried without a song)" << std::endl;
    else if (!checkTypedExport(desk, song, master, palette))
        return;

    // Hidden and shown again, as a host that keeps its plug-in windows reopens one.
    window->setVisible(false);
    host.run(300);
    window->setVisible(true);
    found = desk.findEditor();
    check(found, "shown again, the editor draws the plug-in's window");
    if (!found || !checkTypedReference(desk, reference, palette))
        return;

    // Closed and opened again: a new editor of the same instance.
    window.reset();
    host.run(300);
    window = std::make_unique<EditorWindow>(plugin, firstPlace);
    found = desk.findEditor();
    check(found, "opened again, the editor draws the plug-in's window");
    if (!found)
        return;
    const auto songNameChanged = desk.songNameChangesFromNow();
    checkTypedSong(
        desk, "opened again: ", "a click into its file-name box and a typed full path load " + otherSong.getFileName(),
        [&] { desk.typeIntoFileNameBox(otherSong, false); }, songNameChanged);
    if (const auto shot = desk.picture())
        shot->save(output.getChildFile("typing-done.png"), { 0, 0, 2048, 720 });
    checkClicksOnTheDialogKeepTheKeys(desk, song, otherSong);
    checkNewFolderGoesWithItsWindow(host, window, palette, output);
    shotFile.deleteFile();
}

// Alt+Tab to another window and back under the window manager, with the song dialog open in the
// editor: Alt goes down in the host's window and up in the other one, and the keys that follow
// must come without Alt. "Mix.wavX" typed into the file-name box, the round trip, BackSpace and
// Return load Mix.wav.
void checkKeysAfterAltTab(Host& host, Plugin& plugin, const juce::File& output)
{
    const auto shotFile = output.getChildFile("screen.png");
    const auto palette = zui::Palette::forTheme(0);
    Desk desk(host, shotFile, palette);
    // A window that Alt+Tab goes to: one the window manager lists, as a host's plug-in window is.
    auto window = std::make_unique<EditorWindow>(
        plugin, juce::Point<int>(40, 40), juce::Point<int>(editorWidth, editorHeight),
        juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    if (!desk.findEditor())
    {
        check(false, "for Alt+Tab: the editor draws the plug-in's window");
        return;
    }
    juce::ChildProcess other;
    const juce::ScopeGuard endOther { [&] {
        if (other.isRunning())
            other.kill();
    } };
    std::optional<ScreenWindow> otherWindow;
    if (other.start(juce::StringArray { "xmessage", "-geometry", "+1200+300", "another window" }, 0))
        host.runUntil(
            [&] {
                const auto found = findShownWindows("^xmessage$");
                if (!found.empty())
                    otherWindow = found.front();
                return otherWindow.has_value();
            },
            dialogLimitMs);
    check(otherWindow.has_value(), "another window opens for Alt+Tab");
    if (!otherWindow.has_value())
        return;

    const auto focused = [] { return runCommand({ "xdotool", "getwindowfocus" }).trim(); };
    const auto hostWindow = juce::String(reinterpret_cast<juce::pointer_sized_uint>(window->getPeer()->getNativeHandle()));
    const auto songNameChanged = desk.songNameChangesFromNow();
    bool away = false, back = false;
    checkTypedSong(
        desk, "Alt+Tab: ", "\"Mix.wavX\" typed, Alt+Tab away and back, BackSpace and Return load Mix.wav",
        [&] {
            desk.click(desk.at(canvas::fileNameBox));
            desk.type("Mix.wavX");
            desk.press("alt+Tab");
            away = host.runUntil([&] { return focused() == otherWindow->id; }, dialogLimitMs);

            desk.press("alt+Tab");
            back = host.runUntil([&] { return focused() == hostWindow; }, dialogLimitMs);

            desk.press("BackSpace");
            desk.press("Return");
        },
        songNameChanged);
    check(away && back, "Alt+Tab gives the keys to the other window, and Alt+Tab again back to the host's window");
}

//==============================================================================
// Closing the editor's window, as a user does, must raise no X error in the plug-in.

// A top-level window as the window manager shows it: whether it is viewable, its own bounds on
// the screen, and the close button of the title bar the manager framed it with (at the right end
// of the frame's top edge, as wide as that edge is tall; nothing when the title bar is not on the
// screen).
struct FramedWindow
{
    bool viewable = false;
    juce::Rectangle<int> bounds;
    std::optional<juce::Point<int>> closeButton;
};

FramedWindow framedWindow(const juce::String& windowId)
{
    // xwininfo's corner is the window's own on the screen, inside the frame the manager added.
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines(runCommand({ "xwininfo", "-id", windowId })))
        values.set(line.upToFirstOccurrenceOf(":", false, false).trim(),
                   line.fromFirstOccurrenceOf(":", false, false).trim());
    FramedWindow window;
    window.viewable = values["Map State"] == "IsViewable";
    window.bounds = { values["Absolute upper-left X"].getIntValue(), values["Absolute upper-left Y"].getIntValue(),
                      values["Width"].getIntValue(), values["Height"].getIntValue() };
    const auto extents = juce::StringArray::fromTokens(
        runCommand({ "xprop", "-id", windowId, "_NET_FRAME_EXTENTS" }).fromFirstOccurrenceOf("=", false, false), ",",
        {});
    if (extents.size() == 4)
    {
        const int top = extents[2].trim().getIntValue();
        const juce::Point<int> button { window.bounds.getRight() + extents[1].trim().getIntValue() - top / 2 - 2,
                                        window.bounds.getY() - top / 2 };
        if (top >= 8 && button.y >= 0)
            window.closeButton = button;
    }
    return window;
}

// Runs the host's loop without the pauses JUCE's loop takes when it has nothing to do (a
// millisecond at a time), so the plug-in hears of its X events as they arrive, as in a GTK host,
// whose loop waits in poll() and wakes at once: for `ms`, or until `holds` answers true. Says
// whether it did.
bool runAwake(int ms, const std::function<bool()>& holds = [] { return false; })
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::dispatchNextMessageOnSystemQueue(true);
        if (holds())
            return true;
    }
    return false;
}

// Under a window manager, an editor's window is clicked on a blank spot of the editor, then
// closed with its title bar's close button, round after round; the host hides it then, as Ardour
// hides a plug-in's window, and shows it again for the next round. Once more with the song dialog
// open over the editor. As the window leaves the screen the keyboard focus falls to the window
// manager's frame around it, which the manager destroys a moment later, while the plug-in, told
// of the focus leaving, asks X which window holds the focus, then for that window's parent: a
// host that ends on any X error (a GTK host) must survive every round. The host hides the window
// on the next turn of its loop after the request, as a GTK host does: the request sent at once,
// the loop awake for the plug-in's events. So the plug-in asks while the manager is at work, and
// the framework without its mend lost the race in one round of five to ten (in 1 to 23 rounds).
void checkClosingAfterClicks(Host& host, Plugin& plugin, const juce::File& output)
{
    constexpr int rounds = 20;
    const auto shotFile = output.getChildFile("screen.png");
    const auto palette = zui::Palette::forTheme(0);
    const juce::Point<int> place { 40, 40 }; // the title bar on the screen, above the editor
    Desk desk(host, shotFile, palette);
    for (const bool withDialog : { false, true })
    {
        const juce::String what = juce::String(withDialog ? "with the song dialog open, " : "")
                                  + "a click on the editor, then its window closed with its title bar's close button";
        auto window = std::make_unique<EditorWindow>(
            plugin, place, juce::Point<int>(editorWidth, editorHeight),
            juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        bool closeAsked = false;
        window->onClose = [&closeAsked] { closeAsked = true; };
        const auto id = juce::String(reinterpret_cast<juce::pointer_sized_uint>(window->getPeer()->getNativeHandle()));
        const int errorsBefore = XErrorWatch::pluginErrors();
        juce::Rectangle<int> editorPlace; // where the window was when the editor was last found
        int round = 1;
        for (; round <= rounds; ++round)
        {
            const auto inRound = what + ": round " + juce::String(round) + " ";
            window->setVisible(true);
            FramedWindow shown;
            const auto framed = [&] {
                shown = framedWindow(id);
                return shown.viewable && shown.closeButton.has_value();
            };
            // Shown again, the window at times comes back with its title bar above the screen:
            // moved back to its place then.
            if (!host.runUntil(framed, dialogLimitMs) && shown.viewable)
            {
                window->setTopLeftPosition(place);
                host.runUntil(framed, dialogLimitMs);
            }
            if (!shown.closeButton.has_value())
            {
                check(false, inRound + "shows the window with its title bar");
                return;
            }
            if (shown.bounds != editorPlace)
            {
                if (!desk.findEditor())
                {
                    check(false, inRound + "shows the editor");
                    return;
                }
                editorPlace = shown.bounds;
            }
            if (withDialog && round == 1)
            {
                desk.clickOn(canvas::loadButton);
                if (!desk.waitForDialog())
                {
                    check(false, what + ": Load opens the song dialog");
                    return;
                }
            }
            const auto spot = desk.at(canvas::emptySpot);
            xdotool({ "mousemove", "--sync", juce::String(spot.x), juce::String(spot.y) });
            xdotool({ "click", "1" });
            host.run(150);
            closeAsked = false;
            xdotool({ "mousemove", "--sync", juce::String(shown.closeButton->x), juce::String(shown.closeButton->y) });
            xdotool({ "click", "1" });
            if (!runAwake(dialogLimitMs, [&closeAsked] { return closeAsked; }))
            {
                check(false, inRound + "asks the host to close the window");
                return;
            }
            window->setVisible(false);
            HostDisplay::sync();
            runAwake(100);
            if (XErrorWatch::pluginErrors() > errorsBefore)
                break;
        }
        const bool none = XErrorWatch::pluginErrors() == errorsBefore;
        check(none, what + ", " + juce::String(rounds) + " times: no X error of the plug-in reaches the host"
                        + (none ? juce::String()
                                : " (in round " + juce::String(round) + ": " + XErrorWatch::lastPluginError() + ")"));
    }
}

int runChecks(juce::StringArray arguments)
{
    juce::String windowManagerProgram;
    if (arguments.size() >= 2 && arguments[0] == "--window-manager")
    {
        windowManagerProgram = arguments[1];
        arguments.removeRange(0, 2);
    }
    if (arguments.size() < 2)
    {
        std::cerr << "usage: vesk_host_window_test [--window-manager <program>] <Vesk.vst3 or a file inside it> "
                     "<output folder>\n";
        return 2;
    }
    WindowManager windowManager;
    if (windowManagerProgram.isNotEmpty() && !windowManager.start(windowManagerProgram))
    {
        std::cerr << "The window manager " << windowManagerProgram << " did not start.\n";
        return 1;
    }
    // A home of its own: the editors open in the first theme at the scale given here, whatever
    // an earlier run or a user left in the settings file.
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vesk-host-window-home-", "");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]);
    output.createDirectory();
    // The typing steps drive the framework's own dialog, drawn in the editor's window; the
    // plug-in looks for the desktop's dialog programs on the search path the first time it
    // opens a dialog.
    if (!hideDesktopFileDialogs(home.getChildFile("programs")))
    {
        std::cerr << "The desktop's file dialogs could not be hidden from the plug-in.\n";
        return 1;
    }
    XErrorWatch::start();
    const auto bundle = findBundle(arguments[0]);
    std::cout << "Loading " << bundle.getFullPathName() << std::endl;
    {
        juce::VST3PluginFormat format;
        const auto description = describe(format, bundle);
        check(description.has_value(), "the bundle holds one plug-in");
        if (description.has_value())
        {
            Host host(format, *description);
            if (windowManager.isRunning())
            {
                auto* plugin = host.add();
                check(plugin != nullptr, "an instance of the plug-in");
                if (plugin != nullptr)
                {
                    checkClosingAfterClicks(host, *plugin, output);
                    checkTypingAfterClicks(host, *plugin, home, output);
                    checkKeysAfterAltTab(host, *plugin, output);
                }
            }
            else
            {
                auto* first = host.add();
                auto* second = host.add();
                check(first != nullptr && second != nullptr, "two instances of the plug-in");
                if (first != nullptr && second != nullptr)
                    checkRemoval(host, first, second, output);
                checkOpeningKeepsTheStoredScale(host, home);
                checkAPickedSizeTheHostRefusesIsStored(host, home);
            }
        }
    }
    check(XErrorWatch::pluginErrors() == 0,
          "in the whole run, no X error of the plug-in reached the host's handler ("
              + juce::String(XErrorWatch::pluginErrors()) + " did"
              + (XErrorWatch::pluginErrors() > 0 ? ", the last: " + XErrorWatch::lastPluginError() : juce::String())
              + ")");
    home.deleteRecursively();
    std::cout << (failures == 0 ? "All host window checks passed."
                                : juce::String(failures) + " host window checks failed.")
              << "\nScreenshots: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    return HostApplication::run(argc, argv, "vesk_host_window_test", runChecks);
}
