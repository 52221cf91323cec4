/*
 * Checks the saved-state codec: PluginState::write frames the parameter tree and the extras (song
 * and reference paths, report) as a "VC2!" block of length-prefixed XML under a DRAVON root, and
 * PluginState::read parses such a block back into a Restored. The helpers here build that framing
 * by hand so a case can break the magic, the length or the text, and restore() reproduces the
 * processor's order of read first, then applyParameters. Every case checks that a refused state
 * leaves the parameters as they were, that whatever is applied stays in range, and that no EXTRA
 * element ends up in the parameter tree. A Watchdog bounds the cases whose markup could make a
 * parser hang.
 */
#include "processor/PluginState.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ByteMutator.h"
#include "tests/processor/Watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// The root tag that stateXml writes and that read is told to expect; the "wrong root" case relies
// on read refusing any other tag.
const juce::Identifier rootType { "DRAVON" };

// The plug-in's parameter state on a bare processor: the codec needs nothing else, and the
// full processor's thread pool and timer would only slow the tables down.
class ParameterHost : public juce::AudioProcessor
{
public:
    // Built from the product's own layout with no undo manager, so the ids, ranges and child count
    // match what the real processor saves.
    ParameterHost() : parameters(*this, nullptr, "DRAVON", DravonAudioProcessor::createParameterLayout()) {}

