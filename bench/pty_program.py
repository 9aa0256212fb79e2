"""The program under measure in a pseudo-terminal, shared by the terminal benchmarks."""
import fcntl, os, pty, select, struct, termios, time


def press(row, column, button=0):
    """A press and a release at (row, column) as SGR mouse reports."""
    return f"\x1b[<{button};{column};{row}M\x1b[<{button};{column};{row}m".encode()


RIGHT_CLICK = press(40, 40, button=2)


def start(argv, rows, columns, environment=None):
    """argv in a new pseudo-terminal of rows x columns, TERM=xterm-256color and
    `environment` applied (a None value unsets the variable): (pid, fd)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        for name, value in (environment or {}).items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        os.execv(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    return pid, fd


def drain(fd, quiet=0.5, limit=10.0):
    """(bytes, time of the last) the program writes until it has been silent for `quiet` s."""
    total, last, end = 0, time.monotonic(), time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        total, last = total + len(chunk), time.monotonic()
    return total, last


def end(pid, fd, keys):
    """Sends keys, waits for the program to end: its exit status."""
    os.write(fd, keys)
    drain(fd)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status)
