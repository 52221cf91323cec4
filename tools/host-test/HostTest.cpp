// Loads the built Vesk.vst3 through JUCE's own VST3 hosting and checks what hosts and the
// common plug-in validators check, editors included. The jobs a user starts from the window
// (a dropped song, MASTER IT) are driven on the processor itself, which a VST3 host cannot
// reach. Prints a summary and exits non-zero on any miss.
#include "processor/DravonAudioProcessor.h"
#include "tests/common/SyntheticSong.h"
#include "tests/processor/Watchdog.h"
#include "ui/editor/DravonAudioProcessorEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Tallies every check and every miss for the whole run. A miss is printed at once with its
// description, which is why the descriptions carry the values that were actually seen. Sections
// only print headings and do not change the counts.
class Checker
{
public:
    // Counts the check whether or not it passes, so the final total covers passes and misses
    // alike. Only a failed check prints anything.
    void check(bool ok, const juce::String& what)
    {
        ++checks;
        if (!ok)
        {
            ++misses;
            std::cout << "  MISS: " << what << "\n";
        }
    }

    void section(const juce::String& title) { std::cout << title << "\n"; }

    // The result is returned straight from main as the exit status: 0 only when no check missed,
    // and 1 when even one did.
    int finish() const
    {
        std::cout << "\n" << checks << " checks, " << misses << " missed\n";
        return misses == 0 ? 0 : 1;
    }

private:
    int checks = 0;
    int misses = 0;
};

using Plugin = juce::AudioPluginInstance;

// Resolves the argument against the working directory, then climbs parent directories until it
// reaches one with the .vst3 extension. For example, "Plug.vst3/Contents/x86_64-linux/Plug.so"
// climbs up to "Plug.vst3". A path that does not exist stops the loop at once and is returned
// unchanged; the scan later reports it.
juce::File findBundle(const char* argument)
{
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
    while (file.exists() && !file.hasFileExtension(".vst3"))
        file = file.getParentDirectory();
    return file;
}

// The plug-in's own parameters, without the bypass switch that the VST3 wrapper adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters(Plugin& plugin)
{
    // Compares by pointer against the wrapper's bypass parameter. When there is no bypass
    // parameter, the result is null, nothing equals it, and every parameter is kept.
    juce::Array<juce::AudioProcessorParameter*> list;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            list.add(p);
    return list;
}

// Sets a parameter to a legal value near `normalised` (through its own text), as a user
// typing into the host's field would.
void setThroughText(juce::AudioProcessorParameter& p, float normalised)
{
    // Formats the value as text (up to 1024 characters) and parses it back. The parameter is
    // therefore set to a value it can show, such as a step of a stepped control. This keeps the
    // later exact comparisons of saved and restored values from tripping over values that fall
    // between steps.
    p.setValueNotifyingHost(p.getValueForText(p.getText(normalised, 1024)));
}

// Returns the first parameter whose name matches exactly, the bypass switch included, or nullptr.
// Callers treat nullptr as "leave this setting alone".
juce::AudioProcessorParameter* parameterNamed(Plugin& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(256) == name)
            return p;
    return nullptr;
}

// Counts samples that are NaN, infinite or subnormal.
int countBadSamples(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Scans every channel of the buffer but only its first numSamples samples, so numSamples must
    // not exceed the buffer's length. Exact zeros classify as FP_ZERO and are not counted, so
    // digital silence passes.
    int bad = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto kind = std::fpclassify(buffer.getSample(ch, i));
            bad += (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) ? 1 : 0;
        }
    return bad;
}

// Drives the plug-in the way a host's audio callback does. prepare() sizes one two-channel buffer
// to the largest block. Every block then goes through a view of that same memory that is exactly n
// samples long, so the plug-in sees the block size the caller chose.
class Host
{
public:
    explicit Host(Plugin& p) : plugin(p) {}

    void prepare(double rate, int maxBlock)
    {
        // Releasing first makes each call a full re-preparation, so moving from one rate to
        // another starts from a clean state. The buffer keeps at least one sample so that a block
        // size of zero still leaves valid channel pointers for the views.
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails(rate, maxBlock);
        plugin.prepareToPlay(rate, maxBlock);
        buffer.setSize(2, std::max(maxBlock, 1));
        // A VST3 plug-in announces a new latency through the host's message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    // Processes `numSamples` from `source` (a function of the sample index) and calls `sink`
    // with every output block.
    template <typename Source, typename Sink>
    void run(int numSamples, int blockSize, Source source, Sink sink)
    {
        // Splits the run into blocks with a shorter last one. For example, 4800 samples in blocks
        // of 37 give 129 full blocks and one of 27. The absolute start is passed on, so the source
        // sees a continuous sample index across blocks. blockSize must be positive.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min(blockSize, numSamples - start);
            processOne(n, start, source, sink);
        }
    }

    template <typename Source, typename Sink>
    void processOne(int n, int start, Source source, Sink sink)
    {
        // The view aliases the shared buffer without copying, so `n` must not exceed the size
        // given to prepare(). The sink reads the plug-in's output in place. An `n` of zero gives
        // an empty block.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int i = 0; i < n; ++i)
        {
            // The source yields a (left, right) pair, so the plug-in always gets two channels,
            // which matches the stereo layout the bus checks leave in place.
            const auto [l, r] = source(start + i);
            view.setSample(0, i, l);
            view.setSample(1, i, r);
        }
        // Each block gets a fresh, empty MIDI buffer; the plug-in is checked elsewhere to take no
        // MIDI.
        juce::MidiBuffer midi;
        plugin.processBlock(view, midi);
        sink(view, n, start);
    }

    // Kept between calls. Samples past `n` still hold whatever an earlier, longer block left
    // there.
    juce::AudioBuffer<float> buffer;

private:
    Plugin& plugin;
};

// Checks the description the scan produced from the bundle, not anything read from a running
// instance. Each message includes the scanned value, so a miss shows what came back.
void checkDescription(Checker& c, const juce::PluginDescription& d)
{
    c.section("Description");
    c.check(d.name == "Vesk", "name is Vesk (got " + d.name + ")");
    c.check(d.manufacturerName == "Velmora Audio", "vendor is Velmora Audio (got " + d.manufacturerName + ")");
    c.check(d.category == "Fx|Mastering", "category is Fx|Mastering (got " + d.category + ")");
    c.check(d.version == "1.0.0", "version is 1.0.0 (got " + d.version + ")");
    c.check(!d.isInstrument, "an effect, not an instrument");
}

