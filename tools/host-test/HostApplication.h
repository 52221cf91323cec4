#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A test program run as a desktop host runs: inside an application, for only then does the
// framework ready the X library for threads and catch X errors (without a window manager the
// display lacks the window manager atoms the framework names on every new window, and X's
// default handler would end the run). The checks run once the message loop runs, with the
// program's arguments; what they return is the program's exit status.
class HostApplication : public juce::JUCEApplication
{
public:
    using Checks = std::function<int(juce::StringArray)>;

    HostApplication(juce::String name, Checks checks);

    // The framework's application start, written out: its macro refuses a program that shares
    // the plug-in's code, which is built for the plug-in's own Standalone app.
    static int run(int argc, char* argv[], const juce::String& name, Checks checks);

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String&) override;
    void shutdown() override;

private:
    juce::String name;
    Checks checks;
};