    // The overrides below only satisfy the abstract base and do nothing; the state is written and
    // read through PluginState directly, never through getStateInformation or setStateInformation.
    const juce::String getName() const override { return "test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// Frames text as the state format does: the magic, the 32-bit length lowest byte first, the text,
// then a zero byte. The length is a separate argument so a case can give a wrong one; for example
// 300 (0x12C) is written as the bytes 0x2C, 0x01, 0, 0.
juce::MemoryBlock wrap(const std::string& text, std::uint32_t length)
{
    juce::MemoryBlock block;
    block.append("VC2!", 4);
    const unsigned char lengthBytes[4] = { static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                           static_cast<unsigned char>(length >> 16),
                                           static_cast<unsigned char>(length >> 24) };
    block.append(lengthBytes, 4);
    block.append(text.data(), text.size());
    // A single zero byte after the text, so a block is 8 + text + 1 bytes long; the mutation test
    // strips exactly these 9 bytes to recover the text.
    block.append("", 1);
    return block;
}

// The honest length: the text's byte count, not counting the trailing zero.
juce::MemoryBlock wrap(const std::string& text) { return wrap(text, static_cast<std::uint32_t>(text.size())); }

// The same framing as a string, so the mutator can edit it and restore can take it as bytes.
std::string blockOf(const std::string& text)
{
    const auto block = wrap(text);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// No whitespace between the declaration, the parameters and the extras, so the root's children are
// exactly the elements passed in.
std::string stateXml(const std::string& params, const std::string& extras)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DRAVON>" + params + extras + "</DRAVON>";
}

// The raw value is in the parameter's own units (dB, percent), the same units setPlain takes.
float plainValue(ParameterHost& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

// What the processor does with saved bytes: read, then apply the parameters.
std::optional<PluginState::Restored> restore(ParameterHost& processor, const void* data, std::size_t size)
{
    // Parameters are applied only when read accepts the bytes, so a refused state changes nothing;
    // the hostile cases expect the -4 set beforehand to survive.
    auto restored = PluginState::read(data, static_cast<int>(size), rootType);
    if (restored)
        PluginState::applyParameters(processor.parameters, restored->parameters);
    return restored;
}

std::optional<PluginState::Restored> restore(ParameterHost& processor, const juce::MemoryBlock& block)
{
    return restore(processor, block.getData(), block.getSize());
}

std::optional<PluginState::Restored> restore(ParameterHost& processor, const std::string& bytes)
{
    return restore(processor, bytes.data(), bytes.size());
}

// setValueNotifyingHost takes a 0..1 value, hence the conversion from plain units first.
void setPlain(ParameterHost& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace

TEST(PluginState, FreshInstanceSavesParametersAndAnEmptyExtra)
{
    ParameterHost processor;
    juce::MemoryBlock block;
    PluginState::write(processor.parameters, {}, block);

    // The header and the trailing zero alone take 9 bytes, so anything longer holds some XML.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("DRAVON"));
    // 76 children with EXTRA last at index 75, so 75 other elements come before it.
    EXPECT_EQ(xml->getNumChildElements(), 76);
    const auto* extra = xml->getChildElement(75);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->hasTagName("EXTRA"));
    // Default extras give an EXTRA element with no attributes at all.
    EXPECT_EQ(extra->getNumAttributes(), 0);
    EXPECT_EQ(xml->getChildByName("PARAM")->getStringAttribute("id").isNotEmpty(), true);
}

TEST(PluginState, RoundTripCarriesParametersPathsAndReport)
{
    fixtures::TemporaryFolder folder;
    const auto songFile = folder.file("song.wav");
    const auto referenceFile = folder.file("ref.flac");
    // The files must exist and hold something: read offers only paths to existing regular files,
    // as the folder, fifo and missing-file cases show.
    songFile.replaceWithText("x");
    referenceFile.replaceWithText("x");

    ParameterHost source;
    setPlain(source, "in_trim", 3.5f);
    setPlain(source, "st_width", 140.0f);
    PluginState::Extras extras;
    extras.songPath = songFile.getFullPathName();
    extras.referencePath = referenceFile.getFullPathName();
    extras.hasReport = true;
    extras.report.valid = true;
    // The empty middle step checks that a blank line inside the report survives the round trip.
    extras.report.steps = { "First line", "", "Third line after a blank" };
    extras.report.warnings = { "Mind the low end" };
    extras.report.targetLufs = -14.0;
    extras.report.reachedLufs = -13.9;
    extras.report.truePeakDbtp = -1.2;
    juce::MemoryBlock block;
    PluginState::write(source.parameters, extras, block);

    ParameterHost target;
    const auto restored = restore(target, block);
    ASSERT_TRUE(restored.has_value());
    EXPECT_FLOAT_EQ(plainValue(target, "in_trim"), 3.5f);
    EXPECT_FLOAT_EQ(plainValue(target, "st_width"), 140.0f);
    // The extras come back in Restored and are not left behind in the parameter tree.
    EXPECT_FALSE(target.parameters.state.getChildWithName("EXTRA").isValid());
    ASSERT_TRUE(restored->song && restored->reference);
    EXPECT_EQ(*restored->song, songFile);
    EXPECT_EQ(*restored->reference, referenceFile);
    ASSERT_TRUE(restored->report.has_value());
    EXPECT_TRUE(restored->report->valid);
    EXPECT_EQ(restored->report->steps, extras.report.steps);
    EXPECT_EQ(restored->report->warnings, extras.report.warnings);
    EXPECT_DOUBLE_EQ(restored->report->targetLufs, -14.0);
    EXPECT_DOUBLE_EQ(restored->report->reachedLufs, -13.9);
    EXPECT_DOUBLE_EQ(restored->report->truePeakDbtp, -1.2);
}

TEST(PluginState, EmptyWarningsRestoreNoWarningAndMissingNumbersReadZero)
{
    // The report attribute holds the steps separated by an encoded newline; the numbers are
    // deliberately not numbers.
    const auto block =
        wrap(stateXml("", "<EXTRA report=\"One&#10;Two\" warnings=\"\" outLufs=\"loud\" outTp=\"nan\"/>"));
    const auto restored = PluginState::read(block.getData(), static_cast<int>(block.getSize()), rootType);
    ASSERT_TRUE(restored && restored->report);
    EXPECT_EQ(restored->report->steps, (std::vector<std::string> { "One", "Two" }));
    // An empty warnings attribute gives no warnings, not one empty warning.
    EXPECT_TRUE(restored->report->warnings.empty());
    EXPECT_EQ(restored->report->targetLufs, 0.0);
    EXPECT_EQ(restored->report->reachedLufs, 0.0);
    EXPECT_EQ(restored->report->truePeakDbtp, 0.0);
}

TEST(PluginState, HostileStatesChangeNothingTheyDoNotValidlyName)
{
    fixtures::TemporaryFolder folder;
    const auto song = folder.file("song.wav");
    song.replaceWithText("x");
    const auto fifo = folder.file("pipe.wav");
    // A named pipe at a .wav path: a path to something other than a regular file must not be
    // offered for loading.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto songPath = song.getFullPathName().toStdString();

    // 100000 opening tags and no closing ones, for the deep-nesting case.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // The % is replaced by withTrim, so each case can give in_trim any value text.
    const std::string trimParam = "<PARAM id=\"in_trim\" value=\"%\"/>";
    const auto withTrim = [&](const std::string& value) {
        auto text = trimParam;
        text.replace(text.find('%'), 1, value);
        return text;
    };
    const auto extra = [](const std::string& attributes) { return "<EXTRA " + attributes + "/>"; };

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool parsed;    // read gives a tree at all
        bool namesSong; // and offers the song for loading
    };
    // The control names an existing song and sets in_trim to 2, the one case expected to change
    // the parameter.
    const std::string valid = stateXml(withTrim("2"), extra("song=\"" + songPath + "\""));
    // A copy of the valid block with only its first magic byte changed, so nothing but the magic
    // is wrong.
    std::string badMagic = std::string(static_cast<const char*>(wrap(valid).getData()), wrap(valid).getSize());
    badMagic[0] = 'X';
    // The parsed cases other than the control carry no in_trim at all, so only the control can
    // move it to 2; "two extras" parses but names no song.
    const Case cases[] = {
        { "valid control", wrap(valid), true, true },
        { "too short", juce::MemoryBlock("VC2!\x01\0\0\0", 8), false, false },
        { "wrong magic", juce::MemoryBlock(badMagic.data(), badMagic.size()), false, false },
        { "zero length", wrap(valid, 0), false, false },
        { "length beyond the limit", wrap(valid, 0x7fffffffu), false, false },
        { "length shorter than the text", wrap(valid, 20), false, false },
        { "not XML", wrap("this is not xml at all"), false, false },
        { "wrong root", wrap("<OTHER>" + withTrim("2") + "</OTHER>"), false, false },
        { "deep nesting", wrap("<DRAVON>" + deep), false, false },
        { "doctype", wrap("<!DOCTYPE x [<!ENTITY a \"b\">]><DRAVON/>"), false, false },
        // Markup the framework's parser loops on for ever.
        { "processing instruction before text", wrap("<DRAVON><?pi?>x</DRAVON>"), false, false },
        { "empty processing instruction", wrap("<N><?\?>8"), false, false },
        { "processing instruction between parameters",
          wrap(stateXml(withTrim("2") + "<?pi?>", extra("song=\"" + songPath + "\""))), false, false },
        { "comment", wrap(stateXml(withTrim("2") + "<!-- note -->", "")), false, false },
        { "CDATA", wrap(stateXml(withTrim("2") + "<![CDATA[x]]>", "")), false, false },
        { "entity of a document type", wrap(stateXml(withTrim("&a;"), "")), false, false },
        { "invalid UTF-8", wrap(stateXml(withTrim("2"), "<EXTRA song=\"\xff\xfe\"/>")), false, false },
        { "relative path", wrap(stateXml("", extra("song=\"music/song.wav\""))), true, false },
        { "home path", wrap(stateXml("", extra("song=\"~/song.wav\""))), true, false },
        { "another system's path", wrap(stateXml("", extra("song=\"C:\\Music\\song.wav\""))), true, false },
        { "folder", wrap(stateXml("", extra("song=\"" + folder.path().getFullPathName().toStdString() + "\""))), true,
          false },
        { "fifo", wrap(stateXml("", extra("song=\"" + fifo.getFullPathName().toStdString() + "\""))), true, false },
        { "missing file", wrap(stateXml("", extra("song=\"" + songPath + ".gone\""))), true, false },
        { "two extras", wrap(stateXml("", extra("song=\"" + songPath + "\"") + extra("song=\"" + songPath + "\""))),
          true, false },
    };
    // Some of this markup is the kind the comment below says a parser can loop on; describe names
    // the current case so a hang reports which one.
    Watchdog watchdog(std::chrono::seconds(10), "a hostile state");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        watchdog.describe(std::string("the state case ") + c.what);
        ParameterHost processor;
        // A value the state would overwrite, so any application of a refused state shows up.
        setPlain(processor, "in_trim", -4.0f);
        const auto restored = restore(processor, c.state);
        EXPECT_EQ(restored.has_value(), c.parsed);
        EXPECT_EQ(restored && restored->song.has_value(), c.namesSong);
        // 2 only for the control; every other case must leave the -4 in place.
        EXPECT_FLOAT_EQ(plainValue(processor, "in_trim"), c.parsed && c.namesSong ? 2.0f : -4.0f);
        EXPECT_FALSE(processor.parameters.state.getChildWithName("EXTRA").isValid());
    }
}

TEST(PluginState, ParameterValuesMustBeFiniteNumbers)
{
    struct Case
    {
        const char* value;
        float expected; // -4 is the value in force before the restore
    };
    // Overflowing, non-finite, empty or trailing-text values are refused and the old value stays;
    // surrounding spaces and exponents are read as numbers.
    const Case cases[] = { { "nan", -4.0f },   { "NaN", -4.0f },  { "inf", -4.0f },  { "-inf", -4.0f },
                           { "1e999", -4.0f }, { "loud", -4.0f }, { "", -4.0f },     { "2.5abc", -4.0f },
                           { "2.5", 2.5f },    { " 1.5 ", 1.5f }, { "1e3", 1000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ParameterHost processor;
        setPlain(processor, "in_trim", -4.0f);
        setPlain(processor, "st_width", 150.0f);
        // The unknown id "nonsense" must be ignored without making read fail.
        const auto restored = restore(processor, wrap(stateXml(std::string("<PARAM id=\"in_trim\" value=\"") + c.value
                                                                   + "\"/>" + "<PARAM id=\"nonsense\" value=\"3\"/>",
                                                               "")));
        ASSERT_TRUE(restored.has_value());
        // Values beyond the range are limited to it.
        const auto top = processor.parameters.getParameter("in_trim")->getNormalisableRange().end;
        // 1e3 lies beyond the trim's range, so the expected value is limited to the range's end
        // before comparing.
        EXPECT_FLOAT_EQ(plainValue(processor, "in_trim"), std::min(c.expected, top));
        // A parameter the state does not name keeps its value.
        EXPECT_FLOAT_EQ(plainValue(processor, "st_width"), 150.0f);
    }
}

TEST(PluginState, MutatedStatesAlwaysReturnAndKeepParametersInRange)
{
    // A valid state with every kind of content the writer produces, edited at random a few
    // thousand times: every restore returns, and whatever it applies stays finite and in range.
    fixtures::TemporaryFolder folder;
    const auto songFile = folder.file("song.wav");
    songFile.replaceWithText("x");
    ParameterHost source;
    setPlain(source, "in_trim", 3.5f);
    PluginState::Extras extras;
    extras.songPath = songFile.getFullPathName();
    extras.hasReport = true;
    extras.report.valid = true;
    extras.report.steps = { "Raised the level & tamed the <highs>", "", "\"Quoted\" and 'single'" };
    extras.report.warnings = { "Mind the low end" };
    extras.report.targetLufs = -14.0;
    juce::MemoryBlock block;
    PluginState::write(source.parameters, extras, block);
    const std::string validBlock(static_cast<const char*>(block.getData()), block.getSize());
    // The XML text alone: the 8-byte header and the trailing zero removed.
    const std::string validText = validBlock.substr(8, validBlock.size() - 9);

    // The seed can be given from the environment and is printed in every failure, so a failing
    // round can be repeated.
    const auto seed = ByteMutator::seedFromEnvironment(0x5eed0001u);
    // Fragments spliced in by the mutator: markup the parser must refuse, broken entities and
    // quotes, pieces of real elements and non-finite numbers.
    ByteMutator mutator(seed,
                        { "<?pi?>x",
                          "<?\?>",
                          "<?",
                          "?>",
                          "<!--",
                          "-->",
                          "<![CDATA[",
                          "]]>",
                          "<!DOCTYPE a [",
                          "<!ENTITY e \"<a>\">",
                          "&e;",
                          "&",
                          "&#",
                          "&#x",
                          ";",
                          "<",
                          ">",
                          "/>",
                          "</",
                          "\"",
                          "'",
                          "=",
                          "<PARAM id=\"in_trim\" value=\"",
                          "<EXTRA ",
                          "</DRAVON>",
                          "nan",
                          "1e999",
                          "\n" },
                        '>');
    // The loop stops after 4000 rounds or once the time budget (4 seconds unless the environment
    // says otherwise) is spent, whichever comes first.
    const auto budget = ByteMutator::budgetFromEnvironment(4.0);
    const auto start = std::chrono::steady_clock::now();
    // One processor for all rounds, so every check must hold after any sequence of earlier
    // restores, not just from a fresh state.
    ParameterHost processor;
    Watchdog watchdog(std::chrono::seconds(10), "a mutated state");
    int rounds = 0, parsed = 0;
    for (; rounds < 4000 && std::chrono::steady_clock::now() - start < budget; ++rounds)
    {
        // Mostly the XML text under a length that fits it; now and then the whole block,
        // magic and length included.
        const auto edited = rounds % 8 == 0 ? mutator.mutate(validBlock, 3) : blockOf(mutator.mutate(validText, 3));
        const std::string context = "seed " + std::to_string(seed) + " round " + std::to_string(rounds);
        watchdog.describe(context);
        if (restore(processor, edited))
            ++parsed;
        // getValue is the normalised value, so in range means finite and within 0..1.
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            ASSERT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << context;
        }
        ASSERT_FALSE(processor.parameters.state.getChildWithName("EXTRA").isValid()) << context;
    }
    // Fewer than 200 rounds, on a slow machine, would make a pass here say little.
    EXPECT_GE(rounds, 200) << "too few rounds in the time budget to mean anything";
    RecordProperty("rounds", rounds);
    RecordProperty("parsed", parsed);
    // If no edit ever parsed, only the refusal path would have been tested, never the applying
    // one.
    EXPECT_GT(parsed, 0) << "no edit left a state that parses: the edits are too coarse";
}
