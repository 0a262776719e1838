"""The caller's line drops at every kind of prompt.

A telnet or SSH node carries the caller on a pseudo-terminal, which the
daemon closes when the connection goes; a node that hands VANE a socket
(inetd style) closes the socket; a host running VANE in a socket mode
(`vane --socket`, a TCP port or a Unix-domain socket it listens on) closes
its end of VANE's connection. Either way, wherever VANE is waiting (the
menu, a yes/no question, a pause, a line input, the bulletin reader, a paged
display, chat) it must end within a second, with exit code 0, after the
rest of the run has gone on silently: the last-visit record saved and the
sysop log's closing entry written. While it waits, and while it ends, it
must not spin.

"Within a second" is what a caller's node sees on a quiet machine; here the
bounds leave room for a machine loaded with other work and the sanitizer
builds (seconds of wall clock, a tenth of the CPU while waiting): a VANE
that missed the hang-up would wait for its 180-second idle limit, and one
that spins uses all of a processor, both far beyond them.

The cases run in parallel; each test checks one.
"""

import fcntl
import os
import pty
import select
import socket
import struct
import subprocess
import termios
import time

import pexpect
import pytest

from screen_driver import ScreenVisit
from standin_host import SocketHost
from vane_e2e import BINARY, F_KEYS, board, cases_at_once, make_board, now, plain, vane_env

CLK_TCK = os.sysconf("SC_CLK_TCK")
# CPU seconds a waiting VANE may use in WAIT_CHECK seconds (a spin uses them all).
WAIT_CHECK = 2.0
WAIT_CPU = 0.2
# Seconds from the hang-up to VANE's end, and CPU seconds it may use on the way.
END_WITHIN = 10.0
ENDING_CPU = 2.0
# Seconds for VANE to settle into its wait after showing the prompt.
SETTLE_INTO_WAIT = 1.0


