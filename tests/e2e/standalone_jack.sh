#!/usr/bin/env bash
# End-to-end: the real stand-alone program on a private JACK server (dummy
# driver, no sound card) under a private X server, fed a known signal:
#   1. started without arguments, its outputs carry exactly its inputs, and
#      its window's icon is the editor's logo;
#   2. started with an audio file, the file is loaded stopped and the outputs
#      are silent although the inputs carry signal;
#   3. after a click into the playlist and the space key, the outputs carry
#      exactly the file's samples;
#   4. another program drags files onto the window through XDND: a text file
#      is refused, even when the source drops it anyway, and so is a drag in
#      a protocol version older than 3; then a file and a folder dropped onto
#      the same spot are imported and play;
#   5. dragging the position slider with the mouse seeks, and holding it
#      still while the file plays leaves the playback running;
#   6. a drag of 5,000 files, whose list comes in pieces (INCR), imports them
#      all in the order dragged; a list that stalls or passes 16 MiB is
#      refused, and a small drag after those is taken again;
#   7. Reveal starts the file manager with only the standard descriptors,
#      although the program holds the loaded file open, waits for it as soon
#      as it ends, and does not keep the program from ending.
#
# usage: standalone_jack.sh <stand-alone binary> <jack probe binary>
#                           <xdnd source binary> <logo pixels binary>
set -u

app="$1"
probe="$2"
xdnd_source="$3"
logo_pixels="$4"

source "$(dirname "${BASH_SOURCE[0]}")/private_session.sh"
require_tools xdotool xprop sox inotifywait perl
start_private_session 1280x1024x24 zq-e2e 1 2 3 4

start_app()
{
    start_program "$app" "$@"

    # The editor (950 x 800 when it opens) fills the window but for the
    # window's title bar and its borders of 4 pixels. The window shows before
    # the editor is in it and grows to hold it.
    for _ in $(seq 100); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -ge 950 ] && [ "$HEIGHT" -ge 804 ] && break
        sleep 0.1
    done
    [ "$HEIGHT" -ge 804 ] || fail "the window is only $WIDTH x $HEIGHT"
    editor_x=$(( (WIDTH - 950) / 2 ))
    editor_y=$(( HEIGHT - 4 - 800 ))
}

# Moves the mouse to a point of the editor, then does what follows there
# (click 1, mousedown 1, ...).
editor_mouse()
{
    local x="$1" y="$2"
    shift 2
    xdotool mousemove --window "$window" $((editor_x + x)) $((editor_y + y)) "$@"
}

drag_files()
{
    local expect="$1"
    shift
    "$xdnd_source" "$window" $((editor_x + 590)) $((editor_y + 365)) "$expect" "$@" > "$work/xdnd.log" 2>&1
    local status=$?
    cat "$work/xdnd.log"
    [ $status = 0 ] || { xprop -id "$window" | grep -i xdnd; xdotool search --name '^ZorvaQuellit$'; }
    kill -0 "$app_pid" 2>/dev/null || fail "the program died during a drag"
    return $status
}

probe()
{
    "$probe" ZorvaQuellit "$@" > "$work/probe.log" 2>&1
    local status=$?
    cat "$work/probe.log"
    kill -0 "$app_pid" 2>/dev/null || fail "the program died during the test"
    return $status
}

# 1. Live input passes through unchanged; the window's icon is the logo.
start_app
probe 3 || fail "the output did not equal the input"
xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | sed 's/^_NET_WM_ICON=//' > "$work/icon.txt"
"$logo_pixels" 2>/dev/null | head -n1 > "$work/logo.txt"
[ "$(head -c 10 "$work/logo.txt")" = "128, 128, " ] || fail "the logo is not 128 x 128"
cmp -s "$work/icon.txt" "$work/logo.txt" \
    || fail "the window's icon is not the logo: $(head -c 80 "$work/icon.txt")"
stop_program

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
stop_program

