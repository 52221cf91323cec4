// Prints a hash of everything Vesk computes from audio: chain renders at two rates with every
// stage on, automation and each Space place, the whole-song analysis, Master It plans, the
// export render and processBlock with its meters. Work that must not change the output
// (restructuring, speed work) is checked by comparing this list before and after.
//
//   vesk_render_hashes                 print the list
//   vesk_render_hashes --check FILE    compare with a stored list; exit 1 on any difference
//   vesk_render_hashes --write FILE    store the list
#include "engine/chain/MasteringChain.h"
#include "engine/measure/SongAnalysis.h"
#include "engine/planner/MasterIt.h"
#include "processor/DravonAudioProcessor.h"
#include "processor/MasterRender.h"
#include "tests/common/EveryStageOn.h"
#include "tests/common/SyntheticSong.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// FNV-1a over the exact bits of every value.
class Hash
{
public:
    // Folds in each byte by XOR and then a multiply by the 64-bit FNV prime, wrapping modulo 2^64.
    // The result depends on every bit and on byte order, so swapping two values changes the hash.
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 0x100000001b3ull;
    }
    // Hashes the object's raw bytes. This is only sound for types without padding, and doubles
    // hash by bit pattern, so 0.0 and -0.0 give different values.
    template <typename T>
    void add(const T& v)
    {
        bytes(&v, sizeof(v));
    }
    // Only the characters are hashed, with no length or terminator, so the pairs "ab","c" and
    // "a","bc" hash alike.
    void add(const std::string& s) { bytes(s.data(), s.size()); }
    // Sixteen hex digits plus the terminator fill the 17 chars, and zero padding keeps every hash
    // the same width in the list.
    std::string text() const
    {
        char out[17];
        std::snprintf(out, sizeof(out), "%016llx", static_cast<unsigned long long>(value));
        return out;
    }

private:
    // The FNV-1a 64-bit offset basis, which is also the hash of empty input.
    std::uint64_t value = 0xcbf29ce484222325ull;
};

using Results = std::vector<std::pair<std::string, std::string>>;

// Runs a fresh chain sample by sample. After each sample it hashes both outputs, the limiter's
// output gain and every compressor's gain reduction, so a change inside the gain computers shows
// up even when the audio happens to match.
std::string renderChain(const SyntheticSong& song, const ChainSettings& settings, bool automate)
{
    MasteringChain chain;
    chain.setSettings(settings, true);
    chain.prepare(song.sampleRate);
    Hash h;
    ChainSettings moving = settings;
    for (std::size_t i = 0; i < song.left.size(); ++i)
    {
        // Settings change once per 512-sample block. The phase takes 64 steps from 0 to 63/64 and
        // then wraps: sample 33280 is block 65, which gives a phase of 1/64 and an input trim of
        // about -2.91 dB.
        if (automate && i % 512 == 0)
        {
            // Gains and frequencies move every block, as host automation does.
            const double phase = static_cast<double>(i / 512 % 64) / 64.0;
            moving.inputTrimDb = -3.0 + 6.0 * phase;
            moving.toneGainDb[3] = 4.0 * phase - 2.0;
            moving.eq.bellHz[1] = 500.0 + 2000.0 * phase;
            moving.eq.bellDb[1] = 3.0 - 6.0 * phase;
            moving.width = 0.8 + 0.6 * phase;
            moving.glue.thresholdDb = -20.0 + 10.0 * phase;
            moving.pushDb = 2.0 + 4.0 * phase;
            // The limiter is off for one block in every 50 (blocks 7, 57, 107, and so on) and
            // warmth for one in every 40 (blocks 11, 51, and so on), so switching mid-stream is
            // hashed too.
            moving.limiterOn = (i / 512) % 50 != 7;
            moving.warmthOn = (i / 512) % 40 != 11;
            chain.setSettings(moving);
        }
        // Samples are widened to double copies and processed in place; the hash uses the chain's
        // double results.
        double l = song.left[i], r = song.right[i];
        chain.processSample(l, r);
        h.add(l);
        h.add(r);
        h.add(chain.limiter.outputGain);
        h.add(chain.glueCompressor.gainReductionDb);
        for (const Compressor& band : chain.multibandCompressor.bandCompressors)
            h.add(band.gainReductionDb);
    }
    return h.text();
}

