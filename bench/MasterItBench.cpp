/*
 * Times Master It on a synthetic four-minute song against ffmpeg's two-pass loudnorm aimed at -14
 * LUFS and -1 dBTP. Master It runs once on all hardware threads and once on one worker. The song
 * is analysed outside the timed loop, and each run prints per-stage times from its stats. The
 * ffmpeg benchmark writes the song as a float WAV, runs the measuring pass, parses its JSON and
 * feeds the values into the normalising pass. The all-workers run leaves its wall time in
 * masterItSeconds, so the ffmpeg benchmark, registered after it, can report the ratio.
 */
#include "engine/measure/SongAnalysis.h"
#include "engine/planner/LoudnessChoice.h"
#include "engine/planner/MasterIt.h"
#include "engine/planner/MasterItStats.h"

#include "tests/common/SyntheticSong.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

// Master It on a four-minute programme-like song, against what a user would otherwise run to
// hit the same loudness target: ffmpeg's two-pass loudnorm (measure, then normalise).

namespace
{
// These values give 10,584,000 frames, so the WAV data size of 84,672,000 bytes fits the 32-bit
// header fields.
constexpr double songSeconds = 240.0;
constexpr double songRate = 44100.0;
// Only the ffmpeg passes use this; Master It takes its level from the streaming loudness choice.
constexpr double targetLufs = -14.0;
constexpr double ceilingDbtp = -1.0;

// Built on first use, so song generation is never timed and every benchmark here shares it.
const SyntheticSong& benchSong()
{
    static const SyntheticSong song = makeProgrammeSong(songSeconds, songRate, 0.8);
    return song;
}

// Stays 0 when the all-workers benchmark has not run, and the ratio is then left out.
double masterItSeconds = 0.0;

// Writes the low bytes of value, least significant first; 16 with two bytes gives 0x10 then 0x00.
void putLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// 32-bit float stereo WAV: what the song would be as a file on disk.
bool writeFloatWav(const std::filesystem::path& path, const SyntheticSong& song)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    // Each frame holds two four-byte samples, so the data size is frames times 8; the byte rate
    // and block alignment below use the same factor.
    const auto frames = static_cast<std::uint32_t>(song.left.size());
    const std::uint32_t dataBytes = frames * 2u * 4u;
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: the 36 remaining header bytes
    // plus the data.
    putLe(out, 36u + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 3, 2); // IEEE float
    putLe(out, 2, 2);
    putLe(out, static_cast<std::uint32_t>(song.sampleRate), 4);
    putLe(out, static_cast<std::uint32_t>(song.sampleRate) * 8u, 4);
    putLe(out, 8, 2);
    putLe(out, 32, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        out.write(reinterpret_cast<const char*>(&song.left[i]), 4);
        out.write(reinterpret_cast<const char*>(&song.right[i]), 4);
    }
    // Stream errors accumulate, so a failure at any write above makes this false.
    return static_cast<bool>(out);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the first quoted value paired with the name; a missing field gives empty text, which
// goes into the filter string unchanged.
std::string jsonField(const std::string& text, const std::string& name)
{
    const std::regex field("\"" + name + "\"\\s*:\\s*\"([^\"]*)\"");
    std::smatch match;
    return std::regex_search(text, match, field) ? match[1].str() : std::string();
}

// Wall time of one shell command, shell start-up included; status receives the raw return of
// std::system.
double secondsOf(const std::string& command, int& status)
{
    const auto start = std::chrono::steady_clock::now();
    status = std::system(command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One Master It run per iteration on the given workers; prints where the time went.
MasterItStats runMasterItBench(benchmark::State& state, const ParallelWork& parallel)
{
    const SyntheticSong& song = benchSong();
    const SongAnalysis analysis =
        analyseSong(song.left.data(), song.right.data(), static_cast<std::int64_t>(song.left.size()), song.sampleRate);
    AssistChoices choices;
    choices.style = 0;
    choices.loudnessChoice = static_cast<std::int32_t>(LoudnessChoice::streaming);
    choices.ceilingDbtp = ceilingDbtp;

    MasterItStats stats;
    MasterResult result;
    for (auto _ : state)
    {
        // Reset per iteration so the counters describe one run, not a sum.
        stats = MasterItStats {};
        result = runMasterIt(song.left, song.right, song.sampleRate, analysis, choices, {}, nullptr, parallel, &stats);
        benchmark::DoNotOptimize(result.reachedLufs);
    }
    const int renders = stats.toneRenders + stats.outputRenders;
    state.counters["wall_s"] = stats.totalSeconds;
    state.counters["renders"] = renders;
    state.counters["output_renders"] = stats.outputRenders;
    state.counters["s_per_output_render"] = stats.outputRenders > 0 ? stats.outputSeconds / stats.outputRenders : 0.0;
    state.counters["s_per_tone_render"] = stats.toneRenders > 0 ? stats.toneSeconds / stats.toneRenders : 0.0;
    state.counters["reached_lufs"] = result.reachedLufs;
    std::printf("Master It on %d workers, %.0f s song at %.0f Hz: %.2f s wall, %d whole-song renders (%d tone, %d "
                "output)\n"
                "  tone %.2f s, spectrum %.2f s (%d), levels %.2f s (%d), compressors %.2f s (%d), loudness %.2f s,\n"
                "  output stage %.2f s (%.3f s per render; %d final checks rendered beside the search)\n"
                "  reached %.2f LUFS, %.2f dBTP\n",
                parallel.workers(), songSeconds, songRate, stats.totalSeconds, renders, stats.toneRenders,
                stats.outputRenders, stats.toneSeconds, stats.spectrumSeconds, stats.spectrumPasses, stats.levelSeconds,
                stats.levelPasses, stats.dynamicsSeconds, stats.dynamicsPasses, stats.loudnessSeconds,
                stats.outputSeconds, stats.outputRenders > 0 ? stats.outputSeconds / stats.outputRenders : 0.0,
                stats.finalChecksAhead, result.reachedLufs, result.truePeakDbtp);
    return stats;
}
} // namespace

// As the processor runs it: one worker per hardware thread.
static void BM_MasterItFourMinuteSong(benchmark::State& state)
{
    masterItSeconds = runMasterItBench(state, ParallelWork::forThisMachine()).totalSeconds;
}
// Real time, since the work runs on worker threads whose time the main thread's CPU time would
// miss.
BENCHMARK(BM_MasterItFourMinuteSong)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Everything on one core, for what the workers gain.
static void BM_MasterItFourMinuteSongOneWorker(benchmark::State& state) { runMasterItBench(state, ParallelWork(1)); }
BENCHMARK(BM_MasterItFourMinuteSongOneWorker)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_FfmpegLoudnormTwoPass(benchmark::State& state)
{
    // Probes for ffmpeg through the shell; any nonzero status, a missing binary included, skips
    // the comparison.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("ffmpeg not found: the loudnorm comparison is skipped (install the Debian package ffmpeg)");
        for (auto _ : state)
        {
        }
        return;
    }
    // A fixed folder under the system temp directory, removed after the timed loop.
    const auto dir = std::filesystem::temp_directory_path() / "vesk_loudnorm_bench";
    std::filesystem::create_directories(dir);
    const auto input = dir / "song.wav";
    const auto measured = dir / "pass1.txt";
    const auto output = dir / "master.wav";
    if (!writeFloatWav(input, benchSong()))
    {
        state.SkipWithError("could not write the song to a temporary WAV file");
        for (auto _ : state)
        {
        }
        return;
    }

    char targets[96];
    // With the constants above this gives "I=-14.0:TP=-1.0:LRA=11", the filter options both passes
    // share.
    std::snprintf(targets, sizeof targets, "I=%.1f:TP=%.1f:LRA=11", targetLufs, ceilingDbtp);
    double pass1 = 0.0, pass2 = 0.0;
    for (auto _ : state)
    {
        int status = 0;
        // Measuring pass into the null muxer; loudnorm's JSON summary goes to stderr, redirected
        // into the measurement file, and -nostats keeps progress lines out of it.
        pass1 = secondsOf("ffmpeg -hide_banner -nostats -y -i \"" + input.string() + "\" -af loudnorm=" + targets
                              + ":print_format=json -f null - 2> \"" + measured.string() + "\"",
                          status);
        const std::string json = readFile(measured);
        // The targets plus the five values measured in the first pass; linear=true asks loudnorm
        // for one linear gain where the measurements allow it.
        const std::string secondPass =
            std::string("loudnorm=") + targets + ":measured_I=" + jsonField(json, "input_i") + ":measured_TP="
            + jsonField(json, "input_tp") + ":measured_LRA=" + jsonField(json, "input_lra") + ":measured_thresh="
            + jsonField(json, "input_thresh") + ":offset=" + jsonField(json, "target_offset") + ":linear=true";
        // The second pass writes 24-bit PCM at the song's 44.1 kHz, whatever rate loudnorm itself
        // outputs.
        pass2 = secondsOf("ffmpeg -hide_banner -nostats -loglevel error -y -i \"" + input.string() + "\" -af "
                              + secondPass + " -ar 44100 -c:a pcm_s24le \"" + output.string() + "\"",
                          status);
        if (status != 0)
            state.SkipWithError("ffmpeg failed");
    }
    std::filesystem::remove_all(dir);

    // Both passes' wall times; the ratio exceeds 1 when Master It is slower, e.g. 6 s against 3 s
    // gives 2.00.
    const double total = pass1 + pass2;
    state.counters["wall_s"] = total;
    state.counters["pass1_s"] = pass1;
    state.counters["pass2_s"] = pass2;
    if (masterItSeconds > 0.0)
        state.counters["masterit_over_loudnorm"] = masterItSeconds / total;
    std::printf("ffmpeg two-pass loudnorm on the same song: %.2f s (measure %.2f s, normalise %.2f s)\n", total, pass1,
                pass2);
    if (masterItSeconds > 0.0)
        std::printf("Master It / two-pass loudnorm = %.2f\n", masterItSeconds / total);
}
BENCHMARK(BM_FfmpegLoudnormTwoPass)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
