#!/usr/bin/env bash
# What the terminal front end costs, measured in an 80 × 50 pseudo-terminal
# (TERM=xterm-256color): the bytes of the first full screen, the bytes for
# one bit toggle (press and release on a cell, after a first click has
# brought the voice panel from voice 18 to voice 1), and the CPU the program
# uses in 3 s of waiting for a click. Usage: terminal_bytes.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/examples/savedata.dat" "$work/savedata.dat"
cd "$work"

python3 - "$build/reggrid" "${@:2}" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

ROWS, COLUMNS = 50, 80
FIRST_SCREEN_MAX, TOGGLE_MAX, IDLE_CPU_MAX = 16 * 1024, 300, 0.5

pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.environ.pop("COLORTERM", None)
    os.execv(sys.argv[1], [sys.argv[1], "--audio", "none"] + sys.argv[2:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

def drain(quiet=0.5, limit=10.0):
    """Bytes the program writes until it has been silent for `quiet` s."""
    total, end = 0, time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            total += len(os.read(fd, 65536))
        except OSError:
            break
    return total

def cpu_seconds():
    # schedstat's first field: nanoseconds the process has run on a CPU.
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e9

first = drain(quiet=1.0)
os.write(fd, b"\x1b[<0;7;6M\x1b[<0;7;6m")
drain()
os.write(fd, b"\x1b[<0;11;6M\x1b[<0;11;6m")
toggle = drain()
before, start = cpu_seconds(), time.monotonic()
time.sleep(3)
idle = 100 * (cpu_seconds() - before) / (time.monotonic() - start)
os.write(fd, b"\x1b[<2;40;40M\x1b[<2;40;40m")
drain()
_, status = os.waitpid(pid, 0)

ok = first <= FIRST_SCREEN_MAX and toggle <= TOGGLE_MAX and idle <= IDLE_CPU_MAX
print(f"terminal first full screen: {first} bytes (target <= {FIRST_SCREEN_MAX})")
print(f"terminal one bit toggle:    {toggle} bytes (target <= {TOGGLE_MAX})")
print(f"terminal idle CPU over 3 s: {idle:.2f} % of a core (target <= {IDLE_CPU_MAX})")
print(f"exit status: {os.waitstatus_to_exitcode(status)}")
sys.exit(0 if ok and os.waitstatus_to_exitcode(status) == 0 else 1)
PY
