// The Standalone app on a real X server of two screens of different sizes side by side: a
// laptop's 1368 x 768 main screen and a 2560 x 1440 screen to its right (on-two-screens.sh
// starts it). With a scale of 1.3 stored in the settings file, the window must open whole on
// one screen, title bar included, at a scale that screen holds, and opening must not change the
// stored scale:
//   (a) first start with the pointer on the large screen: inside it, at 1.3;
//   (b) first start with the pointer on the small screen: inside it, fitted to it;
//   (c) closed on the small screen, started with the pointer on the large one: on the small
//       screen, where it was closed, fitted to it;
//   (d) there, a size picked from the settings menu that the small screen cannot hold keeps the
//       window inside the screen, and the size picked is the one stored;
//   (e) a place stored across both screens: inside the screen that holds its top left, moved
//       only as far as it takes to lie on it;
//   (f) a place and a scale stored on the small screen, the pointer on the large one, the window
//       manager (where there is one) held back while the app starts, as on a busy machine where
//       it handles the app's requests late: three times, the window at the stored place at the
//       small screen's size.
//   (g) a drag of the title bar, the user's: the place the window is left at is stored;
//   (h) two apps at once, one on each screen, sharing the settings files: the one on the small
//       screen picks the Paper theme, the other is resized by its corner, and once both closed
//       the file holds the theme and the scale, neither dropped by the other's write.
// Wherever a place was stored the window opens at it, and no start writes a place or a scale
// the user did not give (a first start keeps the place it opened at). Pictures of the screen
// after each start are kept in the output folder.
//
// Usage: vesk_two_screen_test [--window-manager <program>] <Standalone app> <output folder>

#include "tools/window-test/DesktopCommands.h"
#include "tools/window-test/EditorCanvas.h"
#include "tools/window-test/RunningApp.h"
#include "tools/window-test/ScreenShot.h"
#include "tools/window-test/WindowManager.h"
#include "ui/kit/Palette.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace
{
using EditorCanvas::onScreen;
const juce::Rectangle<int> smallScreen { 0, 0, 1368, 768 };
const juce::Rectangle<int> largeScreen { 1368, 0, 2560, 1440 };
const juce::Rectangle<int> wholeDesktop = smallScreen.getUnion(largeScreen);
// The stored 1.3 on the large screen, and fitted to the small one: (768 - 90) / 820 decides.
const juce::Point<int> largeEditor { 1664, 1066 };
const juce::Point<int> smallEditor { 1058, 678 };
constexpr double storedScale = 1.3;

int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (!ok)
        ++failures;
}

juce::String sizeOf(juce::Rectangle<int> r) { return juce::String(r.getWidth()) + " x " + juce::String(r.getHeight()); }

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    file.getParentDirectory().createDirectory();
    return std::make_unique<juce::PropertiesFile>(file, options);
}

// Vesk's own settings (the scale) and the Standalone app's (the window's place).
juce::File vesksSettings(const juce::File& home) { return home.getChildFile(".config/Vesk/Vesk.settings"); }
juce::File appSettings(const juce::File& home) { return home.getChildFile(".config/Vesk.settings"); }

double storedScaleIn(const juce::File& home) { return openSettings(vesksSettings(home))->getDoubleValue("scale"); }

std::optional<juce::Point<int>> storedPlaceIn(const juce::File& home)
{
    const auto settings = openSettings(appSettings(home));
    if (!settings->containsKey("windowX") || !settings->containsKey("windowY"))
        return std::nullopt;
    return juce::Point<int>(settings->getIntValue("windowX"), settings->getIntValue("windowY"));
}

juce::String describe(std::optional<juce::Point<int>> place)
{
    return place.has_value() ? place->toString() : juce::String("none");
}

void storeScale(const juce::File& home, double scale)
{
    auto settings = openSettings(vesksSettings(home));
    settings->setValue("scale", scale);
    settings->save();
}

