#!/usr/bin/env bash
# Shows what the running program draws for a 44.1 kHz file of two tones
# (1 kHz and 10 kHz, 0.25 each) played on a 48 kHz device: a private X server,
# a private JACK server with the dummy driver, the program with the file on
# its command line, started from the playlist with the space key. Writes the
# screenshot to the given path.
#
# usage: two_tone_screenshot.sh <stand-alone binary> <screenshot.png>
set -u

app="$1"
shot="$2"

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/private_session.sh"
require_tools xdotool sox import python3
start_private_session 1280x1024x24 zq-shot 5 6 7 8

# Thirty seconds of two tones on both channels, as 32-bit float samples.
fixture="$work/two-tones.wav"
python3 - "$work/two-tones.f32" <<'PY' || fail "cannot write the samples"
import math, struct, sys
rate = 44100
with open(sys.argv[1], "wb") as f:
    for i in range(30 * rate):
        v = 0.25 * math.sin(2 * math.pi * 1000 * i / rate) + 0.25 * math.sin(2 * math.pi * 10000 * i / rate)
        f.write(struct.pack("<ff", v, v))
PY
sox -t f32 -r 44100 -c 2 "$work/two-tones.f32" -e floating-point -b 32 "$fixture" || fail "cannot write the fixture"

start_program "$app" "$fixture"

sleep 1
xdotool mousemove --window "$window" 140 450 click 1
sleep 0.5
xdotool key --window "$window" space
sleep 3
import -window root "$shot" || fail "no screenshot"
echo "screenshot: $shot"
