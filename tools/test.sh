#!/usr/bin/env bash
# Builds everything (engine, plug-in, tests, benchmarks) and runs every test.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$VESK_ROOT/tools/deps.sh" --tests
bash "$VESK_ROOT/tools/check-includes.sh"
vesk_configure_and_build
ctest --test-dir "$VESK_BUILD" --output-on-failure -j "$(nproc)"
# The processor tests once more under the address and undefined-behaviour sanitizers, in
# build-asan: hostile states, files and host blocks must not reach a memory fault.
bash "$VESK_ROOT/tools/asan.sh"
