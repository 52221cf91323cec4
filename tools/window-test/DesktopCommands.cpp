/*
 * Helpers behind the window tests' use of X command-line tools. runCommand is the base: it starts
 * a program with its standard output on a pipe, gathers that output under one deadline, and kills
 * the program once the deadline passes. The other helpers here build on it and parse the text it
 * returns. hideDesktopFileDialogs changes PATH for this process and every program started after
 * it, so it must run before those programs start.
 */
#include "tools/window-test/DesktopCommands.h"

#include "tests/common/ProcessEntry.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child gets the current environment, including any PATH set by
// hideDesktopFileDialogs.
extern char** environ;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

juce::String runCommand(const juce::StringArray& command, int timeoutMs)
{
    // Read here rather than through the framework's child process, whose read waits for the end
    // of the output before any time limit can start: a command that hung with its output open
    // would hold the test for good.
    int pipeEnds[2];
    // An empty command or a failed pipe gives an empty string, the same result as a command that
    // printed nothing.
    if (command.isEmpty() || pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, and both original ends are
    // closed, so standard output is the only writer left there.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<std::string> words;
    for (const auto& word : command)
        words.push_back(word.toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise read would never see end of output while
    // this process still held it.
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return {};
    }

    std::string output;
    // One deadline covers both the reading and the wait for the exit below, so a call lasts about
    // timeoutMs at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            kill(child, SIGKILL); // ended at its limit, with or without its output closed
            break;
        }
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        // A poll interrupted by a signal loops and works out the time left again; any other poll
        // error stops reading.
        if (poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        // POLLHUP and POLLERR count as ready, so the read that follows returns 0 or -1 and ends
        // the loop.
        if ((readable.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char chunk[4096];
        const auto count = read(pipeEnds[0], chunk, sizeof(chunk));
        if (count <= 0)
            break; // the output closed: the command is done, or nearly
        output.append(chunk, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);

    // Waited for until the limit; past it, ended.
    int status = 0;
    // Checked every 5 ms without blocking; a child still running at the deadline is killed and
    // then reaped with a blocking wait, so it is not left defunct.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        pause(5);
    }
    // Only standard output is returned; standard error goes where this process's goes, and the
    // exit status is dropped.
    return juce::String::fromUTF8(output.data(), static_cast<int>(output.size()));
}

void xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray(arguments);
    runCommand(command);
}

std::vector<ScreenWindow> findShownWindows(const juce::String& namePattern)
{
    std::vector<ScreenWindow> windows;
    const auto ids = runCommand({ "xdotool", "search", "--onlyvisible", "--name", namePattern }).trim();
    for (const auto& id : juce::StringArray::fromLines(ids))
    {
        if (id.isEmpty())
            continue;
        juce::StringPairArray values;
        // With --shell each line reads like WIDTH=800 and is split at its first "=". A missing key
        // reads as 0, so its bounds are empty and the window is skipped.
        for (const auto& line :
             juce::StringArray::fromLines(runCommand({ "xdotool", "getwindowgeometry", "--shell", id })))
            values.set(line.upToFirstOccurrenceOf("=", false, false), line.fromFirstOccurrenceOf("=", false, false));
        const juce::Rectangle<int> bounds(values["X"].getIntValue(), values["Y"].getIntValue(),
                                          values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue());
        if (!bounds.isEmpty())
            windows.push_back({ id, bounds });
    }
    return windows;
}

std::vector<ScreenWindow> findMenus() { return findShownWindows("^menu$"); }

bool hideDesktopFileDialogs(const juce::File& folder)
{
    static const juce::StringArray dialogPrograms { "zenity", "kdialog" };
    // Emptied first, so links left by an earlier run are not reused; if this fails, PATH stays as
    // it was.
    if (!folder.deleteRecursively() || !folder.createDirectory())
        return false;
    const auto searchPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    for (const auto& entry : juce::StringArray::fromTokens(searchPath, ":", {}))
    {
        const juce::File directory(entry);
        if (entry.isEmpty() || !juce::File::isAbsolutePath(entry) || !directory.isDirectory())
            continue;
        for (const auto& program : directory.findChildFiles(juce::File::findFiles, false, "*"))
        {
            const auto link = folder.getChildFile(program.getFileName());
            // The first of a name on the search path is the one a shell runs.
            if (dialogPrograms.contains(program.getFileName()) || link.existsAsFile() || link.isSymbolicLink())
                continue;
            // Each link targets the program's absolute path, so a name run from the new folder
            // starts the same program.
            program.createSymbolicLink(link, false);
        }
    }
    return setenv("PATH", folder.getFullPathName().toRawUTF8(), 1) == 0;
}

bool eventually(const std::function<bool()>& holds, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // The pause comes before each check, so even a condition that already holds costs 150 ms.
        pause(150);
        if (holds())
            return true;
    }
    return false;
}

bool stackedAbove(const juce::String& upper, const juce::String& lower)
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400006, 0x600007", bottom first.
    const auto listed =
        runCommand({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }).fromFirstOccurrenceOf("#", false, false);
    std::vector<juce::int64> order;
    // Example: "0x400006, 0x600007" gives order [0x400006, 0x600007], bottom first.
    for (const auto& id : juce::StringArray::fromTokens(listed, ", \n", ""))
        if (id.startsWithIgnoreCase("0x"))
            order.push_back(id.substring(2).getHexValue64());
    // xdotool ids are decimal, so they are compared by value with the hex ids. An id not in the
    // list gives -1, which makes the answer false.
    const auto place = [&order](const juce::String& id) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == id.getLargeIntValue())
                return static_cast<int>(i);
        return -1;
    };
    // Example: upper 6291463 (0x600007) sits at place 1 and lower 4194310 (0x400006) at place 0; 1
    // > 0 gives true.
    return place(upper) >= 0 && place(lower) >= 0 && place(upper) > place(lower);
}

int deadChildrenOf(int parent, const juce::StringArray& names)
{
    int dead = 0;
    // Counts only dead children whose name is listed; one stays defunct until its parent waits for
    // it.
    for (const auto& child : ProcessEntry::childrenOf(parent))
        if (child.isDead() && names.contains(child.name))
            ++dead;
    return dead;
}
