"""Drives the real vane binary in a pseudo-terminal, as a caller would.

A test makes a board with `board()`, starts VANE on it with `Session`,
waits for texts, sends keys, and checks the raw bytes (escape sequences
included), the rendered screen (columns), the files and the exit code.

The tests have a clock of their own, `now()`: it starts at TEST_START (a
fixed instant, or VANE_TEST_NOW, "YYYY-MM-DD HH:MM:SS" in local time) when
the tests start and runs on from there. Boards are made for it and VANE runs
on it (libfaketime, with `vane_env()`), so what VANE shows does not depend on
the day or the hour the tests run; tools/date-check runs them at other
instants.
"""

import concurrent.futures
import glob
import os
import re
import shutil
import sys
import tempfile
import time

import pexpect
import pyte

SOURCE_DIR = os.environ.get("VANE_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("VANE_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
BINARY = os.environ.get("VANE_BINARY", os.path.join(BUILD_DIR, "vane"))

sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import make_board  # noqa: E402

ANSI_RE = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")

F_KEYS = {  # xterm sequences of the sysop's function keys
    "F7": b"\x1b[18~", "F8": b"\x1b[19~", "F10": b"\x1b[21~",
}


# Well away from the turn of a minute, hour or day, which tests that compare
# two runs' screens would see in the clock's texts.
TEST_START = os.environ.get("VANE_TEST_NOW") or "2026-06-15 13:20:30"
# Whole seconds between the tests' clock and the machine's, the same for the
# tests and every VANE they run.
CLOCK_OFFSET = int(round(time.mktime(time.strptime(TEST_START, "%Y-%m-%d %H:%M:%S")) - time.time()))
FAKETIME_LIBRARY = os.environ.get("VANE_FAKETIME_LIBRARY") or next(
    iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), "libfaketime.so.1")


def now():
    """The tests' clock, in seconds since the epoch."""
    return time.time() + CLOCK_OFFSET


SHARED_MEMORY = "/dev/shm"
CLOCK_SEGMENT = re.compile(r"^(?:faketime_shm_|sem\.faketime_sem_)(\d+)$")


def sweep_clock_segments():
    """libfaketime gives every process a shared-memory segment and a
    semaphore named after its process id, which it removes when the process
    exits; a process killed outright leaves them behind, and a later process
    given the same id cannot start. Removes those of processes that have
    ended."""
    try:
        names = os.listdir(SHARED_MEMORY)
    except OSError:
        return
    for name in names:
        m = CLOCK_SEGMENT.match(name)
        if m and not os.path.exists("/proc/%s" % m.group(1)):
            try:
                os.remove(os.path.join(SHARED_MEMORY, name))
            except OSError:
                pass


