#!/usr/bin/env bash
# A left press on a bit cell toggles it: the cell, the register's values,
# the press line and the voice number change on the screen, and the next
# refresh sends the new value to the chip (port log).
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80 --port-log ports.log
wait_for "Voice #  18"

# D7 of register 01 (row 6, column 7): 20h becomes A0h.
press 0 6 7
wait_row 6 "│   │ 1   0 │ 1 │ 0   0   0   0   0 │ 160 │  A0 │"
wait_row 2 "┌───┬───┬───┬───┬───┬───┬───┬───┬───┐─────┬─────┐          Row  6  Col  7"
wait_row 3 "│Reg│ D7│ D6│ D5│ D4│ D3│ D2│ D1│ D0│ Dec │ Hex │           1"
# The refresh after the press shows voice 1 (ending in the title line).
wait_row 23 "            Voice #  1  Parameters"
wait_row 26 "│   │ 0   0   0   0 │ 0   0   0   1 │ 1   │  1  │"

# Start-up: 18 refreshes of 150 writes (300 port lines each) and the write of
# 0 to B0; then the press's refresh, which begins with register 01.
for _ in $(seq 50); do
    [ "$(wc -l <"$WORK/ports.log")" -ge 5702 ] && break
    sleep 0.1
done
[ "$(wc -l <"$WORK/ports.log")" -eq 5702 ] || fail "port log has $(wc -l <"$WORK/ports.log") lines"
[ "$(sed -n '5401,5402p' "$WORK/ports.log" | tr '\n' ' ')" = "388 B0 389 00 " ] ||
    fail "start-up does not end with 0 to register B0"
[ "$(sed -n '5403,5404p' "$WORK/ports.log" | tr '\n' ' ')" = "388 01 389 A0 " ] ||
    fail "the refresh after the press does not write A0 to register 01"

# A second press on it toggles it back.
press 0 6 7
wait_row 6 "│   │ 0   0 │ 1 │ 0   0   0   0   0 │ 32  │  20 │"

press 2 1 1
[ "$(wait_exit)" = 0 ] || fail "exit status"
cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "saved file differs after two toggles"
