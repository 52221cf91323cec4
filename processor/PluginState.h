#pragma once

#include "engine/planner/MasterResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <optional>

// The host-saved state of the plug-in: the parameter state plus one "EXTRA" element with
// the song and reference paths and the last Master It report, wrapped the framework's way
// ("VC2!", a little-endian length, the XML text, a terminating zero).
//
// Saved states travel with shared projects, so reading one treats it as outside input:
// size, nesting and the kinds of markup are limited before the framework's XML parser
// (which recurses, and loops for ever on some markup) sees the text, only finite numbers
// reach parameters, only absolute paths of existing regular files are offered for
// loading, and anything the state does not validly name is left alone.
class PluginState
{
public:
    static constexpr std::size_t maxTextBytes = 1u << 20;
    static constexpr int maxNesting = 16;

    struct Extras
    {
        juce::String songPath, referencePath; // empty when nothing is loaded
        bool hasReport = false;
        MasterResult report;
    };

    struct Restored
    {
        juce::ValueTree parameters; // the saved parameter state, without "EXTRA"
        std::optional<juce::File> song, reference;
        std::optional<MasterResult> report; // texts and three numbers only
    };

    // Writes the parameters and extras into dest. When the state cannot be turned into XML,
    // dest is left as it was.
    static void write(juce::AudioProcessorValueTreeState& parameters, const Extras& extras, juce::MemoryBlock& dest);

    // Validates and parses saved bytes; nothing is applied. Empty for anything that is not
    // a well-formed state of the given root type.
    static std::optional<Restored> read(const void* data, int sizeInBytes, const juce::Identifier& rootType);

    // Sets every parameter that the saved tree names with a finite number (limited to the
    // parameter's range); parameters it does not name, or names with anything else, keep
    // their values. One replacement of the state under the framework's lock.
    static void applyParameters(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& saved);

    // True for an absolute path of an existing regular file on this system ("~", relative
    // paths, another system's paths, folders, pipes and devices are refused).
    static bool isLoadablePath(const juce::String& path);

    // A number written as text or a numeric value; empty unless finite.
    static std::optional<double> finiteNumber(const juce::var& value);

private:
    static std::optional<MasterResult> readReport(const juce::ValueTree& extra);
};