void checkBusLayouts(Checker& c, Plugin& plugin)
{
    c.section("Bus layouts");
    using Set = juce::AudioChannelSet;
    // Builds a layout with one input bus and one output bus.
    const auto layout = [](const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    // These three calls only ask whether a layout would be accepted. Mono in with stereo out must
    // be accepted, and stereo in with mono out must be refused.
    c.check(plugin.checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())), "stereo in, stereo out accepted");
    c.check(plugin.checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())), "mono in, stereo out accepted");
    c.check(!plugin.checkBusesLayoutSupported(layout(Set::stereo(), Set::mono())), "stereo in, mono out refused");
    // This call applies the layout, and it comes last so every later section runs in stereo to
    // match Host's two-channel buffer.
    c.check(plugin.setBusesLayout(layout(Set::stereo(), Set::stereo())), "stereo layout restored");
}

void checkTailAndMidi(Checker& c, Plugin& plugin, Host& host)
{
    c.section("Tail and MIDI");
    // The host asks for the tail in samples at its own rate: half a second at any rate, to
    // within the sample it is rounded to.
    for (double rate : { 44100.0, 96000.0 })
    {
        // Re-prepared at each rate because a tail that the host converts to samples depends on the
        // rate. A tolerance of 0.5 / rate seconds is half a sample, so at 44100 Hz the tail must
        // round to exactly 22050 samples.
        host.prepare(rate, 512);
        const double tail = plugin.getTailLengthSeconds();
        c.check(std::abs(tail - 0.5) <= 0.5 / rate,
                "a tail of 0.5 s at " + juce::String(rate) + " Hz (got " + juce::String(tail) + " s)");
    }
    c.check(!plugin.acceptsMidi(), "takes no MIDI in");
    c.check(!plugin.producesMidi(), "sends no MIDI out");
}

void checkLatency(Checker& c, Plugin& plugin, Host& host)
{
    c.section("Latency against the measured impulse delay");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        host.prepare(rate, 512);
        // Read after prepare(), whose message-loop run lets a latency change announced during
        // preparation arrive. A single 0.5 impulse at sample 0 on both channels goes through 4096
        // samples. The index of the strongest left-channel sample is taken as the measured delay,
        // and the strict `>` keeps the first of equal peaks. A latency of 4096 samples or more
        // could not be measured here.
        const int reported = plugin.getLatencySamples();
        int peakAt = -1;
        float peak = 0.0f;
        host.run(
            4096, 512, [](int i) { return std::pair<float, float>(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f); },
            [&](const juce::AudioBuffer<float>& out, int n, int start) {
                for (int i = 0; i < n; ++i)
                    if (std::abs(out.getSample(0, i)) > peak)
                    {
                        peak = std::abs(out.getSample(0, i));
                        peakAt = start + i;
                    }
            });
        std::cout << "  " << rate << " Hz: reported " << reported << ", measured " << peakAt << "\n";
        // A reported latency of zero fails even when the impulse comes out undelayed, so the
        // plug-in must both delay the signal and report that delay.
        c.check(reported > 0 && reported == peakAt,
                "latency at " + juce::String(rate) + " Hz equals the impulse delay");
    }

    // Bypassed through the host's bypass parameter, the signal keeps the same delay.
    auto* bypass = plugin.getBypassParameter();
    // Without a bypass parameter, the bypass part of the check is skipped after recording the
    // miss.
    c.check(bypass != nullptr, "the plug-in offers a bypass parameter");
    if (bypass == nullptr)
        return;
    // Preparing again clears whatever the previous 96 kHz run left in the plug-in's delay lines
    // before the bypassed run starts.
    host.prepare(48000.0, 512);
    bypass->setValueNotifyingHost(1.0f);
    int bypassedAt = -1;
    host.run(
        4096, 512, [](int i) { return std::pair<float, float>(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f); },
        [&](const juce::AudioBuffer<float>& out, int n, int start) {
            // Looks for the first sample that is exactly 0.5 on both channels, so bypass must pass
            // the impulse through bit for bit. If no such sample appears, bypassedAt stays -1 and
            // the check fails.
            for (int i = 0; i < n; ++i)
                if (bypassedAt < 0 && out.getSample(0, i) == 0.5f && out.getSample(1, i) == 0.5f)
                    bypassedAt = start + i;
        });
    // Bypass is switched off before the latency is read again, so the comparison is against the
    // latency reported while processing normally.
    bypass->setValueNotifyingHost(0.0f);
    std::cout << "  bypassed: reported " << plugin.getLatencySamples() << ", measured " << bypassedAt << "\n";
    c.check(bypassedAt == plugin.getLatencySamples(), "bypassed, the impulse comes out with the reported latency");
}

void checkProcessing(Checker& c, Host& host, const juce::String& state)
{
    c.section("Processing noise and a full-scale square (" + state + ")");
    // Prepared for blocks of up to 4096 samples, the largest used below. The fixed seed makes the
    // noise identical on every run, so a miss can be reproduced.
    host.prepare(48000.0, 4096);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const auto noiseSource = [&](int) { return std::pair<float, float>(uniform(random), uniform(random)); };
    // The sign flips every 50 samples: samples 0 to 49 are +1 and samples 50 to 99 are -1, a
    // 100-sample period (480 Hz at 48 kHz). The right channel is inverted, so the side signal is
    // also at full scale.
    const auto squareSource = [](int i) {
        const float v = ((i / 50) % 2) == 0 ? 1.0f : -1.0f;
        return std::pair<float, float>(v, -v);
    };
    int bad = 0;
    const auto sink = [&](const juce::AudioBuffer<float>& out, int n, int) { bad += countBadSamples(out, n); };

    for (int block : { 1, 7, 37, 64, 512, 4096 })
    {
        // One-sample blocks get 4800 samples (0.1 s at 48 kHz); the other sizes get 24000 (0.5 s)
        // each. Noise and the square run back to back for each size without re-preparation.
        host.run(block == 1 ? 4800 : 24000, block, noiseSource, sink);
        host.run(block == 1 ? 4800 : 24000, block, squareSource, sink);
    }
    // Forty blocks of random length from 0 to 4096 inclusive, alternating between noise and the
    // square. std::function gives both lambdas one type so the conditional compiles. Each of these
    // blocks starts at index 0, so the square restarts its phase every time.
    std::uniform_int_distribution<int> sizes(0, 4096);
    for (int k = 0; k < 40; ++k)
        host.processOne(sizes(random), 0,
                        k % 2 == 0 ? std::function<std::pair<float, float>(int)>(noiseSource)
                                   : std::function<std::pair<float, float>(int)>(squareSource),
                        sink);
    // Four empty blocks: a host may call processBlock with zero samples.
    for (int k = 0; k < 4; ++k)
        host.processOne(0, 0, noiseSource, sink);
    // One verdict covers every block in the section, at every size and with both sources.
    c.check(bad == 0, "no NaN, infinity or subnormal out (" + juce::String(bad) + " bad samples)");
}

