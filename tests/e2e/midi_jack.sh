#!/usr/bin/env bash
# A note played into reggrid's MIDI port under a JACK server (the dummy
# driver, no sound card) sounds in the recording at its pitch, on the
# audition channel (channel 0, the voice shown at start being voice 1's
# channel), and ends with its release; the port log, the editor's writes
# alone, is the same as in a run without notes.
#   midi_jack.sh REGGRID MIDI_NOTE_SENDER WAV_TONE
source "$(dirname "$0")/tmux_helpers.bash"
SENDER=$(realpath "$2")
WAV_TONE=$(realpath "$3")

# A server of this script's own, ended by its pid.
export JACK_DEFAULT_SERVER="reggrid-e2e-midi-$$"
jackd --no-realtime -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACKD=$!
end_jack() {
    kill "$JACKD" 2>/dev/null || true
    wait "$JACKD" 2>/dev/null || true
    cleanup
}
trap end_jack EXIT
for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$WORK/jackd.log" >&2; fail "the JACK server did not start"; }

# The example's tone (channel 8's operators, voices 15 and 18) given to
# channel 0's operators too (voices 1 and 4), in groups 20, 40, 60, 80, E0,
# with the modulator silent (total level 63): a sine at the note's pitch.
# Channel 8's carrier is silenced, so only channel 0 can sound.
python3 - "$FIXTURES/../../examples/sine/savedata.dat" "$WORK/savedata.dat" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
def group(voice, g):
    at = 48 + (voice - 1) * 64 + (g - 1) * 8
    return slice(at, at + 8)
for source, target in ((15, 1), (18, 4)):
    for g in (1, 2, 3, 4, 8):
        lines[group(target, g)] = lines[group(source, g)]
for voice in (1, 18):
    lines[group(voice, 2)] = [b'"%c"' % bit for bit in b'00111111']
open(sys.argv[2], 'wb').write(b'\r\n'.join(lines))
PY
cp "$WORK/savedata.dat" "$WORK/saved.before"

run() {
    start 50 80 --midi jack --wav "$1.wav" --port-log "$1.log"
    wait_for "Voice #  18"
    for _ in $(seq 50); do
        [ "$(wc -l <"$WORK/$1.log")" -ge 5402 ] && break
        sleep 0.1
    done
}

run notes
for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -q "reggrid:reggrid" && break
    sleep 0.1
done
jack_lsp | grep -q "reggrid:reggrid" || fail "no reggrid port on the JACK server"
"$SENDER" reggrid:reggrid 69 500 || fail "the note could not be sent"
sleep 0.5
press 2 1 1
[ "$(wait_exit)" = 0 ] || fail "exit status"
tmx kill-server
rm -f "$WORK/status" "$WORK/pid"
cmp -s "$WORK/saved.before" "$WORK/savedata.dat" || fail "the saved file changed"

read -r from to hz <<<"$("$WAV_TONE" "$WORK/notes.wav")"
echo "note: ${from}-${to} ms, ${hz} Hz"
awk -v hz="$hz" 'BEGIN { exit !(hz > 437.8 && hz < 442.2) }' || fail "the note plays at $hz Hz, not 440"
length=$((to - from))
[ "$length" -ge 400 ] && [ "$length" -le 700 ] || fail "the note sounds for $length ms, held 500"

run quiet
press 2 1 1
[ "$(wait_exit)" = 0 ] || fail "exit status without notes"
[ "$(cat "$WORK/quiet.wav" | wc -c)" -gt 44 ] || fail "no recording without notes"
read -r from to hz <<<"$("$WAV_TONE" "$WORK/quiet.wav")"
[ "$to" = 0 ] || fail "the run without notes sounds from $from to $to ms"
cmp -s "$WORK/notes.log" "$WORK/quiet.log" || fail "the port log differs with a note played"
