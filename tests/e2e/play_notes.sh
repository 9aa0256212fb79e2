#!/usr/bin/env bash
# Notes from the chip monitor in a 132 × 50 terminal: a press and release on
# a piano key sounds that key's pitch on the channel chosen in the channel
# list until the release; in PLAY mode a typed key plays its note for the
# gate time, tmux reporting no releases. tmux does not answer kitty's
# keyboard query, so it is never sent kitty's key modes. The port log, the
# editor's writes alone, and the saved file are the same as in a run with
# the same clicks and no notes.
#   play_notes.sh REGGRID WAV_TONE
source "$(dirname "$0")/tmux_helpers.bash"
WAV_TONE=$(realpath "$2")

# The panel's cells in terminal columns: channel 1 in the channel list, the
# piano's A4 (the sixth white key from C4 at column 82), PLAY.
CHANNEL1=(4 100)
A4=(48 92)
PLAY=(48 111)

use_tone_fixture
cp "$WORK/savedata.dat" "$WORK/saved.before"

# run NAME PLAY: channel 1 chosen, which plays an octave up; with PLAY, A4
# held 500 ms on the piano, then N (A4 too) typed in PLAY mode.
run() {
    cp "$WORK/saved.before" "$WORK/savedata.dat"
    rm -f "$WORK/piped"
    start_logged "$1.bytes" 50 132 --wav "$1.wav" --port-log "$1.log"
    wait_for "Voice #  18"
    wait_for "[PLAY] [SBI] [SNAP]"
    press 0 "${CHANNEL1[@]}"
    wait_for "[+]  ch 1"
    sleep 0.3
    if [ "$2" = play ]; then
        tmx send-keys -l $'\e'"[<0;${A4[1]};${A4[0]}M"
        sleep 0.5
        tmx send-keys -l $'\e'"[<0;${A4[1]};${A4[0]}m"
    fi
    sleep 1
    press 0 "${PLAY[@]}"
    wait_for "[PLAY ON]"
    [ "$2" = play ] && tmx send-keys -l "n"
    sleep 1
    tmx send-keys Escape
    wait_for "[PLAY] [SBI] [SNAP]"
    press 2 1 1
    [ "$(wait_exit)" = 0 ] || fail "exit status"
    tmx kill-server
    rm -f "$WORK/status" "$WORK/pid"
    cp "$WORK/savedata.dat" "$WORK/$1.saved"
}

run notes play
notes "$WORK/notes.wav" 2
check_tone "$WORK/notes.wav.tones" 1 880 400 800
check_tone "$WORK/notes.wav.tones" 2 880 300 700

grep -qF $'\e[?u' "$WORK/notes.bytes" || fail "kitty's keyboard query was not sent"
if grep -qaE $'\e\\[[<>=][0-9;]*u' "$WORK/notes.bytes"; then
    fail "kitty key modes were sent to a terminal that did not answer"
fi

run quiet none
[ -z "$("$WAV_TONE" "$WORK/quiet.wav")" ] || fail "the run without notes sounds: $("$WAV_TONE" "$WORK/quiet.wav")"
cmp -s "$WORK/notes.log" "$WORK/quiet.log" || fail "the port log differs with notes played"
cmp -s "$WORK/notes.saved" "$WORK/quiet.saved" || fail "the saved file differs with notes played"
