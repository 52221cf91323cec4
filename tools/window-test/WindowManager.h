#pragma once

#include <juce_core/juce_core.h>

// A window manager on the display for the whole run, stopped at the end.
class WindowManager
{
public:
    WindowManager() = default;
    ~WindowManager();

    // Starts `program` and waits until it manages the screen: it then names its own window on
    // the root window, and last the work area that windows are placed in. (xdotool's desktop
    // number is no sign of that: it reads 0 before any window manager runs.) On a busy
    // machine a window was otherwise made while the window manager was still taking over the
    // screen, and sized once more behind its back: the Standalone's editor opened at 1466 x 939
    // in a window of 1474 x 1003, the width the window had before the Standalone gave it its
    // 4 px resizable frame.
    bool start(const juce::String& program);

    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess process;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE(WindowManager)
};
