#!/usr/bin/env bash
# PLAY mode in the window: a key held down plays its note until it is let
# go, well past the gate time that a terminal without releases would give
# it, on the channel of the voice shown (voice 18: channel 8).
#   window_play.sh REGGRID WAV_TONE
WAV_TONE=$(readlink -f "$2")
source "$(dirname "$0")/tone_helpers.bash"
source "$(dirname "$0")/window_common.bash"

sine_without_key_on "$work/savedata.dat"

XVFB_SCREEN=2400x1000x24
start_x
start_program --window --monitor on --audio none --wav play.wav
find_window
wait_for_editor

# PLAY in the full layout: the panel's row 48, column 31. "[PLAY ON]" on red.
Red=AA0000
xdotool mousemove "$(cell_x 111)" "$(cell_y 48)" click 1
wait_for_colour 48 112 "$Red" || fail "PLAY mode did not come on"
sleep 0.3
# N is A4 in the lower row.
xdotool keydown n
sleep 1
xdotool keyup n
sleep 1.5
xdotool key Escape
sleep 0.3
xdotool mousemove "$(cell_x 40)" "$(cell_y 40)" click 3
wait_for_exit
[ "$status" = 0 ] || fail "exit status $status"

# Held 1000 ms.
notes play.wav 1
check_tone play.wav.tones 1 440 900 1400
echo "window play: ok"