// As at a first start: no place stored; or a place of one's own.
void storePlace(const juce::File& home, std::optional<juce::Point<int>> place)
{
    auto settings = openSettings(appSettings(home));
    settings->removeValue("windowX");
    settings->removeValue("windowY");
    if (place.has_value())
    {
        settings->setValue("windowX", place->x);
        settings->setValue("windowY", place->y);
    }
    settings->save();
}

void movePointer(juce::Point<int> to) { xdotool({ "mousemove", "--sync", juce::String(to.x), juce::String(to.y) }); }

// A click that leaves the pointer where it is.
void click(juce::Point<int> at)
{
    movePointer(at);
    pause(60);
    xdotool({ "click", "1" });
}

// One start of the app, looked at once its editor shows: which screen holds the whole window,
// and the editor's size. Closes the app with its close button at the end, unless kept open.
class Start
{
public:
    // `whileStarting` runs once the app is started, before its window is looked for.
    Start(const juce::File& app, const juce::File& shotFile, const juce::String& what,
          const std::function<void()>& whileStarting = {})
        : running(app, shotFile), name(what)
    {
        check(running.isStarted(), name + ": the app starts");
        if (whileStarting)
            whileStarting();
        editor = running.waitForEditor(zui::Palette::forTheme(0).background);
        check(!editor.isEmpty(), name + ": the editor shows");
    }

    ~Start()
    {
        if (editor.isEmpty())
            return;
        click(running.closeButton(editor));
        check(running.waitForExit(15000), name + ": the close button ends the app");
    }

    // The whole window lies inside `screen`, and the editor shows at `size`.
    void expect(juce::Rectangle<int> screen, const juce::String& screenName, juce::Point<int> size)
    {
        check(screen.contains(running.window.bounds), name + ": the whole window lies on the " + screenName
                                                          + " screen (" + running.window.bounds.toString() + ")");
        check(editor.getWidth() == size.x && editor.getHeight() == size.y,
              name + ": the editor shows at " + juce::String(size.x) + " x " + juce::String(size.y) + " (it is "
                  + sizeOf(editor) + ")");
    }

    // The window's top left is at `place`.
    void expectAt(juce::Point<int> place)
    {
        check(running.window.bounds.getPosition() == place, name + ": the window opens at " + place.toString()
                                                                + " (it is at "
                                                                + running.window.bounds.getPosition().toString() + ")");
    }

    void keepPicture(const juce::File& shotFile, const juce::File& file) const
    {
        if (const auto shot = ScreenShot::capture(shotFile))
            shot->save(file, wholeDesktop);
    }

    // Picks "Window size" > the `item`th size (75% first) from the settings menu with the keys,
    // and waits for the editor to show at its new size.
    void pickWindowSize(int item)
    {
        click(onScreen(editor, 1236.0f, 48.0f));
        eventually([] { return !findMenus().empty(); });
        pause(300);
        xdotool({ "key", "Down", "Down", "Right" });
        for (int i = 0; i < item; ++i)
            xdotool({ "key", "Down" });
        xdotool({ "key", "Return" });
        pause(500);
        editor = running.waitForEditor(zui::Palette::forTheme(0).background);
    }

    void moveWindowTo(juce::Point<int> topLeft)
    {
        xdotool({ "windowmove", "--sync", running.window.id, juce::String(topLeft.x), juce::String(topLeft.y) });
        pause(500);
        editor = running.waitForEditor(zui::Palette::forTheme(0).background);
    }

    RunningApp running;
    juce::String name;
    juce::Rectangle<int> editor;
};

void checkStoredPlace(const juce::File& home, std::optional<juce::Point<int>> expected, const juce::String& what)
{
    const auto stored = storedPlaceIn(home);
    check(stored == expected,
          what + ": the stored place is " + describe(expected) + " (it is " + describe(stored) + ")");
}

