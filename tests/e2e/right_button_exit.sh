#!/usr/bin/env bash
# The right button ends editing at once: exit status 0, the cells saved as
# loaded (the fixture is in the saved form, so byte for byte), nothing on
# standard error, and the terminal's main screen back as it was.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80
wait_for "Voice #  18"

press 2 40 40
[ "$(wait_exit)" = 0 ] || fail "exit status"
cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "saved file differs"
[ ! -s "$WORK/stderr" ] || fail "standard error: $(cat "$WORK/stderr")"
[ "$(row 1)" = "BEFORE-REGGRID" ] || fail "main screen not restored"
screen | grep -q "Global Parameters" && fail "the editor's screen is still shown"
exit 0