# 4. Drops from another program, all onto the spectrum view.
mkdir -p "$work/drop/more"
echo "not audio" > "$work/drop/notes.txt"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/drop/a.wav" synth 8 whitenoise vol 0.5 \
    || fail "cannot write the fixture"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/drop/more/b.wav" synth 30 pinknoise vol 0.5 \
    || fail "cannot write the fixture"
start_app
drag_files refuse "$work/drop/notes.txt" || fail "a drag of a text file was not refused"
drag_files refuse --drop-anyway "$work/drop/notes.txt" || fail "a dropped text file was taken"
drag_files refuse --version 2 "$work/drop/a.wav" || fail "a drag in a protocol version too old was not refused"
drag_files accept "$work/drop/a.wav" || fail "a dropped WAV file was not taken"
sleep 1
probe 2 --silent || fail "the dropped file was not loaded"
drag_files accept "$work/drop/more" || fail "a dropped folder was not taken"
sleep 1

# The first row plays the dropped file, the second one the folder's.
editor_mouse 140 72 click 1
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
probe 3 --file "$work/drop/a.wav" || fail "the first row did not play the dropped file"
xdotool key --window "$window" Down
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
probe 2 --file "$work/drop/more/b.wav" || fail "the second row did not play the folder's file"

# 5. The position slider spans x = 362 to 643 at y = 727 to 753 of the editor;
# its track starts 12 pixels in and is 257 long. Press at a quarter, drag to
# half way (14.94 s of the 30 s file) and hold still there for 3 s while the
# file plays, then move straight down, which must not seek again, and let go.
# Playback runs on from 14.94 s from the drag on, so what the probe hears at
# wall-clock time T is the file at 14.94 s + (T - the drag), less the moment
# the program takes to follow the mouse. A seek on the move down puts it 3 s
# earlier, and no seek at all much earlier still.
editor_mouse 438 740 mousedown 1
sleep 0.3
dragged_at=$(date +%s.%N)
editor_mouse 502 740
sleep 3
editor_mouse 502 744 mouseup 1
probe 2 --file "$work/drop/more/b.wav" || fail "after the drag the output was not the file's audio"
read -r began heard_at < <(sed -n 's/^probe: the output began at \([0-9.]*\) s of the file, at \([0-9.]*\) s.*/\1 \2/p' "$work/probe.log")
awk -v began="$began" -v heard="$heard_at" -v dragged="$dragged_at" '
    BEGIN {
        expected = 14.94 + (heard - dragged)
        printf "seek: the output began at %s s of the file; expected %.2f s less at most 0.75 s\n", began, expected
        exit !(began != "" && began >= expected - 0.75 && began <= expected + 0.25)
    }' || fail "dragging the position slider did not seek to where it was held"
stop_program

# 6. 5,000 names of one tiny file, dragged in an order other than their
# names'. The program opens each listed file to measure it, in playlist
# order, after opening the first one to load it: the order in which the
# names are first opened is the playlist's.
many="$work/many takes"
mkdir -p "$many"
sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/tiny.wav" synth 0.005 sine 440 \
    || fail "cannot write the fixture"
seq -f 'take %05g of a long evening session.wav' 5000 | shuf --random-source=<(yes) > "$work/dragged.txt"
perl -e 'my ($source, $folder) = @ARGV; while (<STDIN>) { chomp; link $source, "$folder/$_" or die "$_: $!" }' \
    "$work/tiny.wav" "$many" < "$work/dragged.txt" || fail "cannot link the fixtures"
mapfile -t many_paths < <(sed "s|^|$many/|" "$work/dragged.txt")

start_app
inotifywait -m -e open --format '%f' "$many" > "$work/opened.txt" 2> "$work/inotify.log" &
pids+=($!)
for _ in $(seq 100); do
    grep -q "Watches established" "$work/inotify.log" && break
    sleep 0.1