void checkParameterTexts(Checker& c, Plugin& plugin)
{
    c.section("Parameter text and value round trips");
    const auto params = ownParameters(plugin);
    // Counts only the plug-in's own parameters, excluding the wrapper's bypass.
    c.check(params.size() == 75, "75 parameters (got " + juce::String(params.size()) + ")");
    int misses = 0;
    for (auto* p : params)
    {
        // For each probe value and the default: value to text to value to text must give back the
        // same text. The values may differ where the text rounds them; only the text has to be
        // stable. An empty text also counts as a miss.
        for (float v : { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f, p->getDefaultValue() })
        {
            const auto text = p->getText(v, 1024);
            const auto back = p->getValueForText(text);
            const auto again = p->getText(back, 1024);
            if (text.isEmpty() || again != text)
            {
                ++misses;
                std::cout << "  " << p->getName(64) << ": " << v << " -> \"" << text << "\" -> " << back << " -> \""
                          << again << "\"\n";
            }
            // The value a parameter stores after setValue must be a fixed point: storing it a
            // second time may move it by no more than 1e-6. Misses here are counted but not
            // printed.
            p->setValue(v);
            const float set = p->getValue();
            p->setValue(set);
            if (std::abs(p->getValue() - set) > 1e-6f)
                ++misses;
        }
        // Each parameter returns to its default before the next is probed, so later sections start
        // from defaults.
        p->setValue(p->getDefaultValue());
    }
    c.check(misses == 0, "every text and value round trip holds (" + juce::String(misses) + " misses)");
}

void checkAutomation(Checker& c, Plugin& plugin, Host& host)
{
    c.section("Parameter changes every 32 samples while processing");
    // 3000 blocks of 32 samples make 96000 samples, two seconds at 48 kHz. Before each block,
    // three randomly picked parameters jump to random values, so parameter changes land every 32
    // samples.
    host.prepare(48000.0, 512);
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto params = ownParameters(plugin);
    int bad = 0;
    for (int block = 0; block < 3000; ++block)
    {
        for (int k = 0; k < 3; ++k)
        {
            auto* p = params[static_cast<int>(unit(random) * static_cast<float>(params.size() - 1))];
            p->setValueNotifyingHost(unit(random));
        }
        host.processOne(
            32, block * 32, [&](int) { return std::pair<float, float>(unit(random) - 0.5f, unit(random) - 0.5f); },
            [&](const juce::AudioBuffer<float>& out, int n, int) { bad += countBadSamples(out, n); });
    }
    c.check(bad == 0, "finite output under automation (" + juce::String(bad) + " bad samples)");
    // Restores the defaults through the host path so the later sections start from them.
    for (auto* p : params)
        p->setValueNotifyingHost(p->getDefaultValue());
}

void checkState(Checker& c, Plugin& plugin)
{
    c.section("State save, randomise, restore");
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto params = ownParameters(plugin);
    // Randomised through text so that each value is one the parameter can hold exactly, which the
    // 1e-6 comparison below needs.
    for (auto* p : params)
        setThroughText(*p, unit(random));

    std::vector<float> saved;
    for (auto* p : params)
        saved.push_back(p->getValue());
    juce::MemoryBlock first;
    plugin.getStateInformation(first);

    // The second randomisation continues the same generator, so the values differ from the saved
    // ones. The restore then has to change every parameter, and a restore that did nothing would
    // show up as misses.
    for (auto* p : params)
        setThroughText(*p, unit(random));
    plugin.setStateInformation(first.getData(), static_cast<int>(first.getSize()));

    int off = 0;
    for (int i = 0; i < params.size(); ++i)
        if (std::abs(params[i]->getValue() - saved[static_cast<std::size_t>(i)]) > 1e-6f)
        {
            ++off;
            std::cout << "  " << params[i]->getName(64) << ": " << params[i]->getValue() << " instead of "
                      << saved[static_cast<std::size_t>(i)] << "\n";
        }
    c.check(off == 0, "every value restored within 1e-6 (" + juce::String(off) + " off)");

    // MemoryBlock equality compares size and bytes, so saving again right after a restore must
    // reproduce the first save exactly.
    juce::MemoryBlock second;
    plugin.getStateInformation(second);
    c.check(first == second, "the re-saved state is byte-identical");

    for (auto* p : params)
        p->setValueNotifyingHost(p->getDefaultValue());
}

void checkSilence(Checker& c, Plugin& plugin, Host& host)
{
    c.section("Digital silence in");
    // Runs once with Dither set to "Off" and once to "16-bit", each parsed through the parameter's
    // own text. If no parameter is named Dither, both passes run with the current setting. Each
    // pass re-prepares and feeds 20 s of zeros at 48 kHz (960000 samples in 1875 blocks). The
    // loudest sample on either channel must stay at or below the threshold.
    for (const auto& dither : { juce::String("Off"), juce::String("16-bit") })
    {
        if (auto* p = parameterNamed(plugin, "Dither"))
            p->setValueNotifyingHost(p->getValueForText(dither));
        host.prepare(48000.0, 512);
        float peak = 0.0f;
        host.run(
            48000 * 20, 512, [](int) { return std::pair<float, float>(0.0f, 0.0f); },
            [&](const juce::AudioBuffer<float>& out, int n, int) {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        peak = std::max(peak, std::abs(out.getSample(ch, i)));
            });
        std::cout << "  dither " << dither << ": peak " << peak << "\n";
        c.check(peak <= 1.32e-4f, "20 s of silence stays at or below 1.32e-4 (dither " + dither + ")");
    }
    // Dither goes back to its default so the later sections are not affected by the last pass.
    if (auto* p = parameterNamed(plugin, "Dither"))
        p->setValueNotifyingHost(p->getDefaultValue());
}

