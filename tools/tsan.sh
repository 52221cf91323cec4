#!/usr/bin/env bash
# Builds the processor tests with the thread sanitizer into build-tsan (a build folder of its
# own, JUCE included) and runs them. Too slow for every change (the whole suite takes several
# minutes); run it after touching anything the audio thread, the timer or the pool jobs share.
# Extra arguments go to the test program, e.g. --gtest_filter='MasterIt*'.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$VESK_ROOT/tools/deps.sh"
VESK_BUILD="${VESK_TSAN_BUILD:-$VESK_ROOT/build-tsan}"
cmake -S "$VESK_ROOT" -B "$VESK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESK_SANITIZER=thread -DVESK_BUILD_BENCH=OFF
cmake --build "$VESK_BUILD" --target vesk_processor_tests
# halt_on_error: the first race fails the run with its report; the suppressions name only
# races inside the framework and the system libraries that the project cannot change.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$VESK_ROOT/tools/tsan.supp ${TSAN_OPTIONS:-}"
"$VESK_BUILD/tests/processor/vesk_processor_tests" "$@"
