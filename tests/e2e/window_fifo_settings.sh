#!/usr/bin/env bash
# In the window as in the terminal, a load from a savedata.dat FIFO whose
# writer sends nothing still ends within a second of SIGTERM, by that signal.
source "$(dirname "$0")/window_common.bash"

start_x
mkfifo "$work/savedata.dat"
# Held open for writing by this script, the FIFO has a writer but no bytes.
exec 3<>"$work/savedata.dat"
start_program --window
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "the load did not wait for the writer"
kill -TERM "$program_pid"
sleep 1.5
if kill -0 "$program_pid" 2>/dev/null; then
    # A request to end cannot stop it: the clean-up's would not either.
    kill -KILL "$program_pid"
    fail "still running 1.5 s after SIGTERM"
fi
wait "$program_pid" && status=0 || status=$?
program_pid=
[ "$status" = $((128 + 15)) ] || fail "exit status $status"
exec 3>&-
echo "window FIFO settings: ok"
