#include "tools/host-test/XErrorWatch.h"

// The framework's X declarations: its display connection and its table of the X library's
// functions, which it loads at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>

namespace
{
::Display* hostDisplay = nullptr;
XErrorHandler frameworkHandler = nullptr;
std::atomic<int> errorCount { 0 };
char lastError[160] = {};

// Called by the X library on whichever thread made the request, with its lock held: no X calls
// here, and nothing that allocates.
int onXError(::Display* display, XErrorEvent* event)
{
    if (display == hostDisplay)
        return frameworkHandler != nullptr ? frameworkHandler(display, event) : 0;
    errorCount.fetch_add(1);
    std::snprintf(lastError, sizeof(lastError), "X error %d on request %d.%d naming 0x%lx",
                  static_cast<int>(event->error_code), static_cast<int>(event->request_code),
                  static_cast<int>(event->minor_code), static_cast<unsigned long>(event->resourceid));
    return 0;
}
} // namespace

void XErrorWatch::start()
{
    if (hostDisplay != nullptr)
        return;
    // Made here if the host has not made it yet: the framework's handler goes in first.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    hostDisplay = windowSystem->getDisplay();
    frameworkHandler = juce::X11Symbols::getInstance()->xSetErrorHandler(onXError);
}

int XErrorWatch::pluginErrors() { return errorCount.load(); }

juce::String XErrorWatch::lastPluginError() { return errorCount.load() > 0 ? juce::String(lastError) : juce::String(); }
