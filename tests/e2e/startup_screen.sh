#!/usr/bin/env bash
# At 80 × 50 the start-up shows both panels with the fixture's values (voice
# 18 in the voice panel), the pointer line, and the colours: light grey on
# blue, the pointer's cell inverted.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
start 50 80
wait_for "Voice #  18"
wait_row 1 "             Global Parameters                             Row  1  Col  1"

diff -u "$FIXTURES/e2e_startup_screen.txt" <(screen) >&2 || fail "start-up screen differs"

# The pointer on row 1, column 1 is black on brown (17h inverted to 60h),
# the rest of the row light grey (37) on blue (44): PC colours in PC order.
first=$(tmx capture-pane -p -e | sed -n 1p)
case "$first" in
    $'\e[30m\e[43m \e[37m\e[44m'*) ;;
    *) fail "row 1 attributes: $(printf '%s' "$first" | cat -v | cut -c1-60)" ;;
esac
