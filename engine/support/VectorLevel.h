#pragma once

// The widest vector instructions the engine's kernels use on this machine. The engine is built
// for the baseline instruction set; a kernel that has wider versions picks one at run time
// (each such version is compiled for its own instruction set alone), so one build runs
// everywhere and uses what each machine has. Every version computes exactly the same numbers.
enum class VectorLevel
{
    baseline = 0, // two lanes (SSE2 on x86-64), or plain scalar code elsewhere
    avx2 = 1,     // four lanes
    avx512 = 2,   // eight lanes
};

// The level in force: what the processor supports, lowered by limitVectorLevel or by the
// environment variable VESK_VECTOR_LEVEL ("baseline", "avx2") read at the first call.
VectorLevel vectorLevel() noexcept;

// Caps the level (tests compare every version; "baseline" forces the portable code). A cap
// above what the machine has changes nothing. Not meant to change while audio runs.
void limitVectorLevel(VectorLevel ceiling) noexcept;

// What the processor itself supports.
VectorLevel supportedVectorLevel() noexcept;
