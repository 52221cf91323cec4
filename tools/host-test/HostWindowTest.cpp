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
// The plug-in draws into X windows of its own from inside the loaded module, so everything is
// read from pictures of the X screen, never from the host's components. They are kept in the
// output folder: both-open.png, after-removal.png, shown-again.png and reopened.png.
//
// Usage: vesk_host_window_test <Vesk.vst3 or a file inside it> <output folder>

#include "tests/common/SyntheticSong.h"
#include "tools/window-test/ScreenShot.h"
#include "ui/kit/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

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
// screen, of the editor's size. The editor goes first when it closes, as a host removes the
// plug-in's view before its own window.
class EditorWindow : public juce::Component
{
public:
    EditorWindow(juce::AudioProcessor& plugin, juce::Point<int> topLeft)
    {
        setOpaque(true);
        setBounds(topLeft.x, topLeft.y, editorWidth, editorHeight);
        addToDesktop(0);
        setVisible(true);
        // Added once the window is on the screen: the hosted view is attached to it then.
        editor.reset(plugin.createEditorIfNeeded());
        if (editor != nullptr)
        {
            addAndMakeVisible(*editor);
            editor->setSize(editorWidth, editorHeight);
        }
    }

    ~EditorWindow() override { editor.reset(); }

    bool hasEditor() const noexcept { return editor != nullptr; }

    void paint(juce::Graphics& g) override { g.fillAll(hostColour); }

    void childBoundsChanged(juce::Component* child) override { setSize(child->getWidth(), child->getHeight()); }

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

int runChecks(const juce::StringArray& arguments)
{
    if (arguments.size() < 2)
    {
        std::cerr << "usage: vesk_host_window_test <Vesk.vst3 or a file inside it> <output folder>\n";
        return 2;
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
    const auto bundle = findBundle(arguments[0]);
    std::cout << "Loading " << bundle.getFullPathName() << std::endl;
    {
        juce::VST3PluginFormat format;
        const auto description = describe(format, bundle);
        check(description.has_value(), "the bundle holds one plug-in");
        if (description.has_value())
        {
            Host host(format, *description);
            auto* first = host.add();
            auto* second = host.add();
            check(first != nullptr && second != nullptr, "two instances of the plug-in");
            if (first != nullptr && second != nullptr)
                checkRemoval(host, first, second, output);
        }
    }
    home.deleteRecursively();
    std::cout << (failures == 0 ? "All host window checks passed."
                                : juce::String(failures) + " host window checks failed.")
              << "\nScreenshots: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
} // namespace

// An application, as a desktop host is: only then does the framework ready the X library for
// threads and catch X errors. Without a window manager the display lacks the window manager
// atoms the framework names on every new window, and X's default handler would end the run.
class HostWindowTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "vesk_host_window_test"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        juce::MessageManager::callAsync([this] {
            setApplicationReturnValue(runChecks(getCommandLineParameterArray()));
            quit();
        });
    }

    void shutdown() override {}
};

// The framework's application start, written out: its macro refuses a program that shares
// the plug-in's code, which is built for the plug-in's own Standalone app.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new HostWindowTestApplication();
    };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
