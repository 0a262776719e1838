"""Drives the real vane binary in a pseudo-terminal, as a caller would.

A test makes a board with `board()`, starts VANE on it with `Session`,
waits for texts, sends keys, and checks the raw bytes (escape sequences
included), the rendered screen (columns), the files and the exit code.
"""

import os
import re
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


def board(tmp_path=None, **kwargs):
    """A fresh sample board; keyword arguments go to make_board.make_board."""
    root = tmp_path if tmp_path is not None else tempfile.mkdtemp(prefix="vane-board-")
    root = str(root)
    return make_board.make_board(root, **kwargs)


def plain(data):
    """The bytes without escape sequences, as text."""
    return ANSI_RE.sub(b"", data).decode("latin-1")


class Session:
    def __init__(self, cwd, args=None, cols=80, rows=25, env=None, binary=None):
        self.cols, self.rows = cols, rows
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        e = dict(os.environ)
        e.update(env or {})
        e.setdefault("TERM", "xterm")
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

    def expect(self, text, timeout=10):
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

    def wait_exit(self, timeout=10):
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