void addChainRenders(Results& out)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        const SyntheticSong song = makeProgrammeSong(8.0, rate);
        // Only the two rates listed above reach here, so any rate other than 44100 is labelled
        // 96k.
        const std::string at = rate == 44100.0 ? "44k1" : "96k";
        out.emplace_back("chain defaults " + at, renderChain(song, ChainSettings {}, false));
        out.emplace_back("chain every stage " + at, renderChain(song, everyStageOn(), false));
        out.emplace_back("chain automated " + at, renderChain(song, everyStageOn(), true));
    }
    const SyntheticSong shortSong = makeProgrammeSong(1.5, 44100.0);
    // Space modes 1 to 17 each get their own line; mode 0 is not rendered here.
    for (int mode = 1; mode <= 17; ++mode)
    {
        ChainSettings s = everyStageOn();
        s.spaceMode = mode;
        s.spaceAmount = 0.8;
        out.emplace_back("chain space " + std::to_string(mode), renderChain(shortSong, s, false));
    }
    // Besides the warmth type, each pass sets 24-bit dither, enables auto release on the multiband
    // band with the same index, and enables limiter auto-release only for type 1.
    for (int type = 0; type < 3; ++type)
    {
        ChainSettings s = everyStageOn();
        s.warmthType = type;
        s.ditherBits = 24;
        s.limiterAutoRelease = type == 1;
        s.multiband.band[type].autoRelease = true;
        out.emplace_back("chain warmth " + std::to_string(type), renderChain(shortSong, s, false));
    }
}

// The fields are hashed in a fixed order. Because the hash depends on order, reordering these
// lines changes every analysis hash even when the values do not change.
void addAnalysis(Hash& h, const SongAnalysis& a)
{
    h.add(a.valid);
    for (const double v : { a.seconds, a.integratedLufs, a.loudnessRange, a.truePeakDbtp, a.samplePeakDbfs,
                            a.maxShortTermLufs, a.plr, a.bassSideToMidDb, a.sideToMidDb, a.correlation, a.dcOffset })
        h.add(v);
    for (const double v : a.bandDb)
        h.add(v);
    h.add(a.clipSpots);
}

// A field added to the settings but not here leaves plans that differ only in that field with
// equal hashes.
void addSettings(Hash& h, const ChainSettings& s)
{
    // Field by field (no padding bytes).
    h.add(s.inputTrimDb);
    for (const double v : s.toneGainDb)
        h.add(v);
    h.add(s.toneAmount);
    h.add(s.eq.lowCutHz);
    h.add(s.eq.lowCut24);
    h.add(s.eq.lowShelfHz);
    h.add(s.eq.lowShelfDb);
    for (int b = 0; b < 3; ++b)
    {
        h.add(s.eq.bellHz[b]);
        h.add(s.eq.bellDb[b]);
        h.add(s.eq.bellQ[b]);
    }
    h.add(s.eq.highShelfHz);
    h.add(s.eq.highShelfDb);
    h.add(s.bassMonoHz);
    h.add(s.width);
    h.add(s.multibandOn);
    h.add(s.multiband.split1Hz);
    h.add(s.multiband.split2Hz);
    const auto compressor = [&h](const CompressorSettings& c) {
        for (const double v : { c.thresholdDb, c.ratio, c.kneeDb, c.attackMs, c.releaseMs, c.makeupDb, c.mix, c.rmsMs,
                                c.sidechainHz })
            h.add(v);
        h.add(c.autoRelease);
    };
    for (int b = 0; b < 3; ++b)
    {
        compressor(s.multiband.band[b]);
        h.add(s.multiband.bandGainDb[b]);
    }
    h.add(s.multiband.mix);
    h.add(s.glueOn);
    compressor(s.glue);
    h.add(s.warmthOn);
    h.add(s.warmthType);
    h.add(s.driveDb);
    h.add(s.warmthMix);
    h.add(s.pushDb);
    h.add(s.clipperAmount);
    h.add(s.limiterOn);
    h.add(s.ceilingDbtp);
    h.add(s.limiterReleaseMs);
    h.add(s.limiterAutoRelease);
    h.add(s.spaceMode);
    h.add(s.spaceAmount);
    h.add(s.spaceMix);
    h.add(s.ditherBits);
}

