#!/usr/bin/env bash
# A report shows in the window as on the PC's screen: without savedata.dat
# the report is on row 2 and the key prompt on row 4, nothing goes to
# standard output, and a key typed in the window ends the program, status 0.
source "$(dirname "$0")/window_common.bash"

start_x
start_program --window
find_window

# Something on the rows of the report and the prompt; blank rows between.
shows_text() {
    local pattern
    pattern=$(cell_pattern "$1" 1 "$LightGrey")
    [[ $pattern == *'#'* && $pattern == *'.'* ]]
}
for _ in $(seq 50); do
    screenshot
    shows_text 2 && shows_text 4 && break
    sleep 0.2
done
shows_text 2 || fail "no report on row 2"
shows_text 4 || fail "no key prompt on row 4"
[ "$(cell_pattern 3 1 "$Blue")" = "$Filled" ] || fail "row 3 is not blank"

# Without a window manager the keyboard follows the pointer.
xdotool mousemove "$(cell_x 40)" "$(cell_y 25)"
answer_prompt Return
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$work/stdout" ] && fail "the report went to standard output, not to the window"
[ -e "$work/savedata.dat" ] && fail "a settings file appeared"
echo "window report: ok"
