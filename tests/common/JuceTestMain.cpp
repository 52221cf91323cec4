// Test entry point of the processor and interface suites: the JUCE runtime (message manager,
// fonts) is initialised once for the whole run without a display, and HOME points at a private
// temporary folder so that settings files never touch the user's own.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

std::string makeTemporaryHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vesk-test-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}
} // namespace

int main(int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    if (!home.empty())
        setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME"); // the per-user settings then live under the temporary HOME

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    const int result = RUN_ALL_TESTS();

    if (!home.empty())
        juce::File(home).deleteRecursively();
    return result;
}
