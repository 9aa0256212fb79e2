#!/usr/bin/env bash
# GNU screen without "altscreen on" ignores the alternate screen. What it
# showed before the start then goes into its scrollback, before the editor
# draws; the editor's screens stay out of it; at the end the screen is
# cleared (no block of the editor's colours is left), and standard error
# says how to have it back.
source "$(dirname "$0")/tmux_helpers.bash"

export SCREENDIR="$WORK/screens"
mkdir -m 700 "$SCREENDIR"
SESSION=reggrid-e2e-$$
trap 'command screen -S "$SESSION" -X quit >/dev/null 2>&1 || true; cleanup' EXIT
printf 'altscreen off\nautodetach off\nstartup_message off\ndefscrollback 1000\n' >"$WORK/screenrc"
cat >"$WORK/inner.sh" <<EOF
echo BEFORE-REGGRID
sh -c 'echo \$\$ >pid; exec "$BINARY" --audio none 2>stderr'
echo \$? >status
sleep 600
EOF

use_fixture
new_session -d -x 80 -y 50 -c "$WORK" "screen -S $SESSION -c '$WORK/screenrc' sh '$WORK/inner.sh'"
wait_for "Voice #  18"
press 2 40 40
[ "$(wait_exit)" = 0 ] || fail "exit status"

command screen -S "$SESSION" -X hardcopy -h "$WORK/hardcopy"
for _ in $(seq 50); do [ -s "$WORK/hardcopy" ] && break; sleep 0.1; done
grep -aq "^BEFORE-REGGRID" "$WORK/hardcopy" || fail "earlier output not in the scrollback"
! grep -aq "Global Parameters" "$WORK/hardcopy" || fail "the editor's screen went into the scrollback"
! tmx capture-pane -p -e | grep -q $'\e\\[4[0-7]m' || fail "the editor's colours are left on the screen"
grep -q "altscreen on" "$WORK/stderr" || fail "standard error: $(cat "$WORK/stderr")"