class _Reader:
    """read_nonblocking over a file descriptor, as pexpect has it."""

    def __init__(self, fd):
        self.fd = fd

    def read_nonblocking(self, size, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            raise pexpect.TIMEOUT("no data")
        try:
            data = os.read(self.fd, size)
        except OSError:  # EIO: the other side has gone
            raise pexpect.EOF("gone")
        if not data:
            raise pexpect.EOF("gone")
        return data


class Line:
    """VANE on a caller's line: a pseudo-terminal (VANE's controlling
    terminal, as a telnet or SSH daemon gives it) or a socket. Offers what
    screen_driver needs, and `hang_up` closes the line from our side."""

    def __init__(self, cwd, kind, args=("CHAIN.TXT",), clock_rate=None):
        """`clock_rate` (a pseudo-terminal or socket pair only): VANE's
        clocks run that many times as fast as the tests' (see vane_env)."""
        self.kind = kind
        self.raw = b""
        self.errors = os.path.join(cwd, "stderr.txt")
        err = open(self.errors, "wb")
        env = vane_env(dict(os.environ, TERM="xterm"), rate=clock_rate)
        self.host = None
        if kind in ("port", "unix"):
            # The host pumps; hang_up is its caller dropping.
            self.host = SocketHost(cwd, kind, chain=args[0])
            self.proc = self.host.proc
            self.fd = self.host.caller.fileno()
        elif kind == "pty":
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

            def controlling_terminal():
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            self.proc = subprocess.Popen([BINARY] + list(args), cwd=cwd, stdin=slave, stdout=slave, stderr=err,
                                         env=env, start_new_session=True, preexec_fn=controlling_terminal)
            os.close(slave)
            self.fd = master
        else:
            ours, theirs = socket.socketpair()
            self.proc = subprocess.Popen([BINARY] + list(args), cwd=cwd, stdin=theirs, stdout=theirs, stderr=err,
                                         env=env, start_new_session=True)
            theirs.close()
            self.sock = ours
            self.fd = ours.fileno()
        err.close()
        self.child = _Reader(self.fd)
        self.rusage = None
        self.status = None

    def _take(self, data):
        self.raw += data

    def send(self, keys):
        os.write(self.fd, keys if isinstance(keys, bytes) else keys.encode("latin-1"))

    def expect(self, text, timeout=60):
        end = time.time() + timeout
        while text not in plain(self.raw):
            if time.time() > end:
                raise AssertionError("did not see %r:\n%s" % (text, plain(self.raw)[-2000:]))
            try:
                self._take(self.child.read_nonblocking(65536, 0.05))
            except pexpect.TIMEOUT:
                pass

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK_TCK

    def hang_up(self):
        if self.host is not None:
            self.host.hang_up()
        elif self.kind == "pty":
            os.close(self.fd)
        else:
            self.sock.close()

    def wait_end(self, limit):
        """Waits up to `limit` seconds; returns the seconds it took, or None."""
        t0 = time.monotonic()
        while time.monotonic() - t0 < limit:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, usage
                self.proc.returncode = os.waitstatus_to_exitcode(status)
                return time.monotonic() - t0
            time.sleep(0.005)
        return None

    def wait_exit(self, timeout=60):  # screen_driver's end of a run
        if self.wait_end(timeout) is None:
            raise AssertionError("VANE did not end")
        return self.proc.returncode

    def kill(self):
        if self.proc.returncode is None:
            self.proc.kill()
            self.proc.wait()
        if self.host is not None:
            self.host.cleanup()


def nth(prompt, n=1, after=None):
    """stop_at for the n-th `prompt` (after the text `after` has been seen)."""
    seen = []

    def stop(p, visit):
        if p != prompt or (after is not None and after not in plain(visit.s.raw)):
            return False
        seen.append(p)
        return len(seen) == n
    return stop


def then(keys, wait_for):
    """After the stop: send `keys` and wait for `wait_for`."""
    def act(line):
        line.send(keys)
        line.expect(wait_for)
    return act


# A bulletin of a few megabytes, shown without paging: the line drops while
# VANE is writing, not waiting.
LONG = dict(user=2, bulletins=[make_board.bulletin("A very long bulletin", "LONG.TXT", stamp=2 ** 31)])
LONG_LINES = 60000

# name: (line kind, board keywords, menu letters, where to stop, what to do there)
CALLER = dict(user=2)
NEWCOMER = dict(user=9)  # last logon "Never.": every bulletin new, the required one pending
SYSOP = dict(user=1, remote=1)  # calling in, so the log is written
CASES = {
    "pause": ("pty", CALLER, "", nth("[PAUSE]"), None),
    "news continue-or-quit": ("pty", CALLER, "", nth("[C]ontinue or [Q]uit:"), None),
    "bulletin reader": ("pty", CALLER, "", nth("View which bulletin (Q=Quit)?"), None),
    "bulletin reader, half a line typed": ("pty", CALLER, "", nth("View which bulletin (Q=Quit)?"), then("1", "1")),
    "paged display": ("pty", NEWCOMER, "", nth("[C]ontinuous or [N]ext Page:"), None),
    "yes/no": ("pty", CALLER, "", nth("extended information screens?"), None),
    "menu": ("pty", CALLER, "", nth("Which option ["), None),
    "top ten pause": ("pty", CALLER, "T", nth("[PAUSE]", after="Top Ten Posters"), None),
    "maintenance menu": ("pty", SYSOP, "B", nth("Your choice:"), None),
    "maintenance line input": ("pty", SYSOP, "B", nth("Your choice:"),
                               then("M", "Which bulletin to modify (Q=QUIT)? ")),
    "chat": ("pty", CALLER, "", nth("Which option ["), then(F_KEYS["F10"] + b"Hello the", "Hello the")),
    "closing pause": ("pty", CALLER, "", nth("[PAUSE]", after="Thank you for using"), None),
    "long display": ("pty", LONG, "", nth("View which bulletin (Q=Quit)?"), then("1\r", "Line 100 of")),
    "socket: pause": ("socket", dict(CALLER, remote=1), "", nth("[PAUSE]"), None),
    "socket: bulletin reader": ("socket", dict(CALLER, remote=1), "", nth("View which bulletin (Q=Quit)?"), None),
    "socket: paged display": ("socket", dict(NEWCOMER, remote=1), "", nth("[C]ontinuous or [N]ext Page:"), None),
    "socket: yes/no": ("socket", dict(CALLER, remote=1), "", nth("extended information screens?"), None),
    "socket: menu": ("socket", dict(CALLER, remote=1), "", nth("Which option ["), None),
    "socket: maintenance line input": ("socket", SYSOP, "B", nth("Your choice:"),
                                       then("M", "Which bulletin to modify (Q=QUIT)? ")),
    "socket: long display": ("socket", dict(LONG, remote=1), "", nth("View which bulletin (Q=Quit)?"),
                             then("1\r", "Line 100 of")),
}
# The same in the host's socket modes, where the host pumps in its rhythm.
for _mode in ("port", "unix"):
    CASES.update({
        _mode + ": pause": (_mode, dict(CALLER, remote=1), "", nth("[PAUSE]"), None),
        _mode + ": menu": (_mode, dict(CALLER, remote=1), "", nth("Which option ["), None),
        _mode + ": yes/no": (_mode, dict(CALLER, remote=1), "", nth("extended information screens?"), None),
        _mode + ": maintenance line input": (_mode, SYSOP, "B", nth("Your choice:"),
                                             then("M", "Which bulletin to modify (Q=QUIT)? ")),
        _mode + ": long display": (_mode, dict(LONG, remote=1), "", nth("View which bulletin (Q=Quit)?"),
                                   then("1\r", "Line 100 of")),
    })


def run_case(name):
    kind, board_args, menu, stop_at, action = CASES[name]
    b = board(None, **board_args)
    if "LONG.TXT" in repr(board_args):
        with open(os.path.join(b.root, "LONG.TXT"), "w") as f:
            for n in range(LONG_LINES):
                f.write("Line %d of the very long bulletin, which the caller will never see to its end.\r\n" % n)
    started = int(now())
    line = Line(b.root, kind)
    try:
        visit = ScreenVisit(line, menu=menu, stop_at=stop_at)
        assert visit.run(timeout=300) is None, "the run ended before the prompt"
        if action is not None:
            action(line)
        # Waiting for the caller costs nothing (also a VANE whose output the
        # line does not take, as the long display's).
        time.sleep(SETTLE_INTO_WAIT)
        cpu = line.cpu_seconds()
        time.sleep(WAIT_CHECK)
        waiting_cpu = line.cpu_seconds() - cpu
        cpu_before_hang_up = line.cpu_seconds()
        line.hang_up()
        took = line.wait_end(END_WITHIN * 3)
    finally:
        line.kill()
    log_path = b.path("GFILES", "SYSOP.LOG")
    with open(line.errors, "rb") as f:
        errors = f.read().decode("latin-1")
    return dict(
        board=b, started=started, ended=int(now()), took=took, status=line.status, code=line.proc.returncode,
        waiting_cpu=waiting_cpu, ending_cpu=(line.rusage.ru_utime + line.rusage.ru_stime - cpu_before_hang_up
                                             if line.rusage else None),
        log=open(log_path, "rb").read() if os.path.exists(log_path) else b"",
        last=open(b.path("VANELAST.DAT"), "rb").read() if os.path.exists(b.path("VANELAST.DAT")) else None,
        errors=errors, output=plain(line.raw), stopped=visit.stopped, user=board_args["user"])


@pytest.fixture(scope="module")
def outcomes(request):
    yield from cases_at_once(request, "name", run_case)


@pytest.mark.parametrize("name", list(CASES))
def test_line_drops_at_a_prompt(outcomes, name, record_property):
    r = outcomes[name]
    if isinstance(r, Exception):
        raise r
    record_property("seconds_to_end", "%.3f" % r["took"] if r["took"] is not None else "never")
    assert r["took"] is not None and r["took"] <= END_WITHIN, r["took"]
    assert r["code"] == 0, (r["status"], r["errors"][-2000:])
    assert "Sanitizer" not in r["errors"] and "runtime error" not in r["errors"], r["errors"][-2000:]
    assert r["waiting_cpu"] <= WAIT_CPU, r["waiting_cpu"]
    assert r["ending_cpu"] <= ENDING_CPU, r["ending_cpu"]
    # The rest of the run went on silently: the closing entry ends the log,
    # and the start-up report saved the caller's last visit.
    assert r["log"].endswith(b"\r\n"), r["log"][-200:]
    assert r["last"] is not None and len(r["last"]) == 6
    caller, when = struct.unpack("<HI", r["last"])
    assert caller == r["user"] and r["started"] <= when <= r["ended"]


def test_a_hang_up_at_the_menu_runs_no_item_and_logs_none(tmp_path):
    """A fresh board (no ZLOG.DAT yet) whose menu offers P first: the caller
    drops at "Which option", and nobody pressed P."""
    b = board(tmp_path, user=2, options=["0", "0", "0", "1", "0", "0", "0", "0", "0"], bulletins=False,
              news=False)
    os.remove(b.path("DATA", "ZLOG.DAT"))
    line = Line(b.root, "pty")
    try:
        visit = ScreenVisit(line, menu="", stop_at=nth("Which option ["))
        assert visit.run(timeout=60) is None, "the run ended before the menu"
        assert "Which option [P,Q]: " in plain(line.raw)
        line.hang_up()
        assert line.wait_end(10) is not None
    finally:
        line.kill()
    assert line.proc.returncode == 0
    # Only the closing entry: no screen was viewed.
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        assert f.read() == b"\r\n"
