#!/usr/bin/env bash
# Builds the processor tests with the address and undefined-behaviour sanitizers into
# build-asan (a build folder of its own, JUCE included) and runs them, split over the cores
# in shards. Part of tools/test.sh: a memory fault or undefined behaviour that hostile input
# reaches (saved states, audio files, host blocks) fails the test command.
# Extra arguments go to the test program, e.g. --gtest_filter='TrackDecoder*'.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$VESK_ROOT/tools/deps.sh"
VESK_BUILD="${VESK_ASAN_BUILD:-$VESK_ROOT/build-asan}"
# -O1 and line tables only: the sanitizers need no more, and the framework's large sources
# compile several times faster than at -O2 with full debug information.
cmake -S "$VESK_ROOT" -B "$VESK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVESK_SANITIZER=address,undefined -DVESK_BUILD_BENCH=OFF
cmake --build "$VESK_BUILD" --target vesk_processor_tests

# halt_on_error: the first report fails the run; leaks are reported at the end of a shard.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
shards="$(nproc)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        "$VESK_BUILD/tests/processor/vesk_processor_tests" "$@" >"$logs/shard-$i.log" 2>&1 &
    pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
        failed=1
        echo "Sanitizer shard $i of $shards failed:"
        cat "$logs/shard-$i.log"
    fi
done
[ $failed -eq 0 ] && echo "Sanitizer run: processor tests passed in $shards shards."
exit $failed
