# Sourced by the end-to-end scripts that play notes: the settings they start
# from and the notes wav_tone ($WAV_TONE) finds in a recording. The caller
# has a fail function.

SINE_EXAMPLE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../examples/sine" && pwd)/savedata.dat

# sine_without_key_on FILE: the sine example with the editor's key-on of
# channel 8 (voice 7's B0 row) cleared, into FILE.
sine_without_key_on() {
    python3 - "$SINE_EXAMPLE" "$1" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
at = 48 + 6 * 64 + 5 * 8
lines[at:at + 8] = [b'"%c"' % bit for bit in b'00010010']
open(sys.argv[2], 'wb').write(b'\r\n'.join(lines))
PY
}

# notes WAV N: the stretches of sound in WAV (start and end in ms, Hz) into
# WAV.tones, shown; fails unless there are N.
notes() {
    "$WAV_TONE" "$1" >"$1.tones"
    echo "notes (start and end in ms, Hz):"
    cat "$1.tones"
    [ "$(wc -l <"$1.tones")" = "$2" ] || fail "$(wc -l <"$1.tones") stretches of sound, not $2"
}

# check_tone TONES N HZ SHORTEST LONGEST: line N of wav_tone's output is a
# note at HZ (within 0.5 %) that lasts SHORTEST to LONGEST ms.
check_tone() {
    local from to hz length
    read -r from to hz < <(sed -n "$2p" "$1")
    [ -n "${hz:-}" ] || fail "no note $2 in $(cat "$1")"
    awk -v hz="$hz" -v want="$3" 'BEGIN { exit !(hz > want * 0.995 && hz < want * 1.005) }' ||
        fail "note $2 plays at $hz Hz, not $3"
    length=$((to - from))
    [ "$length" -ge "$4" ] && [ "$length" -le "$5" ] || fail "note $2 sounds for $length ms, not $4 to $5"
}