// A 40 s song is analysed once, and that one analysis feeds all four plans, so each plan hash
// depends on both the analysis and the planner.
void addPlans(Results& out)
{
    const SyntheticSong song = makeProgrammeSong(40.0, 44100.0, 0.6);
    const SongAnalysis analysis =
        analyseSong(song.left.data(), song.right.data(), static_cast<std::int64_t>(song.left.size()), song.sampleRate);
    Hash ha;
    addAnalysis(ha, analysis);
    out.emplace_back("song analysis", ha.text());

    // The reference is rendered at 48 kHz while the song is at 44.1 kHz, so the reference plan is
    // fed analyses made at two different rates.
    const SyntheticSong reference = makeProgrammeSong(20.0, 48000.0, 1.0);
    AssistChoices withReference;
    withReference.loudnessChoice = 6;
    withReference.hasReference = true;
    withReference.reference = analyseSong(reference.left.data(), reference.right.data(),
                                          static_cast<std::int64_t>(reference.left.size()), reference.sampleRate);

    struct Case
    {
        const char* name;
        AssistChoices choices;
    };
    std::vector<Case> cases;
    cases.push_back({ "plan default", AssistChoices {} });
    AssistChoices loud;
    loud.style = 5;
    loud.character = 2;
    loud.loudnessChoice = 2;
    cases.push_back({ "plan loud bright", loud });
    AssistChoices custom;
    custom.style = 18;
    custom.character = 0;
    custom.loudnessChoice = 7;
    custom.customLufs = -9.5;
    custom.ceilingDbtp = -0.3;
    cases.push_back({ "plan custom warm", custom });
    cases.push_back({ "plan reference", withReference });

    for (const Case& c : cases)
    {
        const MasterResult r = runMasterIt(song.left, song.right, song.sampleRate, analysis, c.choices, {}, nullptr,
                                           ParallelWork::forThisMachine());
        // Validity, all settings, every step and warning line, both curves and the summary figures
        // go into one hash, so rewording a step's text changes the plan's line too.
        Hash h;
        h.add(r.valid);
        addSettings(h, r.settings);
        for (const std::string& line : r.steps)
            h.add(line);
        for (const std::string& line : r.warnings)
            h.add(line);
        for (const double v : r.targetCurve)
            h.add(v);
        for (const double v : r.tolerances)
            h.add(v);
        for (const double v : { r.targetLufs, r.reachedLufs, r.truePeakDbtp, r.loudnessRange, r.plr, r.meanLimiterGrDb,
                                r.maxLimiterGrDb, r.stylePlr })
            h.add(v);
        out.emplace_back(c.name, h.text());
    }
}

void addExportRender(Results& out)
{
    const SyntheticSong song = makeProgrammeSong(6.0, 48000.0, 0.8);
    TrackSlot slot;
    slot.sampleRate = song.sampleRate;
    slot.audio.setSize(2, static_cast<int>(song.left.size()));
    // These copies assume the song's samples are floats, the same type as the slot's buffer.
    std::memcpy(slot.audio.getWritePointer(0), song.left.data(), song.left.size() * sizeof(float));
    std::memcpy(slot.audio.getWritePointer(1), song.right.data(), song.right.size() * sizeof(float));
    // Each depth gives two lines: one that also covers completion, loudness and true peak, and one
    // over the samples alone, so a change in measurement can be told apart from a change in audio.
    for (const int bits : { 16, 24 })
    {
        ChainSettings settings = everyStageOn();
        settings.ditherBits = 0; // the file's depth decides
        juce::AudioBuffer<float> rendered;
        const MasterRender::Result r =
            MasterRender::render(slot, MasterRender::forBitDepth(settings, bits), rendered, nullptr, nullptr);
        Hash h;
        h.add(r.complete);
        h.add(r.integratedLufs);
        h.add(r.truePeakDbtp);
        Hash samples; // the file's samples alone: speed work keeps a 16-bit file identical
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        {
            const auto bytes = static_cast<std::size_t>(rendered.getNumSamples()) * sizeof(float);
            h.bytes(rendered.getReadPointer(ch), bytes);
            samples.bytes(rendered.getReadPointer(ch), bytes);
        }
        out.emplace_back("export render " + std::to_string(bits), h.text());
        out.emplace_back("export render " + std::to_string(bits) + " samples", samples.text());
    }
}

