#!/usr/bin/env bash
# The README's first steps with the sine example: the start-up keys
# channel 8 on (B8 gets 32h and nothing writes it again); six presses on
# the title row reach voice 7, and its KON bit releases the note and keys
# it on again.
source "$(dirname "$0")/tmux_helpers.bash"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

# The value of the last write to register $1 in the port log.
last_write() {
    awk -v reg="388 $1" '$0 == reg { take = 1; next } take && /^389 / { value = $2 } { take = 0 } END { print value }' \
        "$WORK/ports.log"
}

# Until the port log's last write to register $1 is $2 (10 s at most).
wait_write() {
    for _ in $(seq 100); do
        [ "$(last_write "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "register $1 holds $(last_write "$1"), expected $2"
}

cp "$SOURCE/examples/sine/savedata.dat" "$WORK/savedata.dat"
start 50 80 --port-log ports.log
wait_for "Voice #  18"
wait_write B8 32

for voice in 2 3 4 5 6 7; do
    press 0 23 30
    wait_row 23 "            Voice #  $voice  Parameters"
done
wait_row 40 "│ B8│       │KON│   Block   │ F-numH│     │     │"
press 0 41 15
wait_write B8 12
press 0 41 15
wait_write B8 32

press 2 1 1
[ "$(wait_exit)" = 0 ] || fail "exit status"
cmp -s "$SOURCE/examples/sine/savedata.dat" "$WORK/savedata.dat" || fail "saved file differs after two toggles"
