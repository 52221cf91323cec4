/*
 * Starts a window manager as a child process, waits until it has taken over the root window, and
 * can pause and resume it with signals. The stored process id is 0 when no child exists, so the
 * destructor, holdBack and letGo do nothing. startWindowTest reads the command line and starts the
 * manager only when one is asked for.
 */
#include "tools/window-test/WindowManager.h"

#include "tools/window-test/DesktopCommands.h"

#include <csignal>
#include <iostream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

// The child gets this process's environment, so it inherits DISPLAY.
extern char** environ;

WindowManager::~WindowManager()
{
    if (process <= 0)
        return;
    kill(process, SIGKILL);
    // Reaping after SIGKILL leaves no zombie; SIGKILL also ends a child stopped by holdBack.
    waitpid(process, nullptr, 0);
}

bool WindowManager::start(const juce::String& program)
{
    // Started here rather than through the framework's child process, which does not give its
    // process id: holding the window manager back needs it.
    std::string name = program.toStdString();
    char* argv[] { name.data(), nullptr };
    if (posix_spawnp(&process, name.c_str(), nullptr, nullptr, argv, environ) != 0)
    {
        // Reset so the destructor and signals never target a failed spawn.
        process = 0;
        return false;
    }
    // If both properties never appear, running stays false, but the child is kept and still killed
    // at the end.
    running = eventually(
        [] {
            const auto root = runCommand({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" });
            return root.contains("_NET_SUPPORTING_WM_CHECK(WINDOW)") && root.contains("_NET_WORKAREA(CARDINAL)");
        },
        40);
    return running;
}

void WindowManager::holdBack()
{
    if (process > 0)
        kill(process, SIGSTOP);
}

void WindowManager::letGo()
{
    if (process > 0)
        kill(process, SIGCONT);
}

std::optional<int> startWindowTest(int argc, char** argv, int count, const char* usage, WindowManager& windowManager,
                                   juce::StringArray& arguments)
{
    for (int i = 1; i < argc; ++i)
        arguments.add(argv[i]);
    juce::String program;
    // The option is recognised only as the first two arguments.
    if (arguments.size() >= 2 && arguments[0] == "--window-manager")
    {
        program = arguments[1];
        arguments.removeRange(0, 2);
    }
    // `count` is checked after the option is removed, so "--window-manager openbox app out" leaves
    // 2.
    if (arguments.size() < count)
    {
        std::cerr << "usage: " << usage << "\n";
        return 2;
    }
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
    {
        std::cerr << "No display: run this on an X server (see its CMakeLists.txt).\n";
        return 2;
    }
    if (program.isNotEmpty() && !windowManager.start(program))
    {
        std::cerr << "The window manager " << program << " did not start.\n";
        return 1;
    }
    return std::nullopt;
}
