#!/usr/bin/env bash
# End-to-end: the full-screen button of the real stand-alone program on a
# 1920 x 1080 private X server, first without a window manager, then under
# openbox. Each time the first click makes the window cover the screen with
# the editor filling it (the second click lands on the button at the screen's
# top-right corner, where only an editor as wide as the screen puts it), and
# the second click gives the window back its size and place.
#
# usage: fullscreen_openbox.sh <stand-alone binary>
# With ZQ_SHOTS set to a folder, screenshots of the openbox round are saved
# there as fullscreen-on.png and fullscreen-off.png.
set -u

app="$1"

source "$(dirname "${BASH_SOURCE[0]}")/private_session.sh"
require_tools xdotool xwininfo xprop openbox
start_private_session 1920x1080x24 zq-e2e 1 2 3 4

# x y width height of the program's own window, the client of any frame.
geometry()
{
    xwininfo -id "$window" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# usage: wait_for_geometry <x y w h> <what to say when it never comes>
wait_for_geometry()
{
    local now=""
    for _ in $(seq 50); do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; fail "$2: the program died"; }
        now="$(geometry)"
        [ "$now" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the window is at $now, not $1"
}

# usage: round <name>: clicks the button twice and checks both results.
round()
{
    local name="$1" before w h
    before="$(geometry)"
    read -r _ _ w h <<< "$before"

    # The editor is 950 x 800 at the bottom of the window, centred between the
    # window's side borders; its full-screen button spans x 909 to 935, y 4 to 39.
    xdotool mousemove --window "$window" $(( (w - 950) / 2 + 922 )) $(( h - 4 - 800 + 21 )) click 1
    wait_for_geometry "0 0 1920 1080" "$name: full screen"
    sleep 0.5
    [ -n "${ZQ_SHOTS:-}" ] && import -window root "$ZQ_SHOTS/fullscreen-on.png"

    xdotool mousemove 1892 21 click 1
    wait_for_geometry "$before" "$name: back from full screen"
    sleep 0.5
    [ -n "${ZQ_SHOTS:-}" ] && import -window root "$ZQ_SHOTS/fullscreen-off.png"
    echo "$name: full screen at 0 0 1920 1080 and back at $before"
}

start_program "$app"
for _ in $(seq 100); do
    read -r _ _ w h <<< "$(geometry)"
    [ "$w" -ge 950 ] && [ "$h" -ge 804 ] && break
    sleep 0.1
done
[ "$h" -ge 804 ] || fail "the window is only $w x $h"

round "without a window manager"

openbox --sm-disable > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
# It has taken the window over once it has put its frame around it.
for _ in $(seq 100); do
    xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='  && break
    sleep 0.1
done
xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '=' || fail "openbox did not take the window over"

round "under openbox"
stop_program

echo "PASS"
