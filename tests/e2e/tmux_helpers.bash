# Sourced by the end-to-end scripts: runs the real binary ($1) in a tmux
# pane of its own, sends it keys and SGR mouse reports, reads the pane back.
# Each script has its own tmux server, its socket in the script's own work
# folder, so that runs side by side (other checkouts' too) share nothing.
set -euo pipefail

BINARY=$(realpath "$1")
FIXTURES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)
WORK=$(mktemp -d)
export LC_ALL=C.UTF-8
# The panes show the ANSI colours, whatever terminal runs the tests.
unset COLORTERM

source "$(dirname "${BASH_SOURCE[0]}")/tone_helpers.bash"

tmx() { tmux -S "$WORK/tmux.socket" -f /dev/null "$@"; }

# new_session ARGS...: tmux new-session, again after a short pause if the
# server dies as it starts: under a full parallel run a new tmux server now
# and then exits at once ("server exited unexpectedly"), and the next start
# succeeds.
new_session() {
    local attempt
    for attempt in 1 2 3; do
        tmx new-session "$@" 2>"$WORK/tmux-start.log" && return 0
        grep -q "server exited unexpectedly" "$WORK/tmux-start.log" || break
        tmx kill-server 2>/dev/null || true
        sleep 0.2
    done
    cat "$WORK/tmux-start.log" >&2
    return 1
}

# Closing the pane hangs up on the program, which then saves and ends.
cleanup() {
    tmx kill-server 2>/dev/null || true
    if [ -s "$WORK/pid" ]; then
        for _ in $(seq 50); do
            kill -0 "$(cat "$WORK/pid")" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    tmx capture-pane -p >&2 || true
    exit 1
}

# start ROWS COLUMNS [ARGS...]: the program in $WORK, in a pane of that size,
# silent and without MIDI unless ARGS say otherwise.
# A marker line stands on the main screen before it starts, so that the
# restored screen can be recognised; its process id lands in $WORK/pid, its
# exit status in $WORK/status.
start() {
    local rows=$1 columns=$2
    shift 2
    new_session -d -x "$columns" -y "$rows" -c "$WORK" \
        "${START_GATE:-}echo BEFORE-REGGRID; sh -c 'echo \$\$ >pid; exec $BINARY --audio none --midi none $* 2>stderr'; echo \$? >status; sleep 600"
}

# start_logged FILE ROWS COLUMNS [ARGS...]: as start, with every byte the
# program writes to the pane in $WORK/FILE.
start_logged() {
    local log=$1
    shift
    START_GATE="until [ -e piped ]; do sleep 0.05; done; " start "$@"
    tmx pipe-pane -O "cat >'$WORK/$log'"
    touch "$WORK/piped"
}

screen() { tmx capture-pane -p; }
# row N of the pane, trailing blanks removed
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }

# wait_for TEXT: until the pane shows TEXT (10 s at most).
wait_for() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "waited in vain for: $1"
}

# Columns 1-80 of the pane, trailing blanks removed, as the 80 × 50 fixture has them.
left80() { screen | sed -E 's/^(.{0,80}).*/\1/; s/ +$//'; }
# wait_left N TEXT: until columns 1-80 of row N read TEXT (10 s at most).
wait_left() {
    for _ in $(seq 100); do
        [ "$(left80 | sed -n "${1}p")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "row $1 is '$(left80 | sed -n "${1}p")', expected '$2'"
}

# wait_row N TEXT: until row N reads TEXT exactly (10 s at most).
wait_row() {
    for _ in $(seq 100); do
        [ "$(row "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "row $1 is '$(row "$1")', expected '$2'"
}

# wait_row_holds N TEXT...: until row N holds every TEXT (10 s at most).
wait_row_holds() {
    local n=$1 line ok text
    shift
    for _ in $(seq 100); do
        ok=1
        line=$(row "$n")
        for text in "$@"; do [[ "$line" == *"$text"* ]] || ok=0; done
        [ $ok = 1 ] && return 0
        sleep 0.1
    done
    fail "row $n is '$(row "$n")', expected $*"
}

# press BUTTON ROW COLUMN: a press and a release as SGR mouse reports
# (button 0 left, 2 right).
press() {
    tmx send-keys -l $'\e'"[<$1;$3;$2M"
    tmx send-keys -l $'\e'"[<$1;$3;$2m"
}

# wait_exit: until the program has ended; prints its exit status.
wait_exit() {
    for _ in $(seq 100); do
        [ -s "$WORK/status" ] && { cat "$WORK/status"; return 0; }
        sleep 0.1
    done
    fail "the program did not end"
}

# answer_prompt KEY: types KEY at the key prompt until the program ends, up to
# 10 seconds; prints its exit status. The prompt throws away keys typed before
# it was up, and one typed the moment it shows can still fall into that.
answer_prompt() {
    for _ in $(seq 20); do
        tmx send-keys "$1"
        for _ in $(seq 5); do
            [ -s "$WORK/status" ] && { cat "$WORK/status"; return 0; }
            sleep 0.1
        done
    done
    fail "the program did not end"
}

use_fixture() { cp "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat"; }

# The sine example with the editor's key-on of channel 8 (voice 7's B0 row)
# cleared, and its operators (voices 15 and 18) copied to channel 1's
# (voices 2 and 5) with the carrier's multiplier 2: a note sounds at its
# pitch on channel 8, an octave up on channel 1.
use_tone_fixture() {
    sine_without_key_on "$WORK/savedata.dat"
    python3 - "$WORK/savedata.dat" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
def group(voice, g):
    at = 48 + (voice - 1) * 64 + (g - 1) * 8
    return slice(at, at + 8)
for source, target in ((15, 2), (18, 5)):
    for g in (1, 2, 3, 4, 8):
        lines[group(target, g)] = lines[group(source, g)]
lines[group(5, 1)] = [b'"%c"' % bit for bit in b'00100010']
open(sys.argv[1], 'wb').write(b'\r\n'.join(lines))
PY
}
