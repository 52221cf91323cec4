#!/usr/bin/env bash
# Builds the plug-in, installs Vesk.vst3 into ~/.vst3 and starts the Standalone app when a
# display is available.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$VESK_ROOT/tools/deps.sh"
vesk_configure_and_build

artefacts="$VESK_BUILD/processor/Vesk_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vesk.vst3"
cp -R "$artefacts/VST3/Vesk.vst3" "$HOME/.vst3/"
mkdir -p "$HOME/.local/bin"
install -m 755 "$artefacts/Standalone/Vesk" "$HOME/.local/bin/Vesk"
echo "Installed $HOME/.vst3/Vesk.vst3 and the Standalone app $HOME/.local/bin/Vesk"
echo "(benchmarks: $VESK_BUILD/bench/vesk_bench)."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$HOME/.local/bin/Vesk"
else
    echo "No display: start the Standalone app with $HOME/.local/bin/Vesk."
fi
