# Shared by the end-to-end test and the program-level benchmarks. Sourcing it
# makes a scratch folder $work, the array pids of processes to end when the
# script exits (newest last) and a function fail; start_private_session then
# starts a private X server on a free display, a private JACK server with the
# dummy driver at 48 kHz, and a fresh home whose settings select that server
# with the input unmuted. start_program and stop_program run the program
# itself in that session.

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

# usage: require_tools <program>... (besides the X and JACK servers' own)
require_tools()
{
    local tool
    for tool in Xvfb jackd jack_wait jack_lsp "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# usage: start_private_session <screen WxHxD> <JACK server name prefix> <slot>...
start_private_session()
{
    local screen="$1" prefix="$2"
    shift 2

    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"

    # JACK's registry of servers has eight slots and frees a dead server's
    # slot only when its name is used again, so the names come from a small
    # fixed set: the first one not in use.
    export JACK_NO_AUDIO_RESERVATION=1
    local slot jack_pid=""
    for slot in "$@"; do
        export JACK_DEFAULT_SERVER="$prefix-$slot"
        jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
        jack_pid=$!
        # jack_wait also succeeds on a server of that name that is not ours;
        # ours then exits at once, which the pause lets show.
        if jack_wait -w -t 10 > /dev/null 2>&1 && sleep 0.5 && kill -0 "$jack_pid" 2>/dev/null; then
            break
        fi
        kill "$jack_pid" 2>/dev/null
        wait "$jack_pid" 2>/dev/null
        jack_pid=""
    done
    [ -n "$jack_pid" ] || fail "the JACK server did not start"
    pids+=($jack_pid)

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
}

# usage: start_program <stand-alone binary> [argument]...
# Starts it, waits for its JACK ports and its window; sets app_pid and window.
start_program()
{
    local binary="$1"
    shift
    "$binary" "$@" > "$work/app.log" 2>&1 &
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

# Ends the program start_program started, forcibly if it does not go.
stop_program()
{
    kill "$app_pid" 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$app_pid" 2>/dev/null
}
