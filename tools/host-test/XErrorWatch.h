#pragma once

#include <juce_core/juce_core.h>

// The host's X error handler, as a GTK host has one: GDK's ends the process on any X error that
// reaches it, whichever connection raised it. This one counts the errors instead, so that a test
// can fail on them and say what they were.
//
// The host of these tests is itself an application of the framework, whose own handler ignores
// every X error; the watch goes in after it (`start` makes sure the framework's is in place
// first) and leaves the host's own connection to it: the errors of the host's own requests are
// the host's business, as a GTK host keeps its own behind its error traps. Every error raised on
// any other connection (the plug-in's, which its framework opens for itself) is counted.
class XErrorWatch
{
public:
    // Installs the watch over the framework's handler; the first call only.
    static void start();

    // The errors of other connections than the host's own since the start.
    static int pluginErrors();

    // What the last of them was: its error and request codes and the resource it named.
    static juce::String lastPluginError();
};
