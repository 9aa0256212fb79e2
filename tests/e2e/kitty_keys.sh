#!/usr/bin/env bash
# A terminal with the kitty keyboard protocol, played by a script on a
# pseudo-terminal of 132 × 50: it answers reggrid's query, and then gets
# kitty's release reports pushed while PLAY mode is on and popped when it
# ends, by Esc or by a request to end; a key held down, reported as a press
# and a release, sounds until its release, past the gate time.
#   kitty_keys.sh REGGRID WAV_TONE
set -euo pipefail
BINARY=$(readlink -f "$1")
WAV_TONE=$(readlink -f "$2")
EXAMPLE=$(readlink -f "$(dirname "$0")/../../examples/sine/savedata.dat")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The sine example with the editor's key-on of channel 8 (voice 7's B0 row) cleared.
python3 - "$EXAMPLE" "$WORK/savedata.dat" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
at = 48 + 6 * 64 + 5 * 8
lines[at:at + 8] = [b'"%c"' % bit for bit in b'00010010']
open(sys.argv[2], 'wb').write(b'\r\n'.join(lines))
PY

python3 - "$BINARY" "$WORK" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

binary, work = sys.argv[1:3]
QUERY, ANSWER = b'\x1b[?u', b'\x1b[?0u'
PUSH, POP = b'\x1b[>10u', b'\x1b[<u'
PLAY = b'\x1b[<0;111;48M\x1b[<0;111;48m'

pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', 50, 132, 0, 0))
    os.chdir(work)
    os.environ['TERM'] = 'xterm-256color'
    os.environ.pop('COLORTERM', None)
    os.execv(binary, [binary, '--audio', 'none', '--midi', 'none', '--monitor', 'on', '--wav', 'kitty.wav'])

output = b''
answered = False
def read(seconds):
    global output, answered
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        if not select.select([fd], [], [], left)[0]:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        output += chunk
        if not answered and QUERY in output:
            os.write(fd, ANSWER)
            answered = True
def wait_for(what, after=0):
    for _ in range(100):
        if output.find(what, after) >= 0:
            return output.find(what, after)
        read(0.1)
    sys.exit(f'FAIL: waited in vain for {what!r}; {len(output)} bytes came')
def send(bytes_):
    os.write(fd, bytes_)

wait_for(b'[PLAY]')
read(0.5)
assert answered, 'no kitty query'
assert PUSH not in output, 'kitty key modes pushed outside PLAY mode'
send(PLAY)
at = wait_for(PUSH)
send(b'\x1b[110u')                 # N, A4, pressed
read(1)
send(b'\x1b[110;1:3u')             # and released
read(1.5)
send(b'\x1b[27u')                  # Esc
wait_for(POP, at)
read(0.3)
send(PLAY)
at = wait_for(PUSH, output.find(POP, at))
os.kill(pid, signal.SIGTERM)
read(3)
_, status = os.waitpid(pid, 0)
assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f'status {status}'
pushes, pops = output.count(PUSH), output.count(POP)
assert (pushes, pops) == (2, 2), f'{pushes} pushes, {pops} pops'
assert output.rfind(POP) < output.rfind(b'\x1b[?1049l'), 'popped after leaving the alternate screen'
PY

"$WAV_TONE" "$WORK/kitty.wav" >"$WORK/tones"
echo "notes (start and end in ms, Hz):"
cat "$WORK/tones"
[ "$(wc -l <"$WORK/tones")" = 1 ] || { echo "FAIL: $(wc -l <"$WORK/tones") stretches of sound, not one note" >&2; exit 1; }
read -r from to hz <"$WORK/tones"
awk -v hz="$hz" 'BEGIN { exit !(hz > 440 * 0.995 && hz < 440 * 1.005) }' || { echo "FAIL: the note plays at $hz Hz, not 440" >&2; exit 1; }
length=$((to - from))
[ "$length" -ge 900 ] && [ "$length" -le 1400 ] || { echo "FAIL: the note sounds for $length ms, held 1000" >&2; exit 1; }
echo "kitty keys: ok"