// Two fresh processors, one at defaults and one with every listed parameter set, are each fed
// programme in 480-sample blocks at 48 kHz. After every block the output buffer and all meter
// readings are hashed.
void addProcessBlock(Results& out)
{
    // Declared before the processors, so the framework's runtime is up before they are made and is
    // shut down only after they are gone.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const std::pair<const char*, float> everyStage[] {
        { "tb_1", 2.0f },       { "tb_7", -1.5f },   { "eq_lc", 30.0f },   { "eq_lc24", 1.0f }, { "eq_ls_g", 1.0f },
        { "eq_b1_g", -2.0f },   { "eq_b2_g", 1.5f }, { "eq_b3_g", -1.0f }, { "eq_hs_g", 1.0f }, { "st_mono", 120.0f },
        { "st_width", 120.0f }, { "mb_on", 1.0f },   { "gl_on", 1.0f },    { "sat_on", 1.0f },  { "lim_clip", 50.0f },
        { "lim_push", 6.0f },   { "sp_mode", 3.0f }, { "dither", 2.0f },
    };
    for (const bool allOn : { false, true })
    {
        DravonAudioProcessor processor;
        if (allOn)
            for (const auto& [id, value] : everyStage)
                processor.setParameterValue(id, value);
        constexpr int block = 480;
        processor.prepareToPlay(48000.0, block);
        const SyntheticSong song = makeProgrammeSong(4.0, 48000.0, 0.9);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        Hash h;
        // Only whole blocks are processed; any final part block of the song is skipped.
        for (std::size_t start = 0; start + block <= song.left.size(); start += block)
        {
            std::memcpy(buffer.getWritePointer(0), song.left.data() + start, block * sizeof(float));
            std::memcpy(buffer.getWritePointer(1), song.right.data() + start, block * sizeof(float));
            processor.processBlock(buffer, midi);
            h.bytes(buffer.getReadPointer(0), block * sizeof(float));
            h.bytes(buffer.getReadPointer(1), block * sizeof(float));
            const MeterReadings& m = processor.meters;
            for (const float v : { m.outMomentary.load(), m.outShortTerm.load(), m.outIntegrated.load(),
                                   m.loudnessRange.load(), m.truePeakMax.load(), m.inShortTerm.load(),
                                   m.limiterGr.load(), m.glueGr.load(), m.bandGr[0].load(), m.bandGr[1].load(),
                                   m.bandGr[2].load(), m.averageLimiterGr.load(), m.correlation.load(),
                                   m.secondsMeasured.load() })
                h.add(v);
            // Hashed on its own, in its own type, outside the float list.
            h.add(m.clipCount.load());
        }
        out.emplace_back(allOn ? "processBlock every stage" : "processBlock defaults", h.text());
    }
}

// Each line is the hash, two spaces and the name. This exact text is what --check compares byte
// for byte.
std::string format(const Results& results)
{
    std::ostringstream s;
    for (const auto& [name, hash] : results)
        s << hash << "  " << name << '\n';
    return s.str();
}
} // namespace

// All renders run before the mode is acted on. The mode is read only when a file argument follows,
// so a flag given without a file just prints the list.
int main(int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[1] : "";
    Results results;
    addChainRenders(results);
    addPlans(results);
    addExportRender(results);
    addProcessBlock(results);
    const std::string text = format(results);

    if (mode == "--write")
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the list is printed.
        std::ofstream(argv[2]) << text;
        std::cout << text;
        return 0;
    }
    if (mode == "--check")
    {
        // If the file cannot be read, the stored text is empty and can never equal the list, so
        // the check reports a difference.
        std::ifstream file(argv[2]);
        std::stringstream stored;
        stored << file.rdbuf();
        // The whole text must match, so a reordered or renamed entry counts as a difference just
        // as a changed hash does.
        if (stored.str() == text)
        {
            std::cout << "All " << results.size() << " renders are identical to " << argv[2] << '\n';
            return 0;
        }
        // On a difference the full new list is printed, not only the lines that changed.
        std::cout << "Renders differ from " << argv[2] << ":\n" << text;
        return 1;
    }
    std::cout << text;
    return 0;
}
