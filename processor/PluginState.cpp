/*
 * Saves and restores the host-held state. write copies the parameter tree, swaps any "EXTRA"
 * children for one new "EXTRA" element holding the paths and the report, and hands the XML to the
 * framework's binary wrapper. read runs the checks in order: the wrapper's header and length, then
 * UTF-8, then StateMarkupScreen's screen, and only then the XML parser. It then removes the
 * "EXTRA" children and keeps paths only when isLoadablePath accepts them. read changes nothing;
 * the caller passes the returned parameter tree to applyParameters. finiteNumber guards both
 * parameter values and report numbers.
 */
#include "processor/PluginState.h"

#include "processor/StateMarkupScreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
const juce::Identifier extraType { "EXTRA" };
// Property names inside "EXTRA". read looks up these same keys, so a renamed key leaves states
// saved under the old name without that value.
const juce::Identifier songKey { "song" }, referenceKey { "ref" }, reportKey { "report" }, warningsKey { "warnings" },
    targetKey { "targetLufs" }, outLufsKey { "outLufs" }, outTpKey { "outTp" };
const juce::Identifier parameterType { "PARAM" }, idKey { "id" }, valueKey { "value" };

// read compares the first four bytes of the saved block against these.
constexpr char magic[4] = { 'V', 'C', '2', '!' };

// Steps and warnings are each stored as one property, joined with newlines, and splitLines takes
// them apart again. A line that itself contains a newline comes back as two lines.
juce::String joinLines(const std::vector<std::string>& lines)
{
    juce::StringArray array;
    for (const auto& line : lines)
        array.add(juce::String::fromUTF8(line.c_str()));
    return array.joinIntoString("\n");
}

// keepEmpty decides whether blank lines survive. For "a\n\nb", the steps (true) become {"a", "",
// "b"} and the warnings (false) become {"a", "b"}.
std::vector<std::string> splitLines(const juce::String& text, bool keepEmpty)
{
    juce::StringArray array;
    array.addLines(text);
    std::vector<std::string> lines;
    for (const auto& line : array)
        if (keepEmpty || line.isNotEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Tabs and line breaks count as control characters here too, so a path that contains one is
// refused.
bool hasControlCharacters(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

} // namespace

void PluginState::write(juce::AudioProcessorValueTreeState& parameters, const Extras& extras, juce::MemoryBlock& dest)
{
    auto tree = parameters.copyState();
    juce::ValueTree extra(extraType);
    // An empty path is left out. read then gets an empty string back, which isLoadablePath
    // refuses.
    if (extras.songPath.isNotEmpty())
        extra.setProperty(songKey, extras.songPath, nullptr);
    if (extras.referencePath.isNotEmpty())
        extra.setProperty(referenceKey, extras.referencePath, nullptr);
    // Without both flags no report key is written, and readReport returns empty for this state.
    if (extras.hasReport && extras.report.valid)
    {
        extra.setProperty(reportKey, joinLines(extras.report.steps), nullptr);
        extra.setProperty(warningsKey, joinLines(extras.report.warnings), nullptr);
        extra.setProperty(targetKey, extras.report.targetLufs, nullptr);
        extra.setProperty(outLufsKey, extras.report.reachedLufs, nullptr);
        extra.setProperty(outTpKey, extras.report.truePeakDbtp, nullptr);
    }
    // Counting down keeps removeChild from shifting children that have not been checked yet.
    // Removing before appending leaves exactly one "EXTRA".
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).hasType(extraType))
            tree.removeChild(i, nullptr);
    tree.appendChild(extra, nullptr);

    // When createXml gives nothing, dest keeps its old contents.
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, dest);
}