//==============================================================================
// A host keeps the plug-in's state inside its own: the component's bytes start with the
// plug-in's block ("VC2!", a length, the XML, a zero), followed by the framework's private
// data. These helpers reach the plug-in's XML inside a saved host state and put a changed
// one back, as a project file edited between sessions would.
juce::XmlElement* componentElement(juce::XmlElement& hostXml) { return hostXml.getChildByName("IComponent"); }

// The host state is binary-wrapped XML whose IComponent text is base64. The length is
// little-endian in bytes 4 to 7, after the four marker bytes. The block spans the 8-byte header,
// the XML, and one terminating byte, and is clamped to the data size; for a length of 300 the
// block is 309 bytes. Everything after the block goes to `tail`. Any parse failure, or fewer than
// 9 bytes, returns nullptr and leaves `tail` untouched.
std::unique_ptr<juce::XmlElement> pluginXmlIn(const juce::MemoryBlock& hostState, juce::MemoryBlock* tail = nullptr)
{
    const auto hostXml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* component = hostXml != nullptr ? componentElement(*hostXml) : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding(component->getAllSubText()) || bytes.getSize() < 9)
        return nullptr;
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    const auto length = static_cast<std::size_t>(b[4]) | (static_cast<std::size_t>(b[5]) << 8)
                        | (static_cast<std::size_t>(b[6]) << 16) | (static_cast<std::size_t>(b[7]) << 24);
    const auto blockSize = std::min(bytes.getSize(), 8 + length + 1);
    if (tail != nullptr)
        tail->replaceAll(b + blockSize, bytes.getSize() - blockSize);
    return juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(blockSize));
}

// Requires a host state from which pluginXmlIn can read a plug-in block, because its IComponent
// element is used without a null check. A fresh header and XML block is built from `pluginXml`,
// and the original tail is appended after it. The host state is then parsed again, and only the
// IComponent text is replaced.
juce::MemoryBlock withPluginXml(const juce::MemoryBlock& hostState, const juce::XmlElement& pluginXml)
{
    juce::MemoryBlock tail;
    pluginXmlIn(hostState, &tail);
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary(pluginXml, component);
    component.append(tail.getData(), tail.getSize());

    auto hostXml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* element = componentElement(*hostXml);
    element->deleteAllTextElements();
    element->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*hostXml, result);
    return result;
}

// The plug-in's "EXTRA" element as the instance saves it now.
std::unique_ptr<juce::XmlElement> savedExtra(Plugin& plugin)
{
    // Returns a copy because the parsed state that owns the element is destroyed when the function
    // returns. It returns nullptr when the state cannot be read or has no EXTRA element.
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    const auto xml = pluginXmlIn(state);
    if (xml == nullptr)
        return nullptr;
    if (const auto* extra = xml->getChildByName("EXTRA"))
        return std::make_unique<juce::XmlElement>(*extra);
    return nullptr;
}

