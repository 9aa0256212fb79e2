#!/usr/bin/env bash
# An 80 × 24 terminal (tmux does not grow on request) cannot show 80 × 50:
# "Illegal function call" on row 2, the prompt on row 4, a notice of the
# size needed on the last row; after a key, one line on standard error
# says which size is needed and which was found, and the file is untouched.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 24 80
wait_for "Hit any key to return to system"
[[ "$(row 2)" =~ ^"Illegal function call in module REGGRID  at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    fail "row 2: $(row 2)"
[ "$(row 4)" = "Hit any key to return to system" ] || fail "row 4: $(row 4)"
[ "$(row 24)" = "Terminal is 80x24; reggrid needs 80x25" ] || fail "row 24: $(row 24)"

[ "$(answer_prompt Enter)" = 0 ] || fail "exit status"
grep -q "needs a terminal of at least 80 × 50 characters; this one has 80 × 24" "$WORK/stderr" ||
    fail "standard error: $(cat "$WORK/stderr")"
cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "settings file changed"
