#!/usr/bin/env bash
# End-to-end: the real stand-alone program on a private JACK server (dummy
# driver, no sound card) under a private X server, fed a known signal:
#   1. started without arguments, its outputs carry exactly its inputs;
#   2. started with an audio file, the file is loaded stopped and the outputs
#      are silent although the inputs carry signal;
#   3. after a click into the playlist and the space key, the outputs carry
#      exactly the file's samples.
#
# usage: standalone_jack.sh <stand-alone binary> <jack probe binary>
set -u

app="$1"
probe="$2"

work="$(mktemp -d)"
pids=()

cleanup()
{
    # Newest first: the program before the JACK server it is a client of, so
    # that the server can end cleanly and free its slot in JACK's registry.
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[$i]}"
        kill "$pid" 2>/dev/null || continue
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

for tool in Xvfb jackd jack_wait jack_lsp xdotool sox; do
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

# A private JACK server with the dummy driver. JACK's registry of servers has
# eight slots and frees a dead server's slot only when its name is used again,
# so the names come from a small fixed set: the first one not in use.
export JACK_NO_AUDIO_RESERVATION=1
jack_pid=""
for slot in 1 2 3 4; do
    export JACK_DEFAULT_SERVER="zq-e2e-$slot"
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jack_pid=$!
    # jack_wait also succeeds on a server of that name that is not ours; ours
    # then exits at once, which the pause lets show.
    if jack_wait -w -t 10 > /dev/null 2>&1 && sleep 0.5 && kill -0 "$jack_pid" 2>/dev/null; then
        break
    fi
    kill "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
    jack_pid=""
done
[ -n "$jack_pid" ] || fail "the JACK server did not start"
pids+=($jack_pid)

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

app_pid=""

start_app()
{
    "$app" "$@" > "$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)

    local ports_up=0
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
        if jack_lsp 2>/dev/null | grep -q '^ZorvaQuellit:out_2$'; then
            ports_up=1
            break
        fi
        sleep 0.1
    done
    [ "$ports_up" = 1 ] || fail "the program never opened its JACK ports"

    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --name '^ZorvaQuellit$' 2>/dev/null | head -n1)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled ZorvaQuellit"
}

stop_app()
{
    kill "$app_pid" 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$app_pid" 2>/dev/null
}

probe()
{
    "$probe" ZorvaQuellit "$@" > "$work/probe.log" 2>&1
    local status=$?
    cat "$work/probe.log"
    kill -0 "$app_pid" 2>/dev/null || fail "the program died during the test"
    return $status
}

# 1. Live input passes through unchanged.
start_app
probe 3 || fail "the output did not equal the input"
stop_app

# 2. A file named on the command line is imported, loaded and stopped.
fixture="$work/noise.wav"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$fixture" synth 12 whitenoise vol 0.5 \
    || fail "cannot write the fixture"
start_app "$fixture"
sleep 1
probe 2 --silent || fail "a loaded, stopped file let the input through"

# 3. Space in the playlist plays it: the outputs are the file's own samples.
xdotool mousemove --window "$window" 140 450 click 1
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
probe 4 --file "$fixture" || fail "the output was not the file's audio"
stop_app

echo "PASS"