done
drag_files accept --incr 65536 --decoy "${many_paths[@]}" || fail "a drop of 5,000 files by INCR was not taken"
grep -q "^xdnd: served .* by INCR in [0-9]* pieces" "$work/xdnd.log" || fail "the list did not go by INCR"
for _ in $(seq 600); do
    [ "$(awk '!seen[$0]++' "$work/opened.txt" | wc -l)" -ge 5000 ] && break
    sleep 0.1
done
awk '!seen[$0]++' "$work/opened.txt" > "$work/imported.txt"
echo "incr: $(wc -l < "$work/imported.txt") of 5000 dropped files measured"
cmp -s "$work/imported.txt" "$work/dragged.txt" \
    || fail "the dropped files were not all imported in order: $(diff "$work/dragged.txt" "$work/imported.txt" | head -n 5)"

drag_files refuse --drop-anyway --incr 4096 --stall-after 2 --pad 65536 "$work/drop/a.wav" \
    || fail "a list that stalled was taken"
grep -q "^xdnd: stalled after 2 pieces" "$work/xdnd.log" || fail "the source did not stall"
drag_files refuse --incr 65536 --pad 17000000 "$work/drop/a.wav" \
    || fail "a list announced larger than 16 MiB was taken"
grep -q "^xdnd: INCR left unfinished after 0 pieces" "$work/xdnd.log" || fail "a list announced too large was read"
# Refused once the pieces that came pass 16 MiB (256 pieces of 64 KiB).
drag_files refuse --incr 65536 --lower-bound 0 --pad 17000000 "$work/drop/a.wav" \
    || fail "a list that grew past 16 MiB was taken"
grep -q "^xdnd: INCR left unfinished after 257 pieces" "$work/xdnd.log" || fail "a list too large was read on"
drag_files accept --incr 4096 "$work/drop/a.wav" "$work/drop/more" || fail "a drop after the refused ones was not taken"
stop_program

# 7. A stand-in file manager lists the descriptors it was started with
# (less the one ls reads them through), then stays as many seconds as the
# file linger says.
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<EOF
#!/bin/sh
echo \$\$ > "$work/reveal.pid"
ls -l /proc/self/fd > "$work/reveal.part"
mv "$work/reveal.part" "$work/reveal.txt"
sleep "\$(cat "$work/linger" 2>/dev/null || echo 0)"
EOF
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH"

# The program's children that have ended and not been waited for.
zombies_of_app()
{
    local stat rest
    for stat in /proc/[0-9]*/stat; do
        rest="$(cat "$stat" 2>/dev/null)" || continue
        rest="${rest##*) }"
        set -- $rest
        [ "$1" = Z ] && [ "$2" = "$app_pid" ] && echo "${stat//[^0-9]/}"
    done
}

# Clicks Reveal, which acts on the selected row, and waits for the stand-in.
reveal()
{
    rm -f "$work/reveal.txt"
    editor_mouse 240 767 click 1
    for _ in $(seq 100); do
        [ -f "$work/reveal.txt" ] && return 0
        sleep 0.1
    done
    fail "Reveal started no file manager"
}

start_app "$fixture"
reveal
descriptors="$(awk '$(NF-1) == "->" && $NF !~ "^/proc/[0-9]+/fd$" { print $(NF-2) }' "$work/reveal.txt" | sort -n | xargs)"
echo "reveal: the file manager had descriptors $descriptors"
[ "$descriptors" = "0 1 2" ] || fail "the file manager got the program's descriptors: $(cat "$work/reveal.txt")"
sleep 1
[ -z "$(zombies_of_app)" ] || fail "an ended file manager is left a zombie: $(zombies_of_app)"

# One still running does not hold up the program's end, nor end with it.
echo 30 > "$work/linger"
reveal
manager="$(cat "$work/reveal.pid")"
stopped_at=$SECONDS
stop_program
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
[ $((SECONDS - stopped_at)) -le 5 ] || fail "the program took $((SECONDS - stopped_at)) s to end"
kill -0 "$manager" 2>/dev/null || fail "the file manager ended with the program"
kill "$manager"

echo "PASS"
