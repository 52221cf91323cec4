/*
 * Starts the app as a child process, finds its top-level window by its exact title, and waits
 * until the editor's area, found by its background colour in screenshots, is the same in two
 * pictures in a row. waitForEditor stores the window it found in `window`, and closeButton and
 * titleBar work out their points from that window and the editor's offset inside it, so they need
 * a waitForEditor call first.
 */
#include "tools/window-test/RunningApp.h"

#include "tools/window-test/ScreenShot.h"

#include <algorithm>

namespace
{
constexpr int titleBarHeight = 26;
} // namespace

std::optional<ScreenWindow> findAppWindow(int timeoutMs)
{
    std::optional<ScreenWindow> found;
    eventually(
        [&found] {
            const auto windows = findShownWindows("^Vesk$");
            if (!windows.empty())
                found = windows.front();
            return found.has_value();
        },
        std::max(1, timeoutMs / 150));
    return found;
}

RunningApp::RunningApp(const juce::File& executable, const juce::File& screenFile) : shotFile(screenFile)
{
    started = process.start(executable.getFullPathName(), 0);
}

RunningApp::~RunningApp()
{
    if (process.isRunning())
        process.kill();
}

juce::Rectangle<int> RunningApp::waitForEditor(juce::Colour background, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (const auto found = findAppWindow(1000))
        {
            window = *found;
            if (auto shot = ScreenShot::capture(shotFile))
            {
                const auto editor = shot->boundsOf(background, window.bounds);
                // Matches of 100 pixels or less in either direction are skipped, so a few stray
                // pixels of the background colour do not count as the editor.
                if (editor.getWidth() > 100 && editor.getHeight() > 100)
                {
                    // Once painted, the size holds still from one picture to the next.
                    if (editor == lastEditor)
                        return editor;
                    // lastEditor is kept across calls, so a later call returns at its first
                    // picture if the editor still has the size and place seen last.
                    lastEditor = editor;
                }
            }
        }
        pause(250);
    }
    // An empty rectangle tells the caller that no stable editor was found in time.
    return {};
}

juce::Point<int> RunningApp::closeButton(juce::Rectangle<int> editor) const
{
    // The editor's offset from the window's left edge is taken as the frame's thickness, and the
    // same thickness is assumed above the title bar.
    const int border = editor.getX() - window.bounds.getX();
    // 26 - 26 / 8 = 23. The x point is then right - border - 5 - 11, which is 16 pixels in from
    // the right frame, and y is 13 below the frame's top.
    constexpr int buttonWidth = titleBarHeight - titleBarHeight / 8;
    return { window.bounds.getRight() - border - buttonWidth / 4 - buttonWidth / 2,
             window.bounds.getY() + border + titleBarHeight / 2 };
}

juce::Point<int> RunningApp::titleBar(juce::Rectangle<int> editor) const
{
    const int border = editor.getX() - window.bounds.getX();
    return { window.bounds.getCentreX(), window.bounds.getY() + border + titleBarHeight / 2 };
}
