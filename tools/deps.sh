#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing; with --tests,
# also what the tests run on (virtual and real X servers, a window manager, KDE's dialog).
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev locales
    # Debian's JUCE 7.0.5 and what its modules compile and link against.
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev
    libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev libjpeg-dev libpng-dev
    zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    # The mend to the framework's VST3 wrapper is applied to a copy of it at configure time.
    patch
    # The interface's text: the framework's default typeface resolves through fontconfig, so one
    # installed family makes the rendered widgets look the same on every machine.
    fonts-dejavu-core
    # The desktop's file dialog that most Linux desktops ship, which the framework runs where it
    # is installed (the dialogs are tested through it as well as through the framework's own).
    zenity
    # Song and reference playback at the host's rate.
    libsoxr-dev)

if [ "${1:-}" = "--tests" ]; then
    packages+=(
        # The window test: the Standalone app on a virtual X server, real clicks and screenshots.
        xvfb xauth xdotool imagemagick
        # ... and once more under a window manager, which changes how focus comes back from
        # menus (xprop tells when it has taken over the screen).
        openbox x11-utils
        # ... and on a real X server of two screens of different sizes (Xorg's dummy video driver).
        xserver-xorg-core xserver-xorg-video-dummy
        # KDE's file dialog, which the framework runs in a KDE session: tested once (its Qt
        # libraries, about 24 MB; it starts in under a second on the virtual X server).
        kdialog)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