void checkStoredScale(const juce::File& home, double expected, const juce::String& what)
{
    const double stored = storedScaleIn(home);
    check(std::abs(stored - expected) < 1e-4,
          what + ": the stored scale is " + juce::String(expected, 4) + " (it is " + juce::String(stored, 4) + ")");
}

// Points on each screen for the pointer to be at when the app starts.
const juce::Point<int> onSmall { 700, 400 };
const juce::Point<int> onLarge { 2600, 700 };

// Starts the app with the pointer at `pointer`: the whole window must lie on `screen` and the
// editor show at `size`. Keeps a picture of the screens, and closes the app.
void checkOneStart(const juce::File& app, const juce::File& shotFile, const juce::String& what,
                   juce::Point<int> pointer, juce::Rectangle<int> screen, const juce::String& screenName,
                   juce::Point<int> size, const juce::File& picture)
{
    movePointer(pointer);
    Start start(app, shotFile, what);
    start.expect(screen, screenName, size);
    start.keepPicture(shotFile, picture);
}

// (f): the app started at a stored place while the window manager, if any, is held back.
void checkStartsWithTheWindowManagerLate(const juce::File& app, const juce::File& home, const juce::File& shotFile,
                                         WindowManager& windowManager, const juce::File& output)
{
    const juce::Point<int> place { 151, 13 }; // the small screen's window centred there
    for (int round = 1; round <= 3; ++round)
    {
        storeScale(home, storedScale);
        storePlace(home, place);
        movePointer(onLarge);
        const juce::String name = "(f) a stored place, the window manager late, start " + juce::String(round);
        {
            Start start(app, shotFile, name, [&windowManager] {
                if (!windowManager.isRunning())
                    return;
                windowManager.holdBack();
                pause(1500);
                windowManager.letGo();
            });
            start.expect(smallScreen, "small", smallEditor);
            start.expectAt(place);
            if (round == 1)
                start.keepPicture(shotFile, output.getChildFile("f-stored-place-window-manager-late.png"));
        }
        checkStoredScale(home, storedScale, name);
        checkStoredPlace(home, place, name);
    }
}

// (g): the window dragged by its title bar on the small screen; the place it is left at is the
// one stored, and the scale is left alone.
void checkAMoveByTheUserIsStored(const juce::File& app, const juce::File& home, const juce::File& shotFile)
{
    storeScale(home, storedScale);
    storePlace(home, juce::Point<int>(151, 13));
    movePointer(onLarge);
    juce::Point<int> leftAt;
    {
        Start start(app, shotFile, "(g) a drag of the title bar");
        const auto from = start.running.titleBar(start.editor);
        movePointer(from);
        xdotool({ "mousedown", "1" });
        for (int step = 1; step <= 10; ++step)
        {
            pause(40);
            xdotool({ "mousemove", juce::String(from.x + 12 * step), juce::String(from.y + 1 * step) });
        }
        pause(100);
        xdotool({ "mouseup", "1" });
        pause(500);
        if (const auto moved = findAppWindow(3000))
            start.running.window = *moved;
        leftAt = start.running.window.bounds.getPosition();
        start.editor += leftAt - juce::Point<int>(151, 13);
        check(leftAt == juce::Point<int>(151 + 120, 13 + 10),
              start.name + ": the window follows the drag to 271, 23 (it is at " + leftAt.toString() + ")");
    }
    checkStoredPlace(home, leftAt, "(g) moved by the user");
    checkStoredScale(home, storedScale, "(g)");
}

