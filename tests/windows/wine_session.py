"""vane.exe under Wine with the caller on its standard input and output,
as a Windows host's pipes carry a remote caller; the same for the Linux
binary, to compare what each sends the caller."""

import os
import select
import subprocess

import pexpect
import pyte

from vane_e2e import Session, steady, vane_env


def first_difference(a, b):
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    return "at %d: Windows %r, Linux %r" % (i, a[max(0, i - 80):i + 40], b[max(0, i - 80):i + 40])


WINE = os.environ.get("VANE_WINE", "wine64")
WINDOWS_BINARY = os.environ.get("VANE_BINARY", "vane.exe")
LINUX_BINARY = os.environ.get("VANE_LINUX_BINARY", "")


class _PipeChild:
    """A process on pipes, read as pexpect reads its child."""

    def __init__(self, command, cwd, env):
        self.proc = subprocess.Popen(command, cwd=str(cwd), env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.fd = self.proc.stdout.fileno()
        self.stderr = b""

    def read_nonblocking(self, size, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            raise pexpect.TIMEOUT("no data")
        data = os.read(self.fd, size)
        if not data:
            raise pexpect.EOF("gone")
        return data

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def hang_up(self):
        self.proc.stdin.close()


class PipeSession(Session):
    """A Session whose caller is on pipes. `windows` picks vane.exe under
    Wine, else the Linux binary."""

    def __init__(self, cwd, args=None, windows=True, env=None, cols=80, rows=25, binary=None):
        self.cols, self.rows = cols, rows
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self._exit = None
        self.pos = 0
        e = dict(os.environ)
        e.update(env or {})
        e = vane_env(e)  # the tests' clock, which Wine's programs see too
        args = args if args is not None else ["CHAIN.TXT"]
        if windows:
            command = [WINE, binary or WINDOWS_BINARY] + args
        else:
            command = [binary or LINUX_BINARY] + args
        self.child = _PipeChild(command, cwd, e)

    def send(self, keys):
        self.child.send(keys if isinstance(keys, bytes) else keys.encode("latin-1"))

    def wait_exit(self, timeout=30):
        while True:
            try:
                self._take(self.child.read_nonblocking(65536, timeout=timeout))
            except pexpect.TIMEOUT:
                raise AssertionError("vane did not end")
            except pexpect.EOF:
                break
        self._exit = self.child.proc.wait(timeout=timeout)
        self.child.stderr = self.child.proc.stderr.read()
        return self._exit

    def close(self):
        if self.child.proc.poll() is None:
            self.child.proc.kill()
            self.child.proc.wait()
