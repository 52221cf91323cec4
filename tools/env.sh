# Shared settings for the build scripts (sourced, not run).
VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VESK_BUILD="${VESK_BUILD:-$VESK_ROOT/build}"
export CCACHE_BASEDIR="$VESK_ROOT"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_NOHASHDIR=1

vesk_configure_and_build() {
    cmake -S "$VESK_ROOT" -B "$VESK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$VESK_BUILD"
}
