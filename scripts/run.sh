#!/usr/bin/env bash
# Installs what is missing, builds the stand-alone program and starts it.
# Arguments are files and folders to import into the playlist; relative
# paths are taken from the directory this is run from.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCHMARKS=OFF > /dev/null
ninja -C "$build" ZorvaQuellit_Standalone

exec "$build/ZorvaQuellit_artefacts/Release/Standalone/ZorvaQuellit" "$@"
