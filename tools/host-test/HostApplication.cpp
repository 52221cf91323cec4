/*
 * Starts a JUCE application whose only work is one call of the checks. run stores the name and
 * checks for the instance factory, then hands control to the framework's main; initialise queues
 * the checks on the message loop, and their result becomes the exit status.
 */
#include "tools/host-test/HostApplication.h"

#include <utility>

HostApplication::HostApplication(juce::String programName, Checks programChecks)
    : name(std::move(programName)), checks(std::move(programChecks))
{
}

int HostApplication::run(int argc, char* argv[], const juce::String& name, Checks checks)
{
    // These are statics because createInstance is a plain function pointer, so the lambda cannot
    // capture anything.
    static juce::String startName;
    static Checks startChecks;
    startName = name;
    startChecks = std::move(checks);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new HostApplication(startName, startChecks);
    };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

const juce::String HostApplication::getApplicationName() { return name; }
const juce::String HostApplication::getApplicationVersion() { return "1.0.0"; }
bool HostApplication::moreThanOneInstanceAllowed() { return true; }

void HostApplication::initialise(const juce::String&)
{
    // Queued rather than called here, so the checks run once the message loop is running; quit
    // then ends that loop.
    juce::MessageManager::callAsync([this] {
        setApplicationReturnValue(checks(getCommandLineParameterArray()));
        quit();
    });
}

void HostApplication::shutdown() {}
