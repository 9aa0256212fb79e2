#!/usr/bin/env bash
# PLAY mode in the window: a key held down plays its note until it is let
# go, well past the gate time that a terminal without releases would give
# it, on the channel of the voice shown (voice 18: channel 8).
#   window_play.sh REGGRID WAV_TONE
EXAMPLE=$(readlink -f "$(dirname "$0")/../../examples/sine/savedata.dat")
WAV_TONE=$(readlink -f "$2")
source "$(dirname "$0")/window_common.bash"

# The sine example with the editor's key-on of channel 8 (voice 7's B0 row) cleared.
python3 - "$EXAMPLE" "$work/savedata.dat" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
at = 48 + 6 * 64 + 5 * 8
lines[at:at + 8] = [b'"%c"' % bit for bit in b'00010010']
open(sys.argv[2], 'wb').write(b'\r\n'.join(lines))
PY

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

"$WAV_TONE" play.wav >tones
echo "notes (start and end in ms, Hz):"
cat tones
[ "$(wc -l <tones)" = 1 ] || fail "$(wc -l <tones) stretches of sound, not one note"
read -r from to hz <tones
awk -v hz="$hz" 'BEGIN { exit !(hz > 440 * 0.995 && hz < 440 * 1.005) }' || fail "the note plays at $hz Hz, not 440"
length=$((to - from))
[ "$length" -ge 900 ] && [ "$length" -le 1400 ] || fail "the note sounds for $length ms, held 1000"
echo "window play: ok"
