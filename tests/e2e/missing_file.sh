#!/usr/bin/env bash
# Without savedata.dat the cleared screen shows the report on row 2 and the
# key prompt on row 4; a key ends the program with status 0 and no file is
# made. Standard error then names the file looked for and the example to
# start from. With standard output redirected the report goes there, unprompted.
source "$(dirname "$0")/tmux_helpers.bash"

start 50 80
wait_for "Hit any key to return to system"
[ -z "$(row 1)" ] || fail "row 1 is not empty"
[[ "$(row 2)" =~ ^"File not found in module REGGRID  at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    fail "row 2: $(row 2)"
[ -z "$(row 3)" ] || fail "row 3 is not empty"
[ "$(row 4)" = "Hit any key to return to system" ] || fail "row 4: $(row 4)"

[ "$(answer_prompt x)" = 0 ] || fail "exit status"
[ ! -e "$WORK/savedata.dat" ] || fail "a settings file was made"
grep -qF "no settings file $(cd "$WORK" && pwd -P)/savedata.dat" "$WORK/stderr" || fail "note: $(cat "$WORK/stderr")"
grep -qF "examples/sine/savedata.dat" "$WORK/stderr" || fail "no example named: $(cat "$WORK/stderr")"

# Standard output into a file: the report lands there, no prompt waits.
tmx kill-server
rm -f "$WORK/status"
new_session -d -x 80 -y 50 -c "$WORK" \
    "$BINARY --audio none >out.txt 2>/dev/null; echo \$? >status; sleep 600"
[ "$(wait_exit)" = 0 ] || fail "exit status with standard output redirected"
grep -qE $'^File not found in module REGGRID  at address [0-9A-F]{4}:[0-9A-F]{4}\r$' "$WORK/out.txt" ||
    fail "redirected report: $(cat -v "$WORK/out.txt")"
grep -q "Hit any key" "$WORK/out.txt" && fail "the prompt was written with standard output redirected"
exit 0
