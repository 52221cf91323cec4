#include "tools/window-test/WindowManager.h"

#include "tools/window-test/DesktopCommands.h"

WindowManager::~WindowManager()
{
    if (process.isRunning())
        process.kill();
}

bool WindowManager::start(const juce::String& program)
{
    if (!process.start(program, 0))
        return false;
    running = eventually(
        [] {
            const auto root = runCommand({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" });
            return root.contains("_NET_SUPPORTING_WM_CHECK(WINDOW)") && root.contains("_NET_WORKAREA(CARDINAL)");
        },
        40);
    return running;
}
