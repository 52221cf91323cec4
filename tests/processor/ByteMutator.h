#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

// Seeded random edits of a valid input, the way a fuzzer starts from a good sample: a few
// flipped, inserted, deleted, repeated or overwritten bytes, boundary values written over
// four bytes, and tokens of the input's own syntax dropped in. The same seed gives the
// same edits on every machine, so a failure names its seed and round and can be replayed.
class ByteMutator
{
public:
    // Tokens, when given, go in at random places, or half of the time right after an
    // occurrence of `boundary` (for markup, between tags, where a parser reads content).
    explicit ByteMutator(std::uint32_t seed, std::vector<std::string> tokensToUse = {}, char boundaryToUse = '\0')
        : state(seed != 0 ? seed : 0x9e3779b9u), tokens(std::move(tokensToUse)), boundary(boundaryToUse)
    {
    }

    // The seed for a suite: VESK_MUTATION_SEED when set (to replay or to explore further),
    // otherwise the given default.
    static std::uint32_t seedFromEnvironment(std::uint32_t fallback)
    {
        if (const char* text = std::getenv("VESK_MUTATION_SEED"))
            return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
        return fallback;
    }

    // The time budget of a loop: VESK_MUTATION_SECONDS when set, otherwise the given one.
    static std::chrono::milliseconds budgetFromEnvironment(double fallbackSeconds)
    {
        double seconds = fallbackSeconds;
        if (const char* text = std::getenv("VESK_MUTATION_SECONDS"))
            seconds = std::strtod(text, nullptr);
        return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    }

    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    std::size_t below(std::size_t bound) noexcept { return bound == 0 ? 0 : next() % bound; }

    // One to `maxEdits` edits, each anywhere in the bytes, or only from `protectedPrefix` on.
    std::string mutate(std::string bytes, int maxEdits = 4, std::size_t protectedPrefix = 0)
    {
        const int edits = 1 + static_cast<int>(below(static_cast<std::size_t>(maxEdits)));
        for (int e = 0; e < edits; ++e)
            editOnce(bytes, protectedPrefix, bytes.size());
        return bytes;
    }

    // The same, with half of the edits within the first `headerBytes`: in a media file the
    // header decides everything, and edits of the samples rarely matter.
    std::string mutateHeaderMostly(std::string bytes, std::size_t headerBytes, int maxEdits = 4)
    {
        const int edits = 1 + static_cast<int>(below(static_cast<std::size_t>(maxEdits)));
        for (int e = 0; e < edits; ++e)
            editOnce(bytes, 0, below(2) == 0 ? std::min(headerBytes, bytes.size()) : bytes.size());
        return bytes;
    }

private:
    // One edit at a place in [from, to].
    void editOnce(std::string& bytes, std::size_t from, std::size_t to)
    {
        const std::size_t span = to > from ? to - from : 0;
        const std::size_t at = from + below(span + 1);
        switch (below(tokens.empty() ? 7 : 8))
        {
            case 0: // flip one bit
                if (at < bytes.size())
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
                break;
            case 1: // a random byte in place
                if (at < bytes.size())
                    bytes[at] = static_cast<char>(next());
                break;
            case 2: // insert random bytes
                bytes.insert(at, randomBytes(1 + below(8)));
                break;
            case 3: // delete a run
                if (at < bytes.size())
                    bytes.erase(at, 1 + below(std::min<std::size_t>(bytes.size() - at, 64)));
                break;
            case 4: // repeat a run
                if (at < bytes.size())
                    bytes.insert(at, bytes.substr(at, 1 + below(std::min<std::size_t>(bytes.size() - at, 256))));
                break;
            case 5: // a boundary value over four bytes, both byte orders
                overwriteNumber(bytes, at);
                break;
            case 6: // cut the input short
                if (at < bytes.size())
                    bytes.resize(at);
                break;
            default: // a token of the input's syntax
                bytes.insert(boundary != '\0' && below(2) == 0 ? afterBoundary(bytes, at) : at,
                             tokens[below(tokens.size())]);
                break;
        }
    }

    // The place after the first boundary character at or after `at` (or `at` when none).
    std::size_t afterBoundary(const std::string& bytes, std::size_t at) const
    {
        const auto found = bytes.find(boundary, at);
        return found == std::string::npos ? at : found + 1;
    }

    std::string randomBytes(std::size_t count)
    {
        std::string bytes(count, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(next());
        return bytes;
    }

    void overwriteNumber(std::string& bytes, std::size_t at)
    {
        if (at + 4 > bytes.size())
            return;
        static constexpr std::uint32_t values[] = { 0u,          1u,          2u,          0x7fu,       0x80u,
                                                    0xffu,       0x100u,      0x7fffu,     0x8000u,     0xffffu,
                                                    0x10000u,    0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu,
                                                    0x00100000u, 0x0000ac44u, 0x7f800000u, 0x7fc00000u, 0xff800000u };
        std::uint32_t value = values[below(std::size(values))];
        const bool bigEndian = below(2) == 1;
        for (int b = 0; b < 4; ++b)
        {
            const int shift = bigEndian ? 8 * (3 - b) : 8 * b;
            bytes[at + static_cast<std::size_t>(b)] = static_cast<char>((value >> shift) & 0xffu);
        }
    }

    std::uint32_t state;
    std::vector<std::string> tokens;
    char boundary;
};
