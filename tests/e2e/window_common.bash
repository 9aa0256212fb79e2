# Shared by the window end-to-end tests: a private X server, the program in
# its window, and the window's pixels. Source it with the program's path in
# $1; it leaves the caller in a fresh work folder and cleans up at exit.
set -eu

program=$(readlink -f "$1")
work=$(mktemp -d)
cd "$work"
xvfb_pid=
program_pid=
status=

cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in stdout stderr; do
        [ -s "$work/$f" ] && { echo "--- program $f:" >&2; cat "$work/$f" >&2; }
    done
    [ -s "$work/xvfb.log" ] && { echo "--- Xvfb:" >&2; cat "$work/xvfb.log" >&2; }
    exit 1
}

# 1,200 cells of "0", one per line, as the settings file holds them.
write_settings() {
    for _ in $(seq 1200); do printf '"0"\r\n'; done >"$work/savedata.dat"
}

# Xvfb picks a free display number itself and writes it to descriptor 3 once
# it listens; a client that connects from then on waits until it is served.
# The number is one whose abstract socket Xvfb could bind, which no other X
# server in this network namespace can hold at the same time.
#
# An X server resets when its last client leaves, and drops every client
# still setting up its connection: a poll with xdotool that ends just as the
# program connects would take the program's display away. -noreset keeps the
# server as it is between clients.
# XVFB_SCREEN may give the screen another size.
start_x() {
    Xvfb -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1600x1000x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# start_program ARGS...: the program in its window, without MIDI unless ARGS
# say otherwise.
start_program() {
    export SDL_AUDIODRIVER=dummy
    "$program" --midi none "$@" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
}

# Waits for the window and reads its place: X, Y, WIDTH, HEIGHT. SDL may
# put a window of the visual its renderer needs in place of the first one it
# made, so a window found can be gone when its geometry is asked for.
find_window() {
    local id geometry=
    for _ in $(seq 100); do
        id=$(xdotool search --name '^reggrid$' 2>/dev/null | head -1)
        if [ -n "$id" ] && geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) &&
            [[ $geometry == *WIDTH=* ]]; then
            break
        fi
        geometry=
        sleep 0.1
    done
    [ -n "$geometry" ] || fail "no window appeared"
    eval "$geometry"
}

# The window's pixels as raw RGB, WIDTH × HEIGHT.
screenshot() {
    xwd -root -silent >"$work/root.xwd"
    convert "$work/root.xwd" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 "rgb:$work/window.rgb"
}

# A cell of the 2× screen as 8 lines of 8 characters: '#' where a screen
# pixel has the colour (RRGGBB), '.' where it has another. Fails when the
# four window pixels of one screen pixel differ: the scaling must be sharp.
cell_pattern() {
    local row=$1 column=$2 colour=$3 y x line
    local -a pixels
    for ((y = 0; y < 16; y++)); do
        local offset=$(((((row - 1) * 16 + y) * WIDTH + (column - 1) * 16) * 3))
        local -a bytes=($(od -An -v -tx1 -j "$offset" -N 48 "$work/window.rgb"))
        for ((x = 0; x < 16; x++)); do
            pixels[y * 16 + x]=${bytes[3 * x]}${bytes[3 * x + 1]}${bytes[3 * x + 2]}
        done
    done
    for ((y = 0; y < 16; y += 2)); do
        line=
        for ((x = 0; x < 16; x += 2)); do
            local p=${pixels[y * 16 + x]}
            if [ "${pixels[y * 16 + x + 1]}" != "$p" ] || [ "${pixels[(y + 1) * 16 + x]}" != "$p" ] ||
                [ "${pixels[(y + 1) * 16 + x + 1]}" != "$p" ]; then
                echo "blurred pixel in cell $row,$column" >&2
                return 1
            fi
            [ "${p^^}" = "${colour^^}" ] && line+='#' || line+='.'
        done
        echo "$line"
    done
}

# Takes screenshots until a cell shows a pattern, for up to 10 seconds.
wait_for_cell() {
    local row=$1 column=$2 colour=$3 expected=$4
    for _ in $(seq 50); do
        screenshot
        [ "$(cell_pattern "$row" "$column" "$colour")" = "$expected" ] && return 0
        sleep 0.2
    done
    return 1
}

# Takes screenshots until a cell has a pixel of a colour, for up to 10 seconds.
wait_for_colour() {
    for _ in $(seq 50); do
        screenshot
        [[ $(cell_pattern "$1" "$2" "$3") == *'#'* ]] && return 0
        sleep 0.2
    done
    return 1
}

# Types KEY at the key prompt until the program ends, up to 10 seconds; its
# exit status in $status. The prompt throws away keys typed before it was
# up, and one typed the moment it shows can still fall into that.
answer_prompt() {
    for _ in $(seq 20); do
        xdotool key "$1"
        for _ in $(seq 5); do
            kill -0 "$program_pid" 2>/dev/null || break 2
            sleep 0.1
        done
    done
    wait_for_exit
}

# Window coordinates of the middle of a cell, for xdotool.
cell_x() { echo $((X + ($1 - 1) * 16 + 8)); }
cell_y() { echo $((Y + ($1 - 1) * 16 + 8)); }

# Waits up to 10 seconds for the program to end; its exit status in $status.
wait_for_exit() {
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
    wait "$program_pid" && status=0 || status=$?
    program_pid=
}

# The settings file as the program should have saved it: all "0" but the
# lines given, "1".
expect_saved() {
    local line
    for line in $(seq 1200); do
        if [[ " $* " == *" $line "* ]]; then printf '"1"\r\n'; else printf '"0"\r\n'; fi
    done >"$work/expected.dat"
    cmp -s "$work/expected.dat" "$work/savedata.dat" || fail "savedata.dat is not as expected: $(diff <(tr -d '\r' <"$work/expected.dat") <(tr -d '\r' <"$work/savedata.dat") | head -5)"
}

# Waits until the editor polls the mouse: its pointer status line at row 1,
# column 60 shows (grey text on blue, neither all one nor all the other).
wait_for_editor() {
    local pattern
    for _ in $(seq 50); do
        screenshot
        pattern=$(cell_pattern 1 60 "$Blue")
        [[ $pattern == *'#'* && $pattern == *'.'* ]] && return 0
        sleep 0.2
    done
    fail "the editor did not come up"
}

Blue=0000AA
LightGrey=AAAAAA
Brown=AA5500
Blank=$(printf '........\n%.0s' {1..8})
Filled=$(printf '########\n%.0s' {1..8})
# The font's 8 × 8 "0" and "1".
Zero=$'..###...\n.##.##..\n##...##.\n##.#.##.\n##...##.\n.##.##..\n..###...\n........'
One=$'...##...\n..###...\n...##...\n...##...\n...##...\n...##...\n.######.\n........'
