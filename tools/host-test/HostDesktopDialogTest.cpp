// The plug-in's song dialog through the desktop's dialog program (zenity) in a host, under a
// window manager, on a virtual X server (see CMakeLists.txt): the built Vesk.vst3 hosted through
// JUCE's VST3 hosting, its editor inside a plain top-level window of the host's. The editor's X
// window lies inside the host's window, and the dialog belongs to that top-level window:
//   - the dialog is named transient for the host's window, and a click on the host's window
//     leaves the dialog in front of it;
//   - the host's working folder stays the one it had;
//   - the plug-in deleted while the dialog is open ends the dialog and leaves no dead (defunct)
//     process in the host.
// A picture of the dialog over the host's window is kept in the output folder.
//
// Usage: vesk_host_desktop_dialog_test --window-manager <program> <Vesk.vst3 or a file inside it>
//                                      <output folder>

#include "tools/host-test/HostApplication.h"
#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/EditorCanvas.h"
#include "tools/window-test/ScreenShot.h"
#include "tools/window-test/WindowManager.h"
#include "ui/kit/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace
{
using EditorCanvas::onScreen;
const juce::StringArray dialogPrograms { "zenity", "kdialog" };
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// The editor at the scale 0.75, in the host's window at a fixed place.
constexpr int editorWidth = 960;
constexpr int editorHeight = 615;
const juce::Point<int> windowPlace { 40, 40 };
const juce::Point<float> loadButton { 743.0f, 48.0f };
const juce::Point<float> emptySpots[] { { 10.0f, 600.0f }, { 1272.0f, 600.0f }, { 640.0f, 814.0f } };
const juce::String songDialog = "^Choose a song to master$";

int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (!ok)
        ++failures;
}

// Runs the host's message loop (the plug-in's timers, clicks and repaints are served from it)
// until `holds` answers true, asking every 100 ms, for at most `limitMs`; says whether it did.
bool runUntil(const std::function<bool()>& holds, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        if (holds())
            return true;
    }
    return false;
}

void run(int ms)
{
    runUntil([] { return false; }, ms);
}

void clickAt(juce::Point<int> point)
{
    xdotool({ "mousemove", "--sync", juce::String(point.x), juce::String(point.y) });
    run(60);
    xdotool({ "click", "1" });
}

// A host's window around the plug-in's editor: a plain top-level window, as a host makes one.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::AudioProcessor& plugin)
    {
        setOpaque(true);
        setBounds(windowPlace.x, windowPlace.y, editorWidth, editorHeight);
        addToDesktop(0);
        setVisible(true);
        editor.reset(plugin.createEditorIfNeeded());
        if (editor != nullptr)
        {
            addAndMakeVisible(*editor);
            editor->setSize(editorWidth, editorHeight);
        }
    }

    ~HostWindow() override { editor.reset(); }

    bool hasEditor() const noexcept { return editor != nullptr; }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

std::optional<ScreenWindow> runUntilShown(const juce::String& pattern)
{
    std::optional<ScreenWindow> found;
    runUntil([&] {
        const auto windows = findShownWindows(pattern);
        if (!windows.empty())
            found = windows.front();
        return found.has_value();
    });
    return found;
}

// The window that `window` is named transient for (xprop's answer), or an empty string.
juce::String transientFor(const ScreenWindow& window)
{
    const auto answer = runCommand({ "xprop", "-id", window.id, "WM_TRANSIENT_FOR" });
    if (!answer.contains("#"))
        return {};
    return juce::String(answer.fromFirstOccurrenceOf("#", false, false).trim().substring(2).getHexValue64());
}

