#!/usr/bin/env bash
# Ending the window from outside (SIGTERM, SIGINT from Ctrl+C in the terminal
# it was started from, SIGHUP when that terminal closes, and every other
# request to end) ends editing as the right button does: the cells are saved
# and the exit status is 0.
source "$(dirname "$0")/window_common.bash"

start_x
for signal in TERM INT HUP USR1; do
    write_settings
    start_program --window
    find_window
    wait_for_editor

    # Register 02's D0: row 9, column 35.
    xdotool mousemove "$(cell_x 35)" "$(cell_y 9)" click 1
    xdotool mousemove "$(cell_x 70)" "$(cell_y 45)"
    wait_for_cell 9 35 "$LightGrey" "$One" || fail "the click did not toggle the bit at row 9, column 35"

    kill -s "$signal" "$program_pid"
    wait_for_exit
    [ "$status" = 0 ] || fail "SIG$signal: exit status $status"
    expect_saved 16
done
echo "window close: ok"
