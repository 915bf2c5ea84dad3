#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   debug build        all tests, including the real program on a JACK server
#   address,undefined  all unit tests under AddressSanitizer + UBSan, and the
#                      fuzz test of damaged files (label fuzz, about a minute)
#   thread             the threaded tests (suites ending in "Concurrency") under ThreadSanitizer
#   release            the benchmarks are built (not run)
# Any failure or sanitizer report stops the run with a non-zero status.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"

jobs="$(nproc)"

configure()
{
    local dir="$1"; shift
    cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@" > /dev/null
    ninja -C "$root/build/$dir"
}

configure asan    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_SANITIZE=address,undefined,float-cast-overflow -DZQ_BUILD_BENCHMARKS=OFF
configure tsan    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_SANITIZE=thread -DZQ_BUILD_BENCHMARKS=OFF
configure release -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF
configure debug   -DCMAKE_BUILD_TYPE=Debug -DZQ_BUILD_BENCHMARKS=OFF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"

(cd "$root/build/asan" && ctest --output-on-failure -j "$jobs")
(cd "$root/build/tsan" && ctest --output-on-failure -j "$jobs" -R Concurrency)
cd "$root/build/debug" && ctest --output-on-failure -j "$jobs"
