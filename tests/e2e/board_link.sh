#!/usr/bin/env bash
# A board on a serial line, with a pseudo-terminal for the board: the chip
# gets the port log's writes, complete and in order, between the board's
# reset at start and at the end, at 115200 baud raw. A board that cannot be
# reached ends the program with status 2 before the screen is drawn.
source "$(dirname "$0")/tmux_helpers.bash"

for chip in opl2board:/dev/ttyUSB-none opl3lpt:/dev/parport-none retrowave; do
    status=0
    "$BINARY" --audio none --chip "$chip" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 2 ] || fail "--chip $chip: status $status"
    [ ! -s "$WORK/out" ] || fail "--chip $chip: the screen was drawn"
    grep -q "^reggrid: --chip $chip" "$WORK/err" || fail "--chip $chip: $(cat "$WORK/err")"
done

# The board's end: holds the pseudo-terminal, records what arrives, and
# at the end reports the line settings the program left.
cat >"$WORK/board.py" <<'PY'
import os, pty, select, sys, termios
master, slave = pty.openpty()
with open(sys.argv[1] + ".name", "w") as name:
    name.write(os.ttyname(slave))
with open(sys.argv[1], "wb") as wire:
    while os.path.isdir(os.path.dirname(sys.argv[1])) and not os.path.exists(sys.argv[1] + ".stop"):
        if select.select([master], [], [], 0.05)[0]:
            wire.write(os.read(master, 4096))
            wire.flush()
attributes = termios.tcgetattr(slave)
with open(sys.argv[1] + ".line", "w") as line:
    line.write("%d %d %d %d\n" % (attributes[4] == termios.B115200, attributes[5] == termios.B115200,
                                  attributes[1] & termios.OPOST, attributes[3] & (termios.ICANON | termios.ECHO)))
PY
python3 "$WORK/board.py" "$WORK/wire" &
BOARD=$!
trap 'kill "$BOARD" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 50); do [ -s "$WORK/wire.name" ] && break; sleep 0.1; done
[ -s "$WORK/wire.name" ] || fail "no pseudo-terminal"

use_fixture
start 50 80 --port-log ports.log --chip "opl2board:$(cat "$WORK/wire.name")"
wait_for "Voice #  18"
press 0 6 7
wait_row 6 "│   │ 1   0 │ 1 │ 0   0   0   0   0 │ 160 │  A0 │"
press 2 1 1
[ "$(wait_exit)" = 0 ] || fail "exit status"
sleep 0.5
touch "$WORK/wire.stop"
wait "$BOARD"

[ "$(cat "$WORK/wire.line")" = "1 1 0 0" ] || fail "line settings: $(cat "$WORK/wire.line")"
# Two bytes a write; FF A5 is the board's reset.
od -An -v -tx1 -w2 "$WORK/wire" | tr 'a-f' 'A-F' | sed 's/^ //' >"$WORK/wire.pairs"
[ "$(head -1 "$WORK/wire.pairs")" = "FF A5" ] || fail "no reset first: $(head -1 "$WORK/wire.pairs")"
[ "$(tail -1 "$WORK/wire.pairs")" = "FF A5" ] || fail "no reset at the end: $(tail -1 "$WORK/wire.pairs")"
paste -d' ' - - <"$WORK/ports.log" | awk '{print $2, $4}' >"$WORK/ports.pairs"
sed '1d;$d' "$WORK/wire.pairs" | cmp -s - "$WORK/ports.pairs" ||
    fail "the board got $(($(wc -l <"$WORK/wire.pairs") - 2)) writes, the port log has $(wc -l <"$WORK/ports.pairs")"
[ "$(wc -l <"$WORK/ports.pairs")" -eq 2851 ] || fail "port log has $(wc -l <"$WORK/ports.pairs") writes"