// (h): two apps at once, each having read the settings before either wrote.
void checkTwoAppsKeepEachOthersSettings(const juce::File& app, const juce::File& home, const juce::File& shotFile,
                                        const juce::File& output)
{
    const juce::String name = "(h) two apps";
    storeScale(home, storedScale);
    storePlace(home, std::nullopt);
    const auto& vesk = zui::Palette::forTheme(0);
    const auto& paper = zui::Palette::forTheme(2);
    double resizedScale = 0.0;
    {
        movePointer(onSmall);
        Start onTheSmallScreen(app, shotFile, name + ", the first on the small screen");
        movePointer(onLarge);
        RunningApp second(app, shotFile);
        check(second.isStarted(), name + ": the second app starts");
        juce::Rectangle<int> secondEditor;
        eventually(
            [&] {
                for (const auto& window : findShownWindows("^Vesk$"))
                    if (largeScreen.contains(window.bounds))
                        second.window = window;
                if (second.window.bounds.isEmpty())
                    return false;
                if (const auto shot = ScreenShot::capture(shotFile))
                    secondEditor = shot->boundsOf(vesk.background, second.window.bounds);
                return secondEditor.getWidth() > 100;
            },
            60);
        check(!secondEditor.isEmpty(), name + ": the second opens on the large screen");

        // "Look" > "Paper" on the first: the first item, its submenu, two down.
        click(onScreen(onTheSmallScreen.editor, 1236.0f, 48.0f));
        eventually([] { return !findMenus().empty(); });
        pause(300);
        for (const char* key : { "Down", "Right", "Down", "Down", "Return" })
        {
            xdotool({ "key", key });
            pause(150);
        }
        // Looked for in the first's window: with two apps open, the app's window is not the
        // first one found.
        const auto firstWindow = onTheSmallScreen.running.window.bounds;
        check(eventually(
                  [&] {
                      const auto shot = ScreenShot::capture(shotFile);
                      return shot.has_value()
                             && shot->boundsOf(paper.background, firstWindow) == onTheSmallScreen.editor;
                  },
                  40),
              name + ": the first turns to the Paper theme");

        // The second's corner dragged up and left.
        const auto corner = secondEditor.getBottomRight() - juce::Point<int>(4, 4);
        movePointer(corner);
        xdotool({ "mousedown", "1" });
        for (int step = 1; step <= 10; ++step)
        {
            pause(40);
            xdotool({ "mousemove", juce::String(corner.x - 30 * step), juce::String(corner.y - 20 * step) });
        }
        pause(100);
        xdotool({ "mouseup", "1" });
        pause(500);
        const auto searchArea = second.window.bounds;
        for (const auto& window : findShownWindows("^Vesk$"))
            if (largeScreen.contains(window.bounds))
                second.window = window;
        juce::Rectangle<int> resized;
        if (const auto shot = ScreenShot::capture(shotFile))
        {
            resized = shot->boundsOf(vesk.background, searchArea);
            shot->save(output.getChildFile("h-two-apps.png"), wholeDesktop);
        }
        resizedScale = std::min(resized.getWidth() / 1280.0, resized.getHeight() / 820.0);
        check(resized.getWidth() > 100 && resized.getWidth() < secondEditor.getWidth(),
              name + ": the second's corner resizes it (" + sizeOf(resized) + ")");
        click(second.closeButton(resized));
        check(second.waitForExit(15000), name + ": the second's close button ends it");
    }
    const auto settings = openSettings(vesksSettings(home));
    check(settings->getIntValue("style", -1) == 2, name + ": the settings file holds the first's Paper theme (style "
                                                       + settings->getValue("style", "none") + ")");
    check(std::abs(settings->getDoubleValue("scale") - resizedScale) < 1e-3,
          name + ": and the second's scale " + juce::String(resizedScale, 4) + " (it holds "
              + juce::String(settings->getDoubleValue("scale"), 4) + ")");
}

