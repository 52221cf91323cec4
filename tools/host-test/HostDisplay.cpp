#include "tools/host-test/HostDisplay.h"

// The framework's X declarations: its display connection and its table of the X library's
// functions, which it loads at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

void HostDisplay::sync()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        juce::X11Symbols::getInstance()->xSync(display, False);
}