// Songs load in the background: waits until the saved state names the loaded song.
bool waitForSavedSong(Plugin& plugin, const juce::String& path)
{
    // Up to 3000 polls with a 10 ms sleep after each, about 30 s plus the time each save takes.
    // The message loop is not run while waiting.
    for (int i = 0; i < 3000; ++i)
    {
        if (const auto extra = savedExtra(plugin); extra != nullptr && extra->getStringAttribute("song") == path)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

juce::File writeSongFile(const juce::File& folder)
{
    const auto file = folder.getChildFile("project song.wav");
    // Three seconds of stereo at 48 kHz. The left channel is a 220 Hz sine and the right a 440 Hz
    // sine (220 × (ch + 1)), both at an amplitude of 0.25.
    juce::AudioBuffer<float> audio(2, 3 * 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample(ch, i,
                            0.25f
                                * static_cast<float>(
                                    std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (ch + 1) * i / 48000.0)));
    // Deleted first so that the stream writes a new file instead of continuing after an old one's
    // contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    // The writer takes ownership of the stream only when it is created. The stream is therefore
    // released after that test; on failure the unique_ptr still deletes it, and an empty File is
    // returned, which fails existsAsFile().
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    // The writer finishes the file when it is destroyed on return.
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

void checkProjectReopen(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    c.section("Project saved with a song and a report, reopened in a fresh instance");
    // A new uniquely named folder under the temp directory, removed at the end of the section.
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vesk-host-", "");
    folder.createDirectory();
    const auto songFile = writeSongFile(folder);
    c.check(songFile.existsAsFile(), "song file written");

    juce::String error;
    auto first = format.createInstanceFromDescription(description, 48000.0, 512, error);
    c.check(first != nullptr, "first instance (" + error + ")");
    if (first == nullptr || !songFile.existsAsFile())
        return;

    // The session: a few settings, a song and a report, as Master It would have left them.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto firstParams = ownParameters(*first);
    // Every seventh parameter (indexes 0, 7, 14, ...) gets a random value through its text, with
    // the seed fixed at 11.
    for (int i = 0; i < firstParams.size(); i += 7)
        setThroughText(*firstParams[i], unit(random));
    juce::MemoryBlock session;
    first->getStateInformation(session);
    auto pluginXml = pluginXmlIn(session);
    c.check(pluginXml != nullptr && pluginXml->hasTagName("DRAVON"), "the host state holds the plug-in's DRAVON state");
    if (pluginXml == nullptr)
        return;
    // Any existing EXTRA element is replaced with one that names the song and carries a report
    // with a blank line, warnings, and three numbers. The numbers are stored as attribute text.
    pluginXml->deleteAllChildElementsWithTagName("EXTRA");
    auto* extra = pluginXml->createNewChildElement("EXTRA");
    extra->setAttribute("song", songFile.getFullPathName());
    extra->setAttribute("report", "Trimmed the input by 1.5 dB\n\nRaised the loudness to -14.0 LUFS");
    extra->setAttribute("warnings", "Mind the low end");
    extra->setAttribute("targetLufs", -14.0);
    extra->setAttribute("outLufs", -13.9);
    extra->setAttribute("outTp", -1.2);
    const auto edited = withPluginXml(session, *pluginXml);
    // The edited state goes back into the first instance, which should start loading the named
    // song. The wait passes only once its own saved state names that song.
    first->setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));
    c.check(waitForSavedSong(*first, songFile.getFullPathName()), "the first instance loads the song");

    // The project is captured after the load, together with the parameter values and the extras.
    // The first instance is destroyed before the second is made, as when a project is closed and
    // reopened.
    juce::MemoryBlock project;
    first->getStateInformation(project);
    std::vector<float> values;
    for (auto* p : firstParams)
        values.push_back(p->getValue());
    const auto firstExtra = savedExtra(*first);
    first.reset();

    // Reopening the project: a fresh instance gets the saved state.
    auto second = format.createInstanceFromDescription(description, 48000.0, 512, error);
    c.check(second != nullptr, "fresh instance (" + error + ")");
    if (second == nullptr || firstExtra == nullptr)
        return;
    second->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    c.check(waitForSavedSong(*second, songFile.getFullPathName()), "the fresh instance loads the song");

    const auto secondParams = ownParameters(*second);
    int off = 0;
    // Comparing by index requires both instances to list their parameters in the same order.
    for (int i = 0; i < secondParams.size(); ++i)
        if (std::abs(secondParams[i]->getValue() - values[static_cast<std::size_t>(i)]) > 1e-6f)
            ++off;
    c.check(off == 0, "every parameter restored (" + juce::String(off) + " off)");

    const auto secondExtra = savedExtra(*second);
    c.check(secondExtra != nullptr, "the fresh instance saves its extras");
    if (secondExtra == nullptr)
        return;
    // getStringAttribute returns an empty string for a missing attribute, so hasAttribute is also
    // required. Otherwise an attribute missing from both states would pass as equal.
    for (const auto* key : { "report", "warnings", "targetLufs", "outLufs", "outTp" })
        c.check(secondExtra->getStringAttribute(key) == firstExtra->getStringAttribute(key)
                    && secondExtra->hasAttribute(key),
                juce::String("report attribute ") + key + " restored");
    // The blank line has to survive the trip through an XML attribute and two state saves.
    c.check(secondExtra->getStringAttribute("report").contains("\n\n"), "the report keeps its blank line");

    second.reset();
    folder.deleteRecursively();
}

// Each setting is parsed through its parameter's own text. A name that matches no parameter is
// skipped without a miss.
void switchEveryStageOn(Plugin& plugin)
{
    const std::pair<const char*, const char*> settings[] {
        { "Tone 125", "4" },       { "Low Cut", "40" },      { "Bell 2 Gain", "-3" }, { "Bass Mono", "120" },
        { "Width", "140" },        { "Multiband On", "On" }, { "Glue On", "On" },     { "Warmth On", "On" },
        { "Warmth Type", "Tube" }, { "Clipper", "60" },      { "Push", "6" },         { "Space", "Car Stereo" },
        { "Dither", "16-bit" },
    };
    for (const auto& [name, text] : settings)
        if (auto* p = parameterNamed(plugin, name))
            p->setValueNotifyingHost(p->getValueForText(text));
}

//==============================================================================
// Editors, as strict validators open them: before any preparation, at a rate and block size
// of zero, while audio runs on another thread, and closed while background jobs run. Without
// a display no window goes on the desktop: each is made, given a size, left to its poll for a
// few ticks and deleted, as a host does around showing it. The hosted plug-in's window ticks
// on the plug-in's own message thread; the processor's own window (last section) ticks here.
constexpr int pollTickMs = 33;
constexpr double musicRate = 48000.0;
// Long enough that loading it and mastering it take a while on a fast machine.
constexpr double longSongSeconds = 60.0;

// Runs this thread's message loop for `ms` milliseconds, delivering messages posted to it
// meanwhile.
void runMessageLoop(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Runs the message loop until `done` holds, for at most `limitMs`; true when it held.
bool runMessageLoopUntil(const std::function<bool()>& done, int limitMs)
{
    // Checks `done` before each 10 ms slice, so a limit of 2000 allows at most 200 slices. `done`
    // is checked once more after the limit, so a condition met during the last slice still counts.
    for (int waited = 0; waited < limitMs && !done(); waited += 10)
        runMessageLoop(10);
    return done();
}

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Opens the plug-in's window as a host does, lets it tick and closes it; false when no window
// came, or the plug-in still counts one afterwards.
bool openTickAndClose(juce::AudioProcessor& plugin, int ticks)
{
    // createEditorIfNeeded makes the editor that the plug-in then counts as active. Deleting it
    // must clear that record, so a true result means both the editor existed and the plug-in let
    // go of it.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    editor->setSize(1024, 656);
    runMessageLoop(ticks * pollTickMs);
    editor.reset();
    return plugin.getActiveEditor() == nullptr;
}

// Processes `n` samples of the music from `start` (wrapping round) in one block; returns the
// bad samples that came out and raises `peak` to the largest magnitude out.
int processMusic(juce::AudioProcessor& plugin, const SyntheticSong& music, std::size_t start, int n, float& peak)
{
    // At least one sample is allocated so that an `n` of zero still has valid channels. Reads wrap
    // around the song: in a 192000-sample song, starting at 191900 with n = 512 reads 191900 to
    // 191999 and then 0 to 411. The song must not be empty, and `peak` only ever rises.
    juce::AudioBuffer<float> buffer(2, std::max(n, 1));
    for (int i = 0; i < n; ++i)
    {
        const auto at = (start + static_cast<std::size_t>(i)) % music.left.size();
        buffer.setSample(0, i, music.left[at]);
        buffer.setSample(1, i, music.right[at]);
    }
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 0, n);
    juce::MidiBuffer midi;
    plugin.processBlock(view, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(view.getSample(ch, i)));
    return countBadSamples(view, n);
}

// A host's audio thread: runs blocks of programme material through the plug-in until it is
// stopped, and counts the samples that come out NaN, infinite or subnormal.
class AudioThread
{
public:
    // `thread` is declared last, so it is constructed after every other member and run() never
    // sees an unmade field.
    AudioThread(juce::AudioProcessor& p, const SyntheticSong& musicToPlay, int blockSizeToUse)
        : plugin(p), music(musicToPlay), blockSize(blockSizeToUse), thread([this] { run(); })
    {
    }

    // Destruction stops and joins, so an AudioThread going out of scope never leaves its thread
    // processing a plug-in that is about to go.
    ~AudioThread() { stop(); }

    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // The loop sees the flag only between blocks, so stop() returns after the block in progress
    // finishes. Calling it a second time does nothing, because the thread is no longer joinable.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int badSamples() const { return bad.load(); }
    int blocks() const { return count.load(); }
    float peak() const { return loudest.load(); }

private:
    // Only this thread writes `loudest`, so reading it, raising it in a local copy, and storing it
    // back cannot lose an update. Readers on other threads see the value of the last finished
    // block.
    void run()
    {
        std::size_t at = 0;
        while (running.load())
        {
            float blockPeak = loudest.load();
            bad += processMusic(plugin, music, at, blockSize, blockPeak);
            loudest = blockPeak;
            at = (at + static_cast<std::size_t>(blockSize)) % music.left.size();
            ++count;
            // Faster than real time, yet leaving the other threads room to run.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioProcessor& plugin;
    const SyntheticSong& music;
    const int blockSize;
    // Atomic because the test thread reads these counters while this thread writes them.
    std::atomic<bool> running { true };
    std::atomic<int> bad { 0 };
    std::atomic<int> count { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread thread; // last: it starts once everything above is made
};

// Every editor check gets its own instance at 48 kHz with blocks of 512, so one check's state
// cannot carry into the next. A failure counts as a miss and returns nullptr.
std::unique_ptr<Plugin> freshInstance(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription(d, musicRate, 512, error);
    c.check(plugin != nullptr, "a fresh instance (" + error + ")");
    return plugin;
}

void checkEditorBeforePreparation(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d,
                                  const SyntheticSong& music)
{
    c.section("Editor opened before any prepareToPlay");
    auto plugin = freshInstance(c, format, d);
    if (plugin == nullptr)
        return;
    c.check(plugin->hasEditor(), "the plug-in says it has an editor");
    {
        // The host's window takes the size of the plug-in's own: a sign that the plug-in
        // made its window behind the VST3 view.
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        const auto size = editor != nullptr ? editor->getBounds() : juce::Rectangle<int>();
        std::cout << "  the editor opens at " << size.getWidth() << " x " << size.getHeight() << "\n";
        // Width must be at least 768, and width and height must keep the 1280 : 820 proportion.
        // Cross-multiplying leaves room for a height one pixel off. At 1024 x 656, 1024 × 820 and
        // 656 × 1280 both equal 839680, a difference of 0.
        c.check(size.getWidth() >= 768 && std::abs(size.getWidth() * 820 - size.getHeight() * 1280) <= 1280,
                "the editor opens at a size of the plug-in window's proportions (1280 x 820, scaled)");
    }
    // The inner scope has already deleted the first editor, so this opens a new one.
    c.check(openTickAndClose(*plugin, 3), "the editor opens, ticks and closes before any prepareToPlay");

    // Opened again and kept open while the host prepares and plays.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    c.check(editor != nullptr, "the editor opens again");
    Host host(*plugin);
    host.prepare(musicRate, 512);
    int bad = 0;
    float peak = 0.0f;
    // The whole four-second song in blocks of 512 from this thread, with the window open. A peak
    // above 0.01 shows the music actually came out, not just finite silence.
    for (std::size_t at = 0; at < music.left.size(); at += 512)
        bad += processMusic(*plugin, music, at, 512, peak);
    runMessageLoop(3 * pollTickMs);
    editor.reset();
    c.check(bad == 0 && peak > 0.01f, "then prepared, it plays the music through, all finite (" + juce::String(bad)
                                          + " bad samples, peak " + juce::String(peak) + ")");
    plugin->releaseResources();
}

void checkEditorAtZeroRate(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d,
                           const SyntheticSong& music)
{
    c.section("Editor after prepareToPlay with a sample rate and block size of zero");
    auto plugin = freshInstance(c, format, d);
    if (plugin == nullptr)
        return;
    Host host(*plugin);
    // With a block size of zero, Host's buffer still holds one sample, and only empty blocks are
    // sent until the next preparation.
    host.prepare(0.0, 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    c.check(editor != nullptr, "the editor opens");
    if (editor != nullptr)
        editor->setSize(1024, 656);
    runMessageLoop(3 * pollTickMs);
    // A block size of zero allows only empty blocks (the VST3 wrapper's own buffers hold no
    // more than the size announced); a rate of zero with a real block size gets real blocks.
    int bad = 0;
    float peak = 0.0f;
    bad += processMusic(*plugin, music, 0, 0, peak);
    runMessageLoop(pollTickMs);
    host.prepare(0.0, 512);
    for (int n : { 512, 64, 0, 512 })
        bad += processMusic(*plugin, music, 0, n, peak);
    runMessageLoop(2 * pollTickMs);
    c.check(bad == 0, "an empty block, then at a rate of zero blocks of 512, 64, 0 and 512 samples, come out "
                      "finite ("
                          + juce::String(bad) + " bad samples)");

    // A usable preparation later, the window still open.
    host.prepare(musicRate, 512);
    // One second at 48 kHz: 94 blocks, the last starting at sample 47616. `bad` keeps its earlier
    // count, so this final check also covers the zero-rate blocks.
    for (std::size_t at = 0; at < 48000; at += 512)
        bad += processMusic(*plugin, music, at, 512, peak);
    runMessageLoop(2 * pollTickMs);
    editor.reset();
    c.check(plugin->getActiveEditor() == nullptr, "the editor closes");
    c.check(bad == 0 && peak > 0.01f, "prepared at 48 kHz afterwards, it plays the music through, all finite ("
                                          + juce::String(bad) + " bad samples, peak " + juce::String(peak) + ")");
    plugin->releaseResources();
}

void checkEditorWhileAudioRuns(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d,
                               const SyntheticSong& music)
{
    c.section("Editor opened and closed 20 times while audio runs on another thread");
    auto plugin = freshInstance(c, format, d);
    if (plugin == nullptr)
        return;
    Host host(*plugin);
    host.prepare(musicRate, 512);
    AudioThread audio(*plugin, music, 512);
    // Twenty cycles of opening, about 66 ms of message loop, and closing, while the audio thread
    // processes a block roughly every 2 ms. `opened` counts only the cycles where the editor came
    // and the plug-in let go of it.
    int opened = 0;
    for (int i = 0; i < 20; ++i)
        opened += openTickAndClose(*plugin, 2) ? 1 : 0;
    audio.stop();
    std::cout << "  " << audio.blocks() << " blocks processed meanwhile\n";
    c.check(opened == 20, "20 editors opened and closed (" + juce::String(opened) + ")");
    c.check(audio.blocks() > 0 && audio.badSamples() == 0 && audio.peak() > 0.01f,
            "the audio thread's output stays finite throughout (" + juce::String(audio.badSamples()) + " bad samples)");
    plugin->releaseResources();
}

// Writes `seconds` of programme material as a 24-bit WAV file.
juce::File writeMusicFile(const juce::File& file, double seconds)
{
    // Built the same way as the in-memory programme material, at 48 kHz and written as 24-bit. The
    // writer owns the stream only once it exists, hence the release after the null check.
    const auto song = makeProgrammeSong(seconds, musicRate);
    const float* channels[] = { song.left.data(), song.right.data() };
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), musicRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromFloatArrays(channels, 2, static_cast<int>(song.left.size()));
    return file;
}

// Asks the hosted plug-in to load a song the way a host reaches it: a restored project state
// that names the song.
void restoreStateNamingSong(Plugin& plugin, const juce::File& song)
{
    // Only the song attribute goes into a fresh EXTRA element. When the current state cannot be
    // read, nothing is restored and no load starts.
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    auto xml = pluginXmlIn(state);
    if (xml == nullptr)
        return;
    xml->deleteAllChildElementsWithTagName("EXTRA");
    xml->createNewChildElement("EXTRA")->setAttribute("song", song.getFullPathName());
    const auto edited = withPluginXml(state, *xml);
    plugin.setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));
}

// True once the saved state names the song, which is taken as the sign that its load has finished.
bool savedSongIs(Plugin& plugin, const juce::File& song)
{
    const auto extra = savedExtra(plugin);
    return extra != nullptr && extra->getStringAttribute("song") == song.getFullPathName();
}

void checkHostedEditorClosedWhileLoading(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d,
                                         const SyntheticSong& music, const juce::File& longSong)
{
    c.section("Hosted editor closed, and the plug-in destroyed, while a song loads");
    auto plugin = freshInstance(c, format, d);
    if (plugin == nullptr)
        return;
    Host host(*plugin);
    host.prepare(musicRate, 512);
    AudioThread audio(*plugin, music, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    c.check(editor != nullptr, "the editor opens");
    if (editor != nullptr)
        editor->setSize(1024, 656);
    runMessageLoop(2 * pollTickMs);
    restoreStateNamingSong(*plugin, longSong);
    runMessageLoop(pollTickMs);
    // Sampled about one tick after the restore and used only in the printed report. The check
    // passes whether the load had finished or not.
    const bool loadingAtClose = !savedSongIs(*plugin, longSong);
    auto start = std::chrono::steady_clock::now();
    {
        // The Watchdog is given 10 seconds and is destroyed as soon as the deletion returns, so it
        // spans only the close itself.
        const Watchdog watchdog(std::chrono::seconds(10), "closing the hosted editor while a song loads");
        editor.reset();
    }
    std::cout << "  closed in " << millisecondsSince(start) << " ms, the load "
              << (loadingAtClose ? "still running" : "already done") << "\n";
    c.check(plugin->getActiveEditor() == nullptr, "the editor closes while the song loads");

    // Opened and closed once more, then the plug-in goes while the load may still run.
    c.check(openTickAndClose(*plugin, 1), "the editor opens and closes again");
    // The audio thread stops before releaseResources, so processBlock is never running while
    // resources are released.
    audio.stop();
    c.check(audio.badSamples() == 0,
            "the output stays finite throughout (" + juce::String(audio.badSamples()) + " bad samples)");
    const bool loadingAtDestruction = !savedSongIs(*plugin, longSong);
    plugin->releaseResources();
    start = std::chrono::steady_clock::now();
    {
        // A longer allowance of 30 s, because destroying the plug-in may have to wait for the
        // background load.
        const Watchdog watchdog(std::chrono::seconds(30), "destroying the hosted plug-in while a song loads");
        plugin.reset();
    }
    std::cout << "  destroyed in " << millisecondsSince(start) << " ms, the load "
              << (loadingAtDestruction ? "still running" : "already done") << "\n";
}

// Searches depth first: the component itself, then each child subtree in order. It returns the
// first button whose text matches exactly, or nullptr.
juce::Button* findButton(juce::Component& root, const juce::String& text)
{
    if (auto* button = dynamic_cast<juce::Button*>(&root); button != nullptr && button->getButtonText() == text)
        return button;
    for (auto* child : root.getChildren())
        if (auto* found = findButton(*child, text))
            return found;
    return nullptr;
}

const char* masterItStateName(const DravonAudioProcessor& processor)
{
    static const char* const names[] { "idle", "running", "finished", "failed" };
    // The state is clamped to 0 through 3 before indexing, so an out-of-range value prints as the
    // nearest end: -1 gives "idle" and 7 gives "failed".
    return names[juce::jlimit(0, 3, static_cast<int>(processor.getJobStatus().masterItState.load()))];
}

// A host cannot press the editor's buttons or drop files on it through the VST3 interface,
// and without a display no events reach the hosted window: the jobs a user starts from the
// window are started here on the processor itself, through its own window, as the user does.
void checkOwnEditorClosedWhileJobsRun(Checker& c, const SyntheticSong& music, const juce::File& longSong,
                                      const juce::File& otherSong)
{
    c.section("The processor's own window closed, and the processor destroyed, while a load and Master It run");
    // Made directly rather than through VST3, so its own window type and job status can be
    // reached.
    auto processor = std::make_unique<DravonAudioProcessor>();
    processor->setRateAndBufferSizeDetails(musicRate, 512);
    processor->prepareToPlay(musicRate, 512);
    // A reference into the processor, used only while the processor lives. It is last read before
    // processor.reset().
    const auto& jobs = processor->getJobStatus();
    AudioThread audio(*processor, music, 512);

    const auto openWindow = [&processor] {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        if (editor != nullptr)
            editor->setSize(1024, 656);
        return editor;
    };
    // Dropped on the window's top left corner, away from the reference card.
    const auto drop = [](juce::AudioProcessorEditor* editor, const juce::File& file) {
        if (auto* window = dynamic_cast<DravonAudioProcessorEditor*>(editor))
            window->filesDropped({ file.getFullPathName() }, 4, 4);
    };
    const auto closeWithin = [](std::unique_ptr<juce::AudioProcessorEditor>& editor, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        {
            const Watchdog watchdog(std::chrono::seconds(10), what);
            editor.reset();
        }
        return millisecondsSince(start);
    };

    // A song dropped on the window; the window closes while it loads.
    auto editor = openWindow();
    c.check(dynamic_cast<DravonAudioProcessorEditor*>(editor.get()) != nullptr, "the processor makes its window");
    runMessageLoop(2 * pollTickMs);
    // A load that finishes very quickly may already be over when songLoading is read, so a change
    // in the count of load results also shows that the drop started one.
    const auto resultsBefore = jobs.loadResults.load();
    drop(editor.get(), longSong);
    c.check(jobs.songLoading.load() || jobs.loadResults.load() != resultsBefore, "the dropped song starts loading");
    runMessageLoop(2 * pollTickMs);
    bool running = jobs.songLoading.load();
    auto closedIn = closeWithin(editor, "closing the window while a song loads");
    std::cout << "  closed in " << closedIn << " ms, the load " << (running ? "still running" : "already done") << "\n";

    // MASTER IT pressed on a new window once it shows the loaded song; closed while it runs.
    editor = openWindow();
    // Up to 20 s for the load to finish, with the message loop running so the new window can show
    // the song.
    c.check(runMessageLoopUntil([&] { return !jobs.songLoading.load() && processor->getSong() != nullptr; }, 20000),
            "the song loads with the window closed and opened again");
    auto* masterIt = editor != nullptr ? findButton(*editor, "MASTER IT") : nullptr;
    c.check(masterIt != nullptr, "the window has a MASTER IT button");
    if (masterIt != nullptr)
    {
        // The button may be disabled until the window catches up with the loaded song, so this
        // waits for it. The click is delivered through the message loop, which the following wait
        // runs.
        c.check(runMessageLoopUntil([&] { return masterIt->isEnabled(); }, 2000),
                "MASTER IT is enabled for the loaded song");
        masterIt->triggerClick();
    }
    // The atomic state is stored as a 32-bit integer, so the idle enumerator is converted to
    // match.
    const auto idle = static_cast<std::int32_t>(BackgroundJobState::idle);
    c.check(runMessageLoopUntil([&] { return jobs.masterItState.load() != idle; }, 2000), "MASTER IT starts a run");
    runMessageLoop(2 * pollTickMs);
    // Read before closing, so the report shows what the job was doing while the window closed.
    const auto* stateAtClose = masterItStateName(*processor);
    closedIn = closeWithin(editor, "closing the window while Master It runs");
    std::cout << "  closed in " << closedIn << " ms, Master It " << stateAtClose << "\n";

    // Another song dropped on a new window while Master It may still run; the window closes
    // and the processor goes, as a host removing the plug-in does.
    editor = openWindow();
    runMessageLoop(pollTickMs);
    // The second song is a copy of the first at a different path, so it starts a new load instead
    // of matching the loaded song.
    drop(editor.get(), otherSong);
    runMessageLoop(pollTickMs);
    running = jobs.songLoading.load();
    closedIn = closeWithin(editor, "closing the window while a song loads and Master It runs");
    std::cout << "  closed in " << closedIn << " ms, the load " << (running ? "still running" : "already done")
              << ", Master It " << masterItStateName(*processor) << "\n";
    // The audio thread stops before release and destruction, mirroring a host that stops its
    // callback before removing a plug-in.
    audio.stop();
    c.check(audio.badSamples() == 0 && audio.peak() > 0.01f,
            "the audio thread's output stays finite throughout (" + juce::String(audio.badSamples()) + " bad samples)");
    processor->releaseResources();
    const auto start = std::chrono::steady_clock::now();
    {
        const Watchdog watchdog(std::chrono::seconds(30), "destroying the processor while a load and Master It run");
        processor.reset();
    }
    std::cout << "  destroyed in " << millisecondsSince(start) << " ms\n";
}

void checkEditors(Checker& c, juce::VST3PluginFormat& format, const juce::PluginDescription& d)
{
    // Four seconds of programme material in memory, shared by the editor checks and their audio
    // threads.
    const auto music = makeProgrammeSong(4.0, musicRate);
    checkEditorBeforePreparation(c, format, d, music);
    checkEditorAtZeroRate(c, format, d, music);
    checkEditorWhileAudioRuns(c, format, d, music);

    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vesk-editors-", "");
    folder.createDirectory();
    // The long song is written once and copied, giving two paths with the same content. The two
    // sections with background jobs run only when both files exist.
    const auto longSong = writeMusicFile(folder.getChildFile("long song.wav"), longSongSeconds);
    const auto otherSong = folder.getChildFile("other song.wav");
    c.check(longSong.existsAsFile() && longSong.copyFileTo(otherSong), "long song files written");
    if (longSong.existsAsFile() && otherSong.existsAsFile())
    {
        checkHostedEditorClosedWhileLoading(c, format, d, music, longSong);
        checkOwnEditorClosedWhileJobsRun(c, music, longSong, otherSong);
    }
    folder.deleteRecursively();
}
} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 marks wrong usage; the checks themselves only ever give 0 or 1.
    if (argc < 2)
    {
        std::cerr << "usage: vesk_host_test <Vesk.vst3 or a file inside it>\n";
        return 2;
    }
    // Sets up the message manager before any plug-in is loaded, because the checks run its
    // dispatch loop. It is declared before the plug-in, so it outlives it.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    Checker c;

    const auto bundle = findBundle(argv[1]);
    std::cout << "Loading " << bundle.getFullPathName() << "\n";
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Scans the bundle for the plug-in types it holds. More than one is a miss, but the first is
    // still used below.
    format.findAllTypesForFile(found, bundle.getFullPathName());
    c.check(found.size() == 1, "the bundle holds one plug-in");
    if (found.isEmpty())
        return c.finish();
    checkDescription(c, *found[0]);

    juce::String error;
    auto plugin = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    c.check(plugin != nullptr, "the plug-in instantiates (" + error + ")");
    if (plugin == nullptr)
        return c.finish();

    // One Host serves all of the following sections on one instance, so their order matters. The
    // bus check leaves stereo in place, and the second processing pass relies on the settings
    // switchEveryStageOn leaves behind.
    Host host(*plugin);
    checkBusLayouts(c, *plugin);
    checkTailAndMidi(c, *plugin, host);
    checkLatency(c, *plugin, host);
    checkProcessing(c, host, "defaults");
    checkParameterTexts(c, *plugin);
    checkAutomation(c, *plugin, host);
    checkState(c, *plugin);
    checkSilence(c, *plugin, host);
    switchEveryStageOn(*plugin);
    checkProcessing(c, host, "every stage on");

    // The first instance is released and destroyed before the reopen and editor sections, which
    // make instances of their own.
    plugin->releaseResources();
    plugin.reset();

    checkProjectReopen(c, format, *found[0]);
    checkEditors(c, format, *found[0]);
    return c.finish();
}
