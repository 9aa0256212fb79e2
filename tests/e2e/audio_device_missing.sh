#!/usr/bin/env bash
# A sound device named with --audio that cannot be opened ends the program
# with status 2 before editing: standard error names the device and how to
# list the devices, and the settings file and a capture named beside it
# are left as they were.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
echo "an earlier capture" >"$WORK/old.vgm"
start 50 80 --audio no-such-card --capture old.vgm
[ "$(wait_exit)" = 2 ] || fail "exit status"
grep -q 'audio device "no-such-card" could not be opened' "$WORK/stderr" ||
    fail "standard error: $(cat "$WORK/stderr")"
grep -q "'reggrid --audio list' names the devices" "$WORK/stderr" || fail "standard error: $(cat "$WORK/stderr")"
[ "$(cat "$WORK/old.vgm")" = "an earlier capture" ] || fail "the capture was written"
cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "settings file changed"
echo "named audio device missing: ok"
