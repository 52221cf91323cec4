#include "tools/window-test/DesktopCommands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>

namespace
{
double secondsTaken(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool processIsGone(const juce::String& pid)
{
    return pid.getIntValue() > 0 && kill(static_cast<pid_t>(pid.getIntValue()), 0) != 0 && errno == ESRCH;
}
} // namespace

TEST(RunCommand, ACommandThatEndsGivesAllItPrinted)
{
    EXPECT_EQ(runCommand({ "sh", "-c", "printf 'one\\ntwo\\n'" }), "one\ntwo\n");
    // More than a pipe holds at once: read while the command runs, not only after it ended.
    const auto longOutput = runCommand({ "sh", "-c", "head -c 300000 /dev/zero | tr '\\000' x" });
    EXPECT_EQ(longOutput.length(), 300000);
    EXPECT_TRUE(longOutput.containsOnly("x"));
    EXPECT_EQ(runCommand({ "vesk-no-such-program" }), "") << "a program that is not there";
}

TEST(RunCommand, ACommandThatHangsWithItsOutputOpenEndsAtItsLimit)
{
    // The command prints its process id and then hangs, its output still open: it must be
    // ended at its limit of half a second (not after its 20 s), with what it printed before.
    juce::String output;
    const double taken = secondsTaken([&output] {
        output = runCommand({ "sh", "-c", "echo $$; exec sleep 20" }, 500);
    });
    EXPECT_GE(taken, 0.5);
    EXPECT_LT(taken, 10.0) << "the limit of 0.5 s, or the command's own 20 s";
    const auto pid = output.trim();
    EXPECT_TRUE(pid.containsOnly("0123456789") && pid.isNotEmpty()) << output;
    EXPECT_TRUE(processIsGone(pid)) << "the command is ended and waited for, not left running";
}
