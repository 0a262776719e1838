"""Stand-ins for the WWIV host running VANE as a chain, in each of its ways.

The host sits between the caller and the door and pumps bytes in its own
rhythm, so what the caller finally sees depends on that rhythm:

- `PtyHost`, the standard-I/O mode: VANE on a pseudo-terminal. The host's
  loop checks whether the door has exited first, then, in its text mode,
  reads one byte from the terminal per wake-up. Whatever is still in the
  terminal when it sees the door gone never reaches the caller.
- `SocketHost`, the socket modes: before starting the door the host listens
  ("port": TCP on an ephemeral port of every address; "unix": wwivexec.sock
  in the node's scratch directory), puts its name in place of %Z on the
  command line, and accepts one connection within 20 seconds. Then it pumps:
  a read of at most 1 KiB from the door, the caller's bytes to the door, a
  pause of 100 ms, and about once a second a check whether the door has
  exited, after which it stops pumping. When the
  caller's side closes, it stops pumping and closes the door's connection.

Each offers what screen_driver.ScreenVisit drives (`raw`, `_take`,
`child.read_nonblocking`, `send`, `wait_exit`) on the caller's side of the
host, a socket pair end, plus `hang_up` for a caller who drops.

Run as a program, it runs VANE once in the given mode with the caller's side
on this terminal: standin_host.py pty|port|unix BOARD-DIR.
"""

import os
import pty
import select
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import pexpect

from vane_e2e import BINARY, vane_env

ACCEPT_SECONDS = 20
PUMP_READ = 1024
PUMP_PAUSE = 0.1
EXIT_CHECK_EVERY = 1.0


class _CallerSide:
    """read_nonblocking on the caller's end of the host, as pexpect has it."""

    def __init__(self, sock):
        self.sock = sock

    def read_nonblocking(self, size, timeout):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            raise pexpect.TIMEOUT("no data")
        try:
            data = self.sock.recv(size)
        except OSError:
            raise pexpect.EOF("gone")
        if not data:
            raise pexpect.EOF("gone")
        return data


class _Host:
    """What both stand-ins share: the caller's side, the door process, and
    the record of when the door exited and when its last byte arrived."""

    def __init__(self):
        self.caller, self._host_end = socket.socketpair()
        self.child = _CallerSide(self.caller)
        self.raw = b""
        self.proc = None
        self.exited_at = None      # monotonic time the host saw the door gone
        self.last_byte_at = None   # monotonic time the host took the door's last byte
        self.left_behind = None    # bytes the door had written that the host never took
        self.key_at = None         # monotonic time the host last passed the caller's bytes on
        self.ended_at = None       # monotonic time the door's process ended
        self._thread = None

    def _take(self, data):
        self.raw += data

    def send(self, keys):
        self.caller.sendall(keys if isinstance(keys, bytes) else keys.encode("latin-1"))

    def _to_caller(self, data):
        self.last_byte_at = time.monotonic()
        try:
            self._host_end.sendall(data)
        except OSError:
            pass

    def _from_caller(self):
        """The caller's bytes waiting at the host, b"" when the caller has gone,
        None when there are none."""
        r, _, _ = select.select([self._host_end], [], [], 0)
        if not r:
            return None
        try:
            return self._host_end.recv(PUMP_READ)
        except OSError:
            return b""

    def _door_gone(self):
        if self.proc.poll() is not None:
            if self.exited_at is None:
                self.exited_at = time.monotonic()
            return True
        return False

    def _start(self, pump):
        threading.Thread(target=self._watch, args=(os.pidfd_open(self.proc.pid),), daemon=True).start()
        self._thread = threading.Thread(target=pump, daemon=True)
        self._thread.start()

    def _watch(self, pidfd):
        """Notes when the door ends, without reaping it."""
        select.select([pidfd], [], [])
        self.ended_at = time.monotonic()
        os.close(pidfd)

    def hang_up(self):
        """The caller drops: the caller's side closes."""
        self.caller.close()

    def wait_exit(self, timeout=10):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("VANE did not end")
        if self._thread is not None:
            self._thread.join(timeout)
        # Whatever the host took reaches the caller before the host goes on.
        while True:
            try:
                self._take(self.child.read_nonblocking(65536, 0.2))
            except (pexpect.TIMEOUT, pexpect.EOF):
                break
        return self.proc.returncode

    def wait_end(self, limit):
        """Seconds until the door ended (at most `limit`), or None."""
        t0 = time.monotonic()
        try:
            self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            return None
        return time.monotonic() - t0

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class PtyHost(_Host):
    """VANE on a pseudo-terminal, pumped one byte per wake-up after the exit
    check."""

    def __init__(self, cwd, args=("CHAIN.TXT",), env=None):
        super().__init__()
        self.errors = os.path.join(cwd, "stderr.txt")
        master, slave = pty.openpty()
        e = dict(os.environ, TERM="xterm")
        e.update(env or {})
        e = vane_env(e)
        with open(self.errors, "wb") as err:
            self.proc = subprocess.Popen([BINARY] + list(args), cwd=cwd, stdin=slave, stdout=slave, stderr=err,
                                         env=e, start_new_session=True)
        os.close(slave)
        self.master = master
        self._start(self._pump)

    def _pump(self):
        caller_gone = False
        while True:
            if self._door_gone():
                break
            r, _, _ = select.select([self.master] + ([] if caller_gone else [self._host_end]), [], [], PUMP_PAUSE)
            if self._host_end in r:
                data = self._from_caller()
                if data:
                    os.write(self.master, data)
                    self.key_at = time.monotonic()
                elif data == b"":
                    caller_gone = True
                    break
            if self.master in r:
                try:
                    byte = os.read(self.master, 1)
                except OSError:
                    byte = b""
                if byte:
                    self._to_caller(byte)
        try:
            r, _, _ = select.select([self.master], [], [], 0)
            self.left_behind = os.read(self.master, 65536) if r else b""
        except OSError:
            self.left_behind = b""
        os.close(self.master)
        self._host_end.shutdown(socket.SHUT_WR)


