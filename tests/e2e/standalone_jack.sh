#!/usr/bin/env bash
# End-to-end: start the real stand-alone program on a private JACK server
# (dummy driver, no sound card) under a private X server, feed a known signal
# into its inputs and check that its outputs carry exactly that signal.
#
# usage: standalone_jack.sh <stand-alone binary> <jack probe binary>
set -u

app="$1"
probe="$2"

work="$(mktemp -d)"
pids=()

cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }
    done
    exit 1
}

for tool in Xvfb jackd jack_wait jack_lsp xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# A private X server on a free display number.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# A private JACK server with the dummy driver.
export JACK_DEFAULT_SERVER="zq-e2e-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 > /dev/null 2>&1 || fail "the JACK server did not start"

# A fresh home whose settings select the JACK device with the input unmuted.
export HOME="$work/home"
mkdir -p "$HOME/.config"
cat > "$HOME/.config/ZorvaQuellit.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

"$app" > "$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

ports_up=0
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
    if jack_lsp 2>/dev/null | grep -q '^ZorvaQuellit:out_2$'; then
        ports_up=1
        break
    fi
    sleep 0.1
done
[ "$ports_up" = 1 ] || fail "the program never opened its JACK ports"

window_up=0
for _ in $(seq 100); do
    if xdotool search --name '^ZorvaQuellit$' > /dev/null 2>&1; then
        window_up=1
        break
    fi
    sleep 0.1
done
[ "$window_up" = 1 ] || fail "no window titled ZorvaQuellit"

"$probe" ZorvaQuellit 3 > "$work/probe.log" 2>&1 || fail "the output did not equal the input"
cat "$work/probe.log"

kill -0 "$app_pid" 2>/dev/null || fail "the program died during the test"
echo "PASS"