def vane_env(env=None, rate=None, start=None):
    """The environment for a VANE process: `env` (the tests' own by default),
    with VANE's clock set to the tests' clock. With `rate`, VANE's clocks and
    waits run that many times as fast as the tests' (rate=0.02: VANE's tenth
    of a second lasts five seconds), for a test of one of VANE's own short
    times that a busy machine must not stretch. With `start` (seconds since
    the epoch), VANE's clock starts there instead, for runs that must show
    the same times."""
    if not os.path.exists(FAKETIME_LIBRARY):
        raise RuntimeError("libfaketime is missing (%s); tools/ensure-deps.sh installs it" % FAKETIME_LIBRARY)
    sweep_clock_segments()
    e = dict(os.environ if env is None else env)
    preload = [FAKETIME_LIBRARY] + [p for p in e.get("LD_PRELOAD", "").split() if p != FAKETIME_LIBRARY]
    e["LD_PRELOAD"] = " ".join(preload)
    if start is not None:
        e["FAKETIME"] = time.strftime("@%Y-%m-%d %H:%M:%S", time.localtime(start))
    else:
        e["FAKETIME"] = "%+d" % CLOCK_OFFSET
    if rate is not None:
        e["FAKETIME"] += " x%g" % rate
    if rate is None:
        e["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
    else:
        e.pop("FAKETIME_DONT_FAKE_MONOTONIC", None)
    e["NO_FAKE_STAT"] = "1"  # files keep the times the tests give them
    # The sanitizers' runtime need not come first when libfaketime does.
    e["ASAN_OPTIONS"] = ":".join(filter(None, [e.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
    return e


def board(tmp_path=None, **kwargs):
    """A fresh sample board, made for the tests' clock; keyword arguments go
    to make_board.make_board."""
    root = tmp_path if tmp_path is not None else tempfile.mkdtemp(prefix="vane-board-")
    root = str(root)
    kwargs.setdefault("now", int(now()))
    return make_board.make_board(root, **kwargs)


# What may differ between two runs some seconds apart: clock texts (with
# seconds, or the hour and minute of the greeting), the salutation of the
# hour and today's date.
VARYING = [(re.compile(rb"\d+:\d\d:\d\d"), b"h:mm:ss"),
           (re.compile(rb"[ \d]\d:\d\d [ap]m"), b"hh:mm xm"),
           (re.compile(rb"Good (morning|afternoon|evening), "), b"Good day, "),
           (re.compile(rb"\d\d/\d\d/\d\d"), b"mm/dd/yy")]


def steady(raw):
    """The bytes with what depends on the moment put in words."""
    for pattern, text in VARYING:
        raw = pattern.sub(text, raw)
    return raw


def cases_at_once(request, param, run_case, at_once=None):
    """For a module-scoped fixture: runs run_case(case) for the cases its
    module's tests are parametrized with (`param`), `at_once` at a time (all
    by default), and yields {case: what run_case returned, or the exception
    it raised, which the test of that case reports}; then removes the boards
    of the results that name one."""
    wanted = [item.callspec.params[param] for item in request.session.items
              if item.module is request.module and hasattr(item, "callspec")]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=at_once or len(wanted) or 1) as pool:
        futures = {pool.submit(run_case, case): case for case in wanted}
        for f in concurrent.futures.as_completed(futures):
            try:
                results[futures[f]] = f.result()
            except Exception as e:
                results[futures[f]] = e
    yield results
    for r in results.values():
        if isinstance(r, dict):
            shutil.rmtree(r["board"].root, ignore_errors=True)


def plain(data):
    """The bytes without escape sequences, as text."""
    return ANSI_RE.sub(b"", data).decode("latin-1")


class Session:
    def __init__(self, cwd, args=None, cols=80, rows=25, env=None, binary=None, clock_rate=None,
                 clock_start=None):
        self.cols, self.rows = cols, rows
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        e = dict(os.environ)
        e.update(env or {})
        e.setdefault("TERM", "xterm")
        e = vane_env(e, rate=clock_rate, start=clock_start)
        self.child = pexpect.spawn(binary or BINARY, args if args is not None else ["CHAIN.TXT"], cwd=str(cwd),
                                   env=e, dimensions=(rows, cols), timeout=10)
        self._exit = None
        self.pos = 0  # how far expect() has read the plain output

    def _take(self, data):
        self.raw += data
        self.stream.feed(data)

    def read_for(self, seconds):
        """Reads whatever arrives for a while."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.child.read_nonblocking(65536, timeout=max(0.01, end - time.time()))
                self._take(data)
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                break

    def expect(self, text, timeout=60):
        """Waits until `text` (str, matched against the plain output) appears
        after what earlier calls matched. Returns the plain output from the
        end of the previous match up to and including it."""
        needle = text if isinstance(text, str) else text.decode("latin-1")
        end = time.time() + timeout
        while True:
            p = plain(self.raw)
            idx = p.find(needle, self.pos)
            if idx >= 0:
                seen = p[self.pos: idx + len(needle)]
                self.pos = idx + len(needle)
                return seen
            if time.time() > end:
                raise AssertionError("did not see %r; plain output so far:\n%s" % (needle, p))
            try:
                self._take(self.child.read_nonblocking(65536, timeout=0.05))
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                p = plain(self.raw)
                idx = p.find(needle, self.pos)
                if idx >= 0:
                    seen = p[self.pos: idx + len(needle)]
                    self.pos = idx + len(needle)
                    return seen
                raise AssertionError("vane ended before %r; plain output:\n%s" % (needle, p))

    def send(self, keys):
        self.child.send(keys if isinstance(keys, bytes) else keys.encode("latin-1"))

    def screen_lines(self):
        return [line.rstrip() for line in self.screen.display]

    def wait_exit(self, timeout=60):
        """Reads to the end and returns the exit code."""
        end = time.time() + timeout
        while True:
            try:
                self._take(self.child.read_nonblocking(65536, timeout=0.1))
            except pexpect.TIMEOUT:
                if time.time() > end:
                    raise AssertionError("vane did not end; plain output:\n%s" % plain(self.raw))
            except pexpect.EOF:
                break
        self.child.wait() if self.child.isalive() else None
        self.child.close()
        self._exit = self.child.exitstatus
        return self._exit if self._exit is not None else -(self.child.signalstatus or 0)

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
