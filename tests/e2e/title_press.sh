#!/usr/bin/env bash
# A left press on the voice title row (23) advances the voice: the first
# press after start-up goes from voice 1 to voice 2, and the refresh shows
# voice 2's registers and values.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80
wait_for "Voice #  18"

press 0 23 30
wait_row 23 "            Voice #  2  Parameters"
wait_row 4 "├───┼───┴───┼───┼───┴───┴───┴───┴───┤─────│─────┤          Row  23  Col  30  2"
wait_row 3 "│Reg│ D7│ D6│ D5│ D4│ D3│ D2│ D1│ D0│ Dec │ Hex │           2"
wait_row 25 "│ 21│               │   Multi       │     │     │"
wait_row 26 "│   │ 0   0   1   0 │ 0   0   0   1 │ 33  │  21 │"
wait_row 29 "│   │ 0   0 │ 1   1   1   1   1   1 │ 63  │  3F │"

press 0 23 5
wait_row 23 "            Voice #  3  Parameters"
