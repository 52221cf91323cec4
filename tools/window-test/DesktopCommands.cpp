#include "tools/window-test/DesktopCommands.h"

#include <chrono>
#include <thread>

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

juce::String runCommand(const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(timeoutMs))
        process.kill();
    return output;
}

void xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray(arguments);
    runCommand(command);
}

std::vector<ScreenWindow> findShownWindows(const juce::String& namePattern)
{
    std::vector<ScreenWindow> windows;
    const auto ids = runCommand({ "xdotool", "search", "--onlyvisible", "--name", namePattern }).trim();
    for (const auto& id : juce::StringArray::fromLines(ids))
    {
        if (id.isEmpty())
            continue;
        juce::StringPairArray values;
        for (const auto& line :
             juce::StringArray::fromLines(runCommand({ "xdotool", "getwindowgeometry", "--shell", id })))
            values.set(line.upToFirstOccurrenceOf("=", false, false), line.fromFirstOccurrenceOf("=", false, false));
        const juce::Rectangle<int> bounds(values["X"].getIntValue(), values["Y"].getIntValue(),
                                          values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue());
        if (!bounds.isEmpty())
            windows.push_back({ id, bounds });
    }
    return windows;
}

std::vector<ScreenWindow> findMenus() { return findShownWindows("^menu$"); }

bool eventually(const std::function<bool()>& holds, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        pause(150);
        if (holds())
            return true;
    }
    return false;
}
