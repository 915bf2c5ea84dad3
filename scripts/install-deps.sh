#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config ccache
    juce-modules-source
    libfftw3-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libjack-jackd2-dev libmpg123-dev
    libsoxr-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libgl-dev
    fonts-dejavu-core fonts-symbola
    # a CJK font, so the glyph fallback can be tested with file names in Chinese or Japanese
    fonts-wqy-microhei
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
    jackd2 xvfb xdotool x11-utils
    lame sox
    # the end-to-end test watches in which order the program opens files
    inotify-tools
    # a real window manager for the full-screen test, and screenshots
    openbox imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this as root (or install them with sudo apt-get install)." >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling; the tests do not need it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
