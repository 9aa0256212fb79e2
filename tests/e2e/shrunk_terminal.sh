#!/usr/bin/env bash
# A terminal that becomes too small while editing shows the size notice on
# its last rows, over cells of the screen: a left press on the notice
# reaches no cell it hides, the right button there still ends editing, and
# the saved file is as the fixture was.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80
wait_for "Voice #  18"
tmx resize-window -x 80 -y 30
wait_for "reggrid needs 80 × 50"
# Row 30 is just under voice 1's row of group 40 (row 29), D0's column.
press 0 30 34
press 0 29 30
press 2 30 34
[ "$(wait_exit)" = 0 ] || fail "exit status"
cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "a press on the notice changed a cell"
exit 0