void runChecks(const juce::File& app, const juce::File& home, const juce::File& output, const juce::File& shotFile,
               WindowManager& windowManager)
{
    storeScale(home, storedScale);

    storePlace(home, std::nullopt);
    checkOneStart(app, shotFile, "(a) first start, the pointer on the large screen", onLarge, largeScreen, "large",
                  largeEditor, output.getChildFile("a-first-start-on-the-large-screen.png"));
    checkStoredScale(home, storedScale, "(a)");

    storePlace(home, std::nullopt);
    checkOneStart(app, shotFile, "(b) first start, the pointer on the small screen", onSmall, smallScreen, "small",
                  smallEditor, output.getChildFile("b-first-start-on-the-small-screen.png"));
    checkStoredScale(home, storedScale, "(b)");
    const auto placeOfB = storedPlaceIn(home);
    check(placeOfB.has_value() && smallScreen.contains(*placeOfB),
          "(b) the place it opened at is kept, on the small screen (" + describe(placeOfB) + ")");

    {
        movePointer(onLarge);
        Start start(app, shotFile, "(c) closed on the small screen, the pointer on the large one");
        start.expect(smallScreen, "small", smallEditor);
        if (placeOfB.has_value())
            start.expectAt(*placeOfB);
        start.keepPicture(shotFile, output.getChildFile("c-reopened-on-the-small-screen.png"));
        checkStoredScale(home, storedScale, "(c)");

        // (d) 75% picked, the window taken to the screen's bottom right, and 100% picked there:
        // the window must not grow past the screen.
        start.name = "(d) a size picked on the small screen";
        start.pickWindowSize(0);
        check(start.editor.getWidth() == 960,
              start.name + ": 75% shows at 960 x 615 (it is " + sizeOf(start.editor) + ")");
        const auto window = start.running.window.bounds;
        start.moveWindowTo(smallScreen.getBottomRight() - juce::Point<int>(window.getWidth(), window.getHeight()));
        start.pickWindowSize(2);
        start.expect(smallScreen, "small", smallEditor);
        start.keepPicture(shotFile, output.getChildFile("d-100-percent-picked-on-the-small-screen.png"));
    }
    checkStoredScale(home, 1.0, "(d) 100% picked last, though the screen shows less");

    storeScale(home, storedScale);
    const juce::Point<int> acrossBoth { 1000, 300 };
    storePlace(home, acrossBoth);
    {
        movePointer(onLarge);
        Start start(app, shotFile, "(e) a place stored across both screens");
        start.expect(smallScreen, "small", smallEditor);
        // Moved left and up just far enough for the whole window to lie on the small screen.
        start.expectAt({ smallScreen.getRight() - start.running.window.bounds.getWidth(),
                         smallScreen.getBottom() - start.running.window.bounds.getHeight() });
        start.keepPicture(shotFile, output.getChildFile("e-place-across-both-screens.png"));
    }
    checkStoredScale(home, storedScale, "(e)");
    checkStoredPlace(home, acrossBoth, "(e) the window not moved by the user");

    checkStartsWithTheWindowManagerLate(app, home, shotFile, windowManager, output);
    checkAMoveByTheUserIsStored(app, home, shotFile);
    checkTwoAppsKeepEachOthersSettings(app, home, shotFile, output);
}
} // namespace

int main(int argc, char** argv)
{
    WindowManager windowManager;
    juce::StringArray arguments;
    if (const auto ended = startWindowTest(
            argc, argv, 2, "vesk_two_screen_test [--window-manager <program>] <Standalone app> <output folder>",
            windowManager, arguments))
        return *ended;
    const juce::File app(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[0]));
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]));
    output.deleteRecursively();
    output.createDirectory();
    const auto home = output.getChildFile("home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const auto shotFile = output.getChildFile("screen.png");
    // The settings menu's steps expect the editor alone on the screen, no desktop dialog.
    if (!hideDesktopFileDialogs(home.getChildFile("programs")))
    {
        std::cerr << "The desktop's file dialogs could not be hidden from the app.\n";
        return 1;
    }

    runChecks(app, home, output, shotFile, windowManager);

    shotFile.deleteFile();
    home.deleteRecursively();
    std::cout << (failures == 0 ? "All two-screen checks passed."
                                : juce::String(failures) + " two-screen checks failed.")
              << "\nScreenshots: " << output.getFullPathName() << std::endl;
    return failures == 0 ? 0 : 1;
}
