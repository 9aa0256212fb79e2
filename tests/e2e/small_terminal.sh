#!/usr/bin/env bash
# A terminal smaller than 80 × 50 (tmux does not grow on request) cannot
# show the editor: "Illegal function call" on row 2, the prompt on row 4,
# and on the last rows a notice of the size needed and how to get it; after
# a key, standard error says the same, and the file is untouched. In 40
# columns the cut report ends in "»" and standard error gives it whole.
source "$(dirname "$0")/tmux_helpers.bash"

REPORT='^Illegal function call in module REGGRID  at address [0-9A-F]{4}:[0-9A-F]{4}$'
WAYS_OUT='Enlarge it (in xterm: resize -s 50 80; in tmux: tmux set status off) or run reggrid --window.'

# run ROWS COLUMNS: the program in a pane of that size, up to its prompt.
run() {
    tmx kill-server 2>/dev/null || true
    rm -f "$WORK/pid" "$WORK/status" "$WORK/stderr"
    use_fixture
    start "$1" "$2"
    wait_for "Hit any key to return to system"
}

# ended COLUMNS ROWS: after a key, the exit status, the note, the file.
ended() {
    [ "$(answer_prompt Enter)" = 0 ] || fail "exit status"
    grep -qF "needs a terminal of at least 80 × 50 characters; this one has $1 × $2. $WAYS_OUT" "$WORK/stderr" ||
        fail "standard error: $(cat "$WORK/stderr")"
    cmp -s "$FIXTURES/e2e_savedata.dat" "$WORK/savedata.dat" || fail "settings file changed"
}

run 24 80
[[ "$(row 2)" =~ $REPORT ]] || fail "row 2: $(row 2)"
[ "$(row 4)" = "Hit any key to return to system" ] || fail "row 4: $(row 4)"
[ "$(row 23) $(row 24)" = "Terminal is 80 × 24; reggrid needs 80 × 50. $WAYS_OUT" ] ||
    fail "notice: $(row 23) $(row 24)"
ended 80 24

# tmux's status line makes an 80 × 50 window a pane of 80 × 49.
run 49 80
[ "$(row 48) $(row 49)" = "Terminal is 80 × 49; reggrid needs 80 × 50. $WAYS_OUT" ] ||
    fail "notice: $(row 48) $(row 49)"
ended 80 49

run 24 40
[ "$(row 2)" = "Illegal function call in module REGGRID»" ] || fail "row 2: $(row 2)"
ended 40 24
grep "cut off this line of the screen: " "$WORK/stderr" | sed 's/.*screen: //' | grep -qE "$REPORT" ||
    fail "standard error: $(cat "$WORK/stderr")"
