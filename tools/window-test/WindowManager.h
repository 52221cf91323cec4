#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include <sys/types.h>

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

    // Stops the window manager where it is, and lets it go on: what it is sent meanwhile waits,
    // and is then handled late, as on a busy machine where it gets the processor after the
    // programs it manages.
    void holdBack();
    void letGo();

private:
    pid_t process = 0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE(WindowManager)
};

// The start of a test on an X display: the command line's arguments after an optional
// "--window-manager <program>" go into `arguments`, and that window manager, if one was asked
// for, is started into `windowManager`. Returns the exit status to end with (with `usage` or
// the fault printed) when fewer than `count` arguments are left, no display is set or the window
// manager does not start; nothing when the test can go on.
std::optional<int> startWindowTest(int argc, char** argv, int count, const char* usage, WindowManager& windowManager,
                                   juce::StringArray& arguments);
