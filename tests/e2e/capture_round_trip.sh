#!/usr/bin/env bash
# A session captured with --capture (DRO and VGM) and imported back with
# --import-capture into the file it began with gives the file the session
# saved: the sine example's rows agree wherever two share a register. The
# operations run without any terminal and exit; damaged input ends them
# with status 2 and leaves savedata.dat as it was.
source "$(dirname "$0")/tmux_helpers.bash"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
EXAMPLE="$SOURCE/examples/sine/savedata.dat"

for format in dro vgm; do
    tmx kill-server 2>/dev/null || true
    rm -f "$WORK/status"
    cp "$EXAMPLE" "$WORK/savedata.dat"
    start 50 80 --capture "session.$format"
    wait_for "Voice #  18"
    # D7 of register 01 (row 6, column 7), then the right button.
    press 0 6 7
    wait_row 6 "│   │ 1   0 │ 1 │ 0   0   0   0   0 │ 160 │  A0 │"
    press 2 1 1
    [ "$(wait_exit)" = 0 ] || fail "$format: session exit status"
    cmp -s "$EXAMPLE" "$WORK/savedata.dat" && fail "$format: the session changed nothing"
    mv "$WORK/savedata.dat" "$WORK/session.dat"

    cp "$EXAMPLE" "$WORK/savedata.dat"
    (cd "$WORK" && "$BINARY" --import-capture "session.$format" </dev/null >out.txt 2>err.txt) ||
        fail "$format: import status $?: $(cat "$WORK/err.txt")"
    cmp -s "$WORK/session.dat" "$WORK/savedata.dat" || fail "$format: the import differs from the session"
    grep -q "^session.$format (" "$WORK/out.txt" || fail "$format: import says: $(cat "$WORK/out.txt")"
done

# The instrument the session leaves on channel 8 is the example's.
(cd "$WORK" && "$BINARY" --export-sbi 8 sine.sbi </dev/null >/dev/null 2>&1) || fail "export status"
cmp -s "$WORK/sine.sbi" "$SOURCE/examples/sine/sine.sbi" || fail "exported instrument differs from the example's"

# Damaged input: status 2, a message, the file untouched.
cp "$WORK/savedata.dat" "$WORK/before.dat"
printf 'DBRAWOPL\002\000\000\000\377\377\377\377' >"$WORK/cut.dro"
mkfifo "$WORK/pipe.vgm"
for bad in cut.dro pipe.vgm . missing.imf; do
    status=0
    (cd "$WORK" && timeout 10 "$BINARY" --import-capture "$bad" </dev/null >/dev/null 2>err.txt) || status=$?
    [ "$status" = 2 ] || fail "$bad: status $status"
    grep -q "^reggrid: " "$WORK/err.txt" || fail "$bad: no message"
    cmp -s "$WORK/before.dat" "$WORK/savedata.dat" || fail "$bad: savedata.dat changed"
done
exit 0
