#!/usr/bin/env bash
# Builds and installs what exists so far.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$VESK_ROOT/tools/deps.sh"
vesk_configure_and_build
echo "Built into $VESK_BUILD (benchmarks: $VESK_BUILD/bench/vesk_bench)."
