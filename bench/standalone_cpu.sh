#!/usr/bin/env bash
# The running program's own CPU use: the real stand-alone under a private X
# server on a private JACK server (dummy driver), measured from its CPU time
# in /proc over a fixed span, for three situations:
#   1. live input that is silent (the dummy driver's inputs), default size;
#   2. a white-noise file playing, 950 x 800;
#   3. the same file playing, 1600 x 1200.
# Prints one line per situation with the share of one core and the machine's
# load average at the end of the span (other work on the machine counts).
#
# usage: standalone_cpu.sh <stand-alone binary> [seconds per situation, 20]
#                          [folder for a screenshot of each situation]
set -u

app="$1"
seconds="${2:-20}"
shots="${3:-}"

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/private_session.sh"
require_tools xdotool sox
start_private_session 1920x1440x24 zq-cpu 5 6 7 8

# User plus system time of the program in clock ticks.
cpu_ticks()
{
    awk '{ print $14 + $15 }' "/proc/$app_pid/stat"
}

measure()
{
    local name="$1"
    local ticks_per_second before after
    ticks_per_second="$(getconf CLK_TCK)"
    sleep 2
    before="$(cpu_ticks)"
    sleep "$seconds"
    after="$(cpu_ticks)"
    kill -0 "$app_pid" 2>/dev/null || fail "the program died during $name"

    local size
    size="$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')"
    awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" -v n="$name" -v w="$size" \
        -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v cores="$(nproc)" \
        'BEGIN { printf "%-34s window %-9s %5.1f %% of one core over %d s  (load average %s on %d cores)\n",
                 n, w, 100 * t / hz / s, s, load, cores }'

    if [ -n "$shots" ]; then
        mkdir -p "$shots"
        import -display "$DISPLAY" -window root "$shots/${name// /-}-${size}.png" 2>/dev/null
    fi
}

# 1. Silent live input.
start_program "$app"
measure "silent live input"
stop_program

# 2. and 3. A noise file playing: loaded stopped from the command line, then
# a click into the playlist and the space key, as a user would.
fixture="$work/noise.wav"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$fixture" synth "$((2 * seconds + 20))" whitenoise vol 0.5 \
    || fail "cannot write the fixture"
start_program "$app" "$fixture"
sleep 1
xdotool windowsize "$window" 950 800
sleep 0.5
xdotool mousemove --window "$window" 140 450 click 1
sleep 0.5
xdotool key --window "$window" space
measure "white-noise file playing"

xdotool windowsize "$window" 1600 1200
measure "white-noise file playing"
stop_program