void checkDialogInAHost(std::unique_ptr<HostWindow>& window, const std::function<void()>& deletePlugin,
                        const juce::File& output)
{
    const auto shotFile = output.getChildFile("screen.png");
    const auto background = zui::Palette::forTheme(0).background;
    const auto hostWindow = juce::String(static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(
        window->getPeer() != nullptr ? window->getPeer()->getNativeHandle() : nullptr)));
    const auto editor = window->getScreenBounds();
    const bool painted = runUntil([&] {
        const auto shot = ScreenShot::capture(shotFile);
        return shot.has_value() && ScreenShot::distance(shot->at(onScreen(editor, 10.0f, 600.0f)), background) == 0;
    });
    check(painted, "the editor shows in the host's window " + editor.toString());
    if (!painted)
        return;
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    clickAt(onScreen(editor, loadButton));
    const auto dialog = runUntilShown(songDialog);
    check(dialog.has_value(), "Load opens zenity's song dialog");
    if (!dialog.has_value())
        return;
    const bool tied = runUntil([&] { return transientFor(*dialog) == hostWindow; }, 5000);
    check(tied, "the dialog is named transient for the host's window " + hostWindow + " (it is for \""
                    + transientFor(*dialog) + "\")");

    std::optional<juce::Point<int>> spot;
    for (const auto candidate : emptySpots)
        if (!spot.has_value() && !dialog->bounds.expanded(8).contains(onScreen(editor, candidate)))
            spot = onScreen(editor, candidate);
    check(spot.has_value(), "a spot of the editor lies beside the dialog (" + dialog->bounds.toString() + ")");
    if (spot.has_value())
    {
        clickAt(*spot);
        run(800);
        check(stackedAbove(dialog->id, hostWindow), "a click on the host's window leaves the dialog in front of it");
    }
    if (const auto shot = ScreenShot::capture(shotFile))
        shot->save(output.getChildFile("dialog-in-a-host.png"), editor.getUnion(dialog->bounds));
    check(juce::File::getCurrentWorkingDirectory() == workingFolder,
          "the host's working folder stays " + workingFolder.getFullPathName() + " (it is "
              + juce::File::getCurrentWorkingDirectory().getFullPathName() + ")");

    // The plug-in deleted while the dialog is open, as a host deletes it.
    window.reset();
    deletePlugin();
    check(runUntil([] { return findShownWindows(songDialog).empty(); }, 5000), "the dialog goes with the plug-in");
    run(500);
    check(deadChildrenOf(static_cast<int>(getpid()), dialogPrograms) == 0,
          "no dead dialog process is left in the host ("
              + juce::String(deadChildrenOf(static_cast<int>(getpid()), dialogPrograms)) + " defunct)");
    shotFile.deleteFile();
}

int runChecks(juce::StringArray arguments)
{
    if (arguments.size() < 4 || arguments[0] != "--window-manager")
    {
        std::cerr << "usage: vesk_host_desktop_dialog_test --window-manager <program> <Vesk.vst3 or a file inside it> "
                     "<output folder>\n";
        return 2;
    }
    WindowManager windowManager;
    if (!windowManager.start(arguments[1]))
    {
        std::cerr << "The window manager " << arguments[1] << " did not start.\n";
        return 1;
    }
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[3]);
    auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[2]);
    while (bundle.exists() && !bundle.hasFileExtension(".vst3"))
        bundle = bundle.getParentDirectory();
    output.deleteRecursively();
    output.createDirectory();
    // A home of its own, with a Music folder for the song dialog to start in; a working folder
    // of the host's own, which the dialog must leave as it is.
    const auto home = output.getChildFile("home");
    home.getChildFile("Music").createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("KDE_FULL_SESSION");
    const auto start = output.getChildFile("start");
    start.createDirectory();
    start.setAsCurrentWorkingDirectory();

    std::cout << "Loading " << bundle.getFullPathName() << std::endl;
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundle.getFullPathName());
        check(found.size() == 1, "the bundle holds one plug-in");
        if (found.size() == 1)
        {
            juce::String error;
            auto plugin = format.createInstanceFromDescription(*found[0], rate, blockSize, error);
            check(plugin != nullptr, "an instance of the plug-in " + error);
            if (plugin != nullptr)
            {
                plugin->prepareToPlay(rate, blockSize);
                auto window = std::make_unique<HostWindow>(*plugin);
                check(window->hasEditor(), "the instance makes an editor");
                checkDialogInAHost(
                    window,
                    [&plugin] {
                        plugin->releaseResources();
                        plugin.reset();
                    },
                    output);
            }
        }
    }
    home.deleteRecursively();
    std::cout << (failures == 0 ? "All host desktop dialog checks passed."
                                : juce::String(failures) + " host desktop dialog checks failed.")
              << "\nPictures: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    return HostApplication::run(argc, argv, "vesk_host_desktop_dialog_test", runChecks);
}
