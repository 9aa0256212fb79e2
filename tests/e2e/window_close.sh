#!/usr/bin/env bash
# Ending the window from outside (SIGTERM, which SDL hands over as the same
# quit event as closing the window) ends editing as the right button does:
# the cells are saved and the exit status is 0.
source "$(dirname "$0")/window_common.bash"

write_settings
start_x
start_program --window
find_window
wait_for_editor

# Register 02's D0: row 9, column 35.
xdotool mousemove "$(cell_x 35)" "$(cell_y 9)" click 1
xdotool mousemove "$(cell_x 70)" "$(cell_y 45)"
wait_for_cell 9 35 "$LightGrey" "$One" || fail "the click did not toggle the bit at row 9, column 35"

kill -TERM "$program_pid"
wait_for_exit
[ "$status" = 0 ] || fail "exit status $status"
expect_saved 16
echo "window close: ok"
