#!/usr/bin/env bash
# SIGTERM from outside ends editing the way the right button does: the
# toggled cell is saved, the status is 0, the main screen is back.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80
wait_for "Voice #  18"
press 0 6 7
wait_row 6 "│   │ 1   0 │ 1 │ 0   0   0   0   0 │ 160 │  A0 │"

kill -TERM "$(cat "$WORK/pid")"
[ "$(wait_exit)" = 0 ] || fail "exit status"
[ "$(head -c 5 "$WORK/savedata.dat")" = $'"1"\r' ] || fail "the toggled cell was not saved"
[ "$(row 1)" = "BEFORE-REGGRID" ] || fail "main screen not restored"
