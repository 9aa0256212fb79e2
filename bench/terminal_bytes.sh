#!/usr/bin/env bash
# What the terminal front end costs, measured in an 80 × 50 pseudo-terminal
# and, with the chip monitor on, in a 132 × 50 one (TERM=xterm-256color): the
# bytes of the first full screen, the bytes for one bit toggle (press and
# release on a cell, after a first click has brought the voice panel from
# voice 18 to voice 1; the larger of a test bit and an F-number bit), and the CPU the program uses in 3 s of waiting for a
# click, the output silent. Usage: terminal_bytes.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/examples/savedata.dat" "$work/savedata.dat"
cd "$work"

python3 - "$build/reggrid" "${@:2}" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

# (columns, options, first screen, one toggle, idle CPU %)
RUNS = [
    (80, [], 16 * 1024, 300, 0.5),
    (132, ["--monitor", "on"], 12 * 1024, 400, 0.5),
]
ROWS = 50

def measure(columns, options):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(sys.argv[1], [sys.argv[1], "--audio", "none"] + options + sys.argv[2:])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, columns, 0, 0))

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
    # Voice 1's A0 row, D0: channel 0's pitch, which the monitor decodes.
    os.write(fd, b"\x1b[<0;35;38M\x1b[<0;35;38m")
    pitch = drain()
    before, start = cpu_seconds(), time.monotonic()
    time.sleep(3)
    idle = 100 * (cpu_seconds() - before) / (time.monotonic() - start)
    os.write(fd, b"\x1b[<2;40;40M\x1b[<2;40;40m")
    drain()
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return first, max(toggle, pitch), idle, os.waitstatus_to_exitcode(status)

ok = True
for columns, options, first_max, toggle_max, idle_max in RUNS:
    first, toggle, idle, status = measure(columns, options)
    ok = ok and first <= first_max and toggle <= toggle_max and idle <= idle_max and status == 0
    size = f"{columns} x {ROWS}" + (" " + " ".join(options) if options else "")
    print(f"terminal {size}: first full screen: {first} bytes (target <= {first_max})")
    print(f"terminal {size}: one bit toggle:    {toggle} bytes (target <= {toggle_max})")
    print(f"terminal {size}: idle CPU over 3 s: {idle:.2f} % of a core (target <= {idle_max})")
    print(f"terminal {size}: exit status: {status}")
sys.exit(0 if ok else 1)
PY
