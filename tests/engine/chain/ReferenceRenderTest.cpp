// The whole chain with every stage on over programme-like material at 44.1 and 96 kHz, held
// against a stored reference render: speed work may change the last bits of the output (faster
// math that is not the library's to the last bit), but never by more than -200 dBFS, and the
// 16-bit dithered render must stay identical to the sample.
//
// The reference keeps every 64th stereo sample at full precision plus hashes of the whole render
// and of the 16-bit render. After a change that is meant to alter the sound, regenerate it:
//   VESK_WRITE_REFERENCE_RENDER=1 build/tests/engine/vesk_engine_tests --gtest_filter='ReferenceRender*'
#include "engine/chain/MasteringChain.h"
#include "tests/common/EveryStageOn.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int keepEvery = 64;
// -200 dBFS.
constexpr double tolerance = 1e-10;

struct Render
{
    std::vector<double> left, right;
};

// Every stage on, with the Space place that runs the most of the faster math (hum, crackle,
// hiss, compression and drive), in the host's usual blocks.
ChainSettings referenceSettings(int ditherBits)
{
    ChainSettings s = everyStageOn();
    s.spaceMode = 10; // "AM Radio"
    s.ditherBits = ditherBits;
    return s;
}

Render render(double rate, double seconds, int ditherBits)
{
    const SyntheticSong song = makeProgrammeSong(seconds, rate, 0.9);
    auto chain = std::make_unique<MasteringChain>();
    const ChainSettings s = referenceSettings(ditherBits);
    chain->setSettings(s, true);
    chain->prepare(rate);
    Render out;
    out.left.assign(song.left.begin(), song.left.end());
    out.right.assign(song.right.begin(), song.right.end());
    constexpr std::size_t block = 512;
    for (std::size_t at = 0; at < out.left.size(); at += block)
    {
        chain->setSettings(s);
        const auto n = static_cast<int>(std::min(block, out.left.size() - at));
        chain->processBlock(out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

std::uint64_t hashOf(const void* data, std::size_t bytes, std::uint64_t h = 0xcbf29ce484222325ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

std::uint64_t hashOf(const Render& r)
{
    return hashOf(r.right.data(), r.right.size() * sizeof(double),
                  hashOf(r.left.data(), r.left.size() * sizeof(double)));
}

// The 16-bit render as the integers a file would hold.
std::uint64_t hashOfSixteenBits(const Render& r)
{
    std::vector<std::int16_t> words;
    for (std::size_t i = 0; i < r.left.size(); ++i)
        for (const double x : { r.left[i], r.right[i] })
            words.push_back(static_cast<std::int16_t>(std::lround(x * 32768.0)));
    return hashOf(words.data(), words.size() * sizeof(std::int16_t));
}

std::string referencePath(const std::string& name)
{
    return std::string(VESK_SOURCE_DIR) + "/tests/engine/chain/reference-render/" + name;
}

bool writing() { return std::getenv("VESK_WRITE_REFERENCE_RENDER") != nullptr; }

struct Stored
{
    std::vector<double> kept; // left, right of every 64th sample
    std::uint64_t fullHash = 0;
    std::uint64_t sixteenBitHash = 0;
    bool found = false;
};

Stored load(const std::string& name)
{
    Stored s;
    std::ifstream samples(referencePath(name + ".f64"), std::ios::binary);
    std::ifstream hashes(referencePath(name + ".txt"));
    if (!samples || !hashes)
        return s;
    std::stringstream bytes;
    bytes << samples.rdbuf();
    const std::string data = bytes.str();
    s.kept.resize(data.size() / sizeof(double));
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(s.kept.size() * sizeof(double)),
              reinterpret_cast<char*>(s.kept.data()));
    hashes >> std::hex >> s.fullHash >> s.sixteenBitHash;
    s.found = static_cast<bool>(hashes);
    return s;
}

void store(const std::string& name, const Render& full, const Render& sixteen)
{
    std::vector<double> kept;
    for (std::size_t i = 0; i < full.left.size(); i += keepEvery)
    {
        kept.push_back(full.left[i]);
        kept.push_back(full.right[i]);
    }
    std::ofstream(referencePath(name + ".f64"), std::ios::binary)
        .write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size() * sizeof(double)));
    char text[64];
    std::snprintf(text, sizeof text, "%016llx %016llx\n", static_cast<unsigned long long>(hashOf(full)),
                  static_cast<unsigned long long>(hashOfSixteenBits(sixteen)));
    std::ofstream(referencePath(name + ".txt")) << text;
}

void checkAgainstReference(const std::string& name, double rate, double seconds)
{
    const Render full = render(rate, seconds, 0);
    const Render sixteen = render(rate, seconds, 16);
    if (writing())
    {
        store(name, full, sixteen);
        GTEST_SKIP() << "wrote the reference render " << name;
    }
    const Stored stored = load(name);
    ASSERT_TRUE(stored.found) << "no reference render " << referencePath(name);
    ASSERT_EQ(stored.kept.size(), 2 * ((full.left.size() + keepEvery - 1) / keepEvery));

    double worst = 0.0;
    for (std::size_t i = 0, k = 0; i < full.left.size(); i += keepEvery, k += 2)
        worst = std::max(
            { worst, std::fabs(full.left[i] - stored.kept[k]), std::fabs(full.right[i] - stored.kept[k + 1]) });
    EXPECT_LE(worst, tolerance) << name << ": the render moved by " << 20.0 * std::log10(worst) << " dBFS";
    EXPECT_EQ(hashOfSixteenBits(sixteen), stored.sixteenBitHash) << name << ": the 16-bit render changed";
    if (hashOf(full) != stored.fullHash)
        std::printf("%s: within %.0f dBFS of the reference, not bit-identical\n", name.c_str(),
                    worst > 0.0 ? 20.0 * std::log10(worst) : -999.0);
}
} // namespace

TEST(ReferenceRender, EveryStageAt44k1) { checkAgainstReference("every-stage-44k1", 44100.0, 8.0); }

TEST(ReferenceRender, EveryStageAt96k) { checkAgainstReference("every-stage-96k", 96000.0, 4.0); }
