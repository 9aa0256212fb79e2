#!/usr/bin/env bash
# Without a display there is no window: the program finds no VGA, reports
# "Illegal function call" on standard output without a key prompt, says why
# on standard error, leaves the settings file alone and ends with status 0.
source "$(dirname "$0")/window_common.bash"

write_settings
cp savedata.dat before.dat
unset DISPLAY WAYLAND_DISPLAY
start_program --window
wait_for_exit
[ "$status" = 0 ] || fail "exit status $status"
grep -q 'Illegal function call' stdout || fail "no report on standard output"
grep -q 'Hit any key' stdout && fail "a key prompt without a console"
grep -q 'no window can be opened' stderr || fail "standard error does not say why"
[ "$(wc -l < stderr)" = 1 ] || fail "standard error holds more than the reason: $(cat stderr)"
cmp -s before.dat savedata.dat || fail "savedata.dat changed"
echo "window without a display: ok"