class SocketHost(_Host):
    """VANE in a socket mode, "port" or "unix", pumped in the host's rhythm."""

    def __init__(self, cwd, mode, chain="CHAIN.TXT", env=None, stdin=subprocess.DEVNULL, check_after_key=False,
                 command=None):
        super().__init__()
        self.mode = mode
        # The host's once-a-second check has no fixed phase; with
        # check_after_key it falls in the round after each of the caller's
        # keys, the worst phase for a door that ends on a key.
        self.check_after_key = check_after_key
        self.errors = os.path.join(cwd, "stderr.txt")
        self.stdout = os.path.join(cwd, "stdout.txt")
        self.scratch = tempfile.mkdtemp(prefix="vane-scratch-")
        if mode == "port":
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.bind(("", 0))
            self.target = str(self.listener.getsockname()[1])
        else:
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.target = os.path.join(self.scratch, "wwivexec.sock")
            self.listener.bind(self.target)
        self.listener.listen(1)
        e = dict(os.environ, TERM="xterm")
        e.update(env or {})
        e = vane_env(e)
        with open(self.errors, "wb") as err, open(self.stdout, "wb") as out:
            # `command(target)` in place of the door's own command line: the
            # Windows program under Wine, or a stand-in passing a socket on.
            argv = command(self.target) if command else [BINARY, "--socket", self.target, chain]
            self.proc = subprocess.Popen(argv, cwd=cwd, stdin=stdin,
                                         stdout=out, stderr=err, env=e, start_new_session=True)
        self.listener.settimeout(ACCEPT_SECONDS)
        try:
            self.door, _ = self.listener.accept()
        finally:
            self.listener.close()
        self.door.setblocking(False)
        self._start(self._pump)

    def _pump(self):
        next_check = time.monotonic() + EXIT_CHECK_EVERY
        while True:
            if time.monotonic() >= next_check:
                next_check += EXIT_CHECK_EVERY
                if self._door_gone():
                    break
            try:
                got = self.door.recv(PUMP_READ)
                if got:
                    self._to_caller(got)
            except OSError:  # nothing there yet, or the door's end has gone
                pass
            data = self._from_caller()
            if data == b"":
                break
            if data:
                try:
                    self.door.sendall(data)
                except OSError:
                    pass
                self.key_at = time.monotonic()
                if self.check_after_key:
                    next_check = time.monotonic() + PUMP_PAUSE / 2
            time.sleep(PUMP_PAUSE)
        try:
            self.left_behind = self.door.recv(1 << 20)
        except OSError:
            self.left_behind = b""
        self.door.close()
        try:
            self._host_end.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def reset(self):
        """The host's end of VANE's connection goes with a reset (RST)."""
        self.door.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.hang_up()

    def wait_exit(self, timeout=10):
        try:
            return super().wait_exit(timeout)
        finally:
            self.cleanup()

    def kill(self):
        super().kill()
        self.cleanup()

    def cleanup(self):
        if os.path.exists(self.scratch):
            for name in os.listdir(self.scratch):
                os.unlink(os.path.join(self.scratch, name))
            os.rmdir(self.scratch)


def host(mode, cwd, **kwargs):
    """A stand-in host running VANE in `mode`: "stdio", "port" or "unix"."""
    if mode == "stdio":
        return PtyHost(cwd, **kwargs)
    return SocketHost(cwd, mode, **kwargs)


def main():
    import termios
    import tty
    mode, cwd = sys.argv[1], sys.argv[2]
    h = host("stdio" if mode == "pty" else mode, cwd)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        while h.proc.poll() is None or h._thread.is_alive():
            r, _, _ = select.select([0, h.caller], [], [], 0.1)
            if 0 in r:
                h.send(os.read(0, 1024))
            if h.caller in r:
                data = h.caller.recv(65536)
                if not data:
                    break
                os.write(1, data)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    print("\r\nVANE ended with code %s" % h.wait_exit())


if __name__ == "__main__":
    main()
