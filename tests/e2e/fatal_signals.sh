#!/usr/bin/env bash
# Every signal whose default action ends the process gives the terminal back
# first: main screen, cursor shown, mouse tracking off, cooked modes. A
# request to end saves the toggled cell like the right button and exits 0;
# a crash signal then takes its course and leaves the file alone. A file-size
# limit below the 6,000 bytes of a save reports "Disk full" and keeps the old
# file, with no new file left beside it.
source "$(dirname "$0")/tmux_helpers.bash"

TOGGLED_ROW="│   │ 1   0 │ 1 │ 0   0   0   0   0 │ 160 │  A0 │"

# run_editor [LIMIT]: the program in a fresh pane, the shell's modes written
# to $WORK/stty once it has ended; LIMIT is a ulimit -f in 512-byte blocks.
run_editor() {
    tmx kill-server 2>/dev/null || true
    rm -f "$WORK/status" "$WORK/pid" "$WORK/stty"
    use_fixture
    new_session -d -x 80 -y 50 -c "$WORK" \
        "echo BEFORE-REGGRID; ulimit -c 0; ulimit -f ${1:-unlimited}; sh -c 'echo \$\$ >pid; exec $BINARY --audio none 2>stderr'; echo \$? >status; stty -a >stty; sleep 600"
    wait_for "Voice #  18"
    press 0 6 7
    wait_row 6 "$TOGGLED_ROW"
}

terminal_given_back() {
    local what=$1
    for _ in $(seq 50); do [ -s "$WORK/stty" ] && break; sleep 0.1; done
    [ "$(row 1)" = "BEFORE-REGGRID" ] || fail "$what: main screen not restored"
    [ "$(tmx display -p '#{alternate_on}#{cursor_flag}#{mouse_any_flag}')" = "010" ] ||
        fail "$what: alternate screen, cursor, mouse: $(tmx display -p '#{alternate_on}#{cursor_flag}#{mouse_any_flag}')"
    grep -qw -- "icanon" "$WORK/stty" && grep -qw -- "echo" "$WORK/stty" || fail "$what: raw modes left on"
}

for signal in USR1 USR2 ALRM VTALRM PROF STKFLT PWR IO RTMIN+3; do
    run_editor
    kill -s "$signal" "$(cat "$WORK/pid")" 2>/dev/null || kill -"$signal" "$(cat "$WORK/pid")"
    [ "$(wait_exit)" = 0 ] || fail "SIG$signal: exit status $(cat "$WORK/status")"
    terminal_given_back "SIG$signal"
    [ "$(head -c 5 "$WORK/savedata.dat")" = $'"1"\r' ] || fail "SIG$signal: the toggled cell was not saved"
done

for signal in QUIT ILL TRAP SYS XCPU; do
    run_editor
    kill -s "$signal" "$(cat "$WORK/pid")"
    status=$(wait_exit)
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status"
    terminal_given_back "SIG$signal"
    cmp -s "$WORK/savedata.dat" "$FIXTURES/e2e_savedata.dat" || fail "SIG$signal: the file changed"
done

# 5 blocks of 512 bytes: less than a save.
run_editor 5
press 2 6 7
wait_for "Disk full in module REGGRID"
[ "$(answer_prompt x)" = 0 ] || fail "file-size limit: exit status"
terminal_given_back "file-size limit"
cmp -s "$WORK/savedata.dat" "$FIXTURES/e2e_savedata.dat" || fail "file-size limit: the old file changed"
[ -z "$(find "$WORK" -name '.reggrid-*')" ] || fail "file-size limit: a new file was left"
exit 0
