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

# The first screen goes out whole, status texts included, with no wait for
# input in between: in a pseudo-terminal, no pause of 20 ms (the idle poll
# is 25) before the screen is complete.
(cd "$WORK" && python3 - "$BINARY" <<'PY') || fail "the first screen came in parts"
import fcntl, os, pty, select, struct, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.execv(sys.argv[1], [sys.argv[1], "--audio", "none"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
times, data = [], b""
while select.select([fd], [], [], 0.5)[0]:
    data += os.read(fd, 65536)
    times.append(time.monotonic())
os.write(fd, b"\x1b[<2;40;40M\x1b[<2;40;40m")
while select.select([fd], [], [], 0.5)[0]:
    try:
        os.read(fd, 65536)
    except OSError:
        break
os.waitpid(pid, 0)
gaps = [b - a for a, b in zip(times, times[1:])]
print(f"{len(data)} bytes in {len(times)} reads, longest pause {max(gaps, default=0) * 1000:.1f} ms", file=sys.stderr)
sys.exit(0 if b"Col" in data and max(gaps, default=0) < 0.020 else 1)
PY