// Numeric vars, bools included (0 or 1), are converted directly. Text is trimmed and must be used
// up entirely by strtod: " 2.5 " gives 2.5, while "2.5dB" and "" are refused. strtod accepts "inf"
// and "nan", so the isfinite check is what keeps them out.
std::optional<double> PluginState::finiteNumber(const juce::var& value)
{
    double number = 0.0;
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        number = static_cast<double>(value);
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim().toStdString();
        if (text.empty())
            return std::nullopt;
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size())
            return std::nullopt;
    }
    else
    {
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// The path length is capped at 4096 characters before any file system call is made.
bool PluginState::isLoadablePath(const juce::String& path)
{
    if (path.isEmpty() || path.length() > 4096 || hasControlCharacters(path))
        return false;
#if JUCE_WINDOWS
    // Only a drive path such as "C:\x.wav" or a share beginning with two backslashes is accepted,
    // and only if a file exists there.
    const bool drive = path.length() >= 3 && juce::CharacterFunctions::isLetter(path[0]) && path[1] == ':'
                       && (path[2] == '\\' || path[2] == '/');
    const bool share = path.startsWith("\\\\");
    if (!drive && !share)
        return false;
    const juce::File file(path);
    return file.existsAsFile();
#else
    // stat follows symbolic links and S_ISREG then rejects folders, pipes and devices; a failing
    // stat (missing file, no access) also refuses.
    if (!path.startsWithChar('/'))
        return false;
    struct stat info
    {
    };
    return ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

// The presence of the report key decides whether there is a report at all. Missing or non-finite
// numbers read as 0.
std::optional<MasterResult> PluginState::readReport(const juce::ValueTree& extra)
{
    if (!extra.hasProperty(reportKey))
        return std::nullopt;
    MasterResult report;
    report.valid = true;
    report.steps = splitLines(extra.getProperty(reportKey).toString(), true);
    report.warnings = splitLines(extra.getProperty(warningsKey).toString(), false);
    report.targetLufs = finiteNumber(extra.getProperty(targetKey)).value_or(0.0);
    report.reachedLufs = finiteNumber(extra.getProperty(outLufsKey)).value_or(0.0);
    report.truePeakDbtp = finiteNumber(extra.getProperty(outTpKey)).value_or(0.0);
    return report;
}

std::optional<PluginState::Restored> PluginState::read(const void* data, int sizeInBytes,
                                                       const juce::Identifier& rootType)
{
    // At least one text byte has to follow the 8-byte header.
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, magic, 4) != 0)
        return std::nullopt;
    // A little-endian 32-bit length: bytes 10 00 00 00 give 16.
    const auto storedLength = static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8)
                              | (static_cast<std::uint32_t>(bytes[6]) << 16)
                              | (static_cast<std::uint32_t>(bytes[7]) << 24);
    const auto available = static_cast<std::size_t>(sizeInBytes) - 8;
    // When the stored length exceeds what the host supplied, only the supplied bytes are used. For
    // example, a 100-byte block declaring 200 gives 92 text bytes.
    const auto length = std::min<std::size_t>(available, storedLength);
    if (storedLength == 0 || storedLength > maxTextBytes || length == 0)
        return std::nullopt;

    // A private, terminated copy: the host's block is only read within its size.
    std::string text(reinterpret_cast<const char*>(bytes + 8), length);
    // The wrapper's terminating zero, and anything after the first zero, is cut off.
    if (text.find('\0') != std::string::npos)
        text.resize(text.find('\0'));
    if (!juce::CharPointer_UTF8::isValidString(text.c_str(), static_cast<int>(text.size())))
        return std::nullopt;
    // The framework's parser loops for ever on some markup: it only sees text shaped like
    // what the state writer produces.
    if (StateMarkupScreen::elementDepth(text.c_str(), text.size(), maxNesting) < 1)
        return std::nullopt;

    const auto xml = juce::parseXML(juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size())));
    if (xml == nullptr)
        return std::nullopt;
    auto tree = juce::ValueTree::fromXml(*xml);
    // A tree whose type is not rootType, for instance another layout's state, is refused as a
    // whole.
    if (!tree.isValid() || !tree.hasType(rootType))
        return std::nullopt;

    // Every "EXTRA" child goes; only a single one is believed.
    std::vector<juce::ValueTree> extras;
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).hasType(extraType))
        {
            extras.push_back(tree.getChild(i));
            tree.removeChild(i, nullptr);
        }

    Restored restored;
    restored.parameters = tree;
    // With no "EXTRA" or with several, neither paths nor a report are restored, but the parameters
    // still are.
    if (extras.size() == 1)
    {
        const auto& extra = extras.front();
        const auto songPath = extra.getProperty(songKey).toString();
        const auto referencePath = extra.getProperty(referenceKey).toString();
        if (isLoadablePath(songPath))
            restored.song = juce::File(songPath);
        if (isLoadablePath(referencePath))
            restored.reference = juce::File(referencePath);
        restored.report = readReport(extra);
    }
    return restored;
}

void PluginState::applyParameters(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& saved)
{
    // Starting from the current state means any parameter the saved tree does not validly name
    // keeps its value.
    auto merged = parameters.copyState();
    for (const auto& child : saved)
    {
        if (!child.hasType(parameterType))
            continue;
        const auto id = child.getProperty(idKey).toString();
        // An empty id is skipped without a lookup.
        auto* parameter = id.isNotEmpty() ? parameters.getParameter(id) : nullptr;
        const auto value = finiteNumber(child.getProperty(valueKey));
        if (parameter == nullptr || !value)
            continue;
        const auto& range = parameter->getNormalisableRange();
        // The value is clamped in plain units to the parameter's range: with 0..100, a saved 250
        // becomes 100 and -3 becomes 0.
        const auto limited = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), *value);
        // The value is written only when the current state has a child with that id.
        auto target = merged.getChildWithProperty(idKey, id);
        if (target.isValid())
            target.setProperty(valueKey, limited, nullptr);
    }
    // A single replaceState, so the saved values arrive together rather than one at a time.
    parameters.replaceState(merged);
}
