#!/usr/bin/env bash
# savedata.dat as a FIFO never hangs the program: a save with no reader
# reports at once, and a load from a writer that sends nothing still ends
# within a second of SIGTERM, with the terminal given back.
source "$(dirname "$0")/tmux_helpers.bash"

mkfifo "$WORK/savedata.dat"
cat "$FIXTURES/e2e_savedata.dat" >"$WORK/savedata.dat" &
writer=$!
# The writer waits for a reader for as long as the program does not open it.
trap 'kill "$writer" 2>/dev/null || true; cleanup' EXIT
start 50 80
wait_for "Voice #  18"
press 2 6 7
wait_for "Disk not ready in module REGGRID"
[ "$(answer_prompt x)" = 0 ] || fail "save to a FIFO: exit status"

tmx kill-server
rm -f "$WORK/status" "$WORK/pid"
# Held open for writing by this script, the FIFO has a writer but no bytes.
exec 3<>"$WORK/savedata.dat"
start 50 80
for _ in $(seq 50); do [ -s "$WORK/pid" ] && break; sleep 0.1; done
sleep 0.5
[ ! -s "$WORK/status" ] || fail "the load did not wait for the writer"
kill -TERM "$(cat "$WORK/pid")"
sleep 1.5
[ -s "$WORK/status" ] || fail "still running 1.5 s after SIGTERM"
[ "$(cat "$WORK/status")" = $((128 + 15)) ] || fail "exit status $(cat "$WORK/status")"
[ "$(row 1)" = "BEFORE-REGGRID" ] || fail "main screen not restored"
[ "$(tmx display -p '#{alternate_on}#{cursor_flag}#{mouse_any_flag}')" = "010" ] || fail "terminal modes left on"
exec 3>&-
