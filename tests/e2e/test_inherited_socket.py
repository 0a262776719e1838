"""VANE in the host's native mode: the host passes the caller's socket on
(`vane --handle %H CHAIN`, the socket's descriptor) and closes its own use
of it; VANE talks to the caller over that socket, without a pump between.
"""

import os
import socket
import subprocess
import time

import pytest

from screen_driver import ScreenVisit
from standin_host import _Host
from vane_e2e import BINARY, board, now, plain, vane_env

RETURNING = "Returning to Weathervane Test Board...\r\n"
END_WITHIN = 10.0


class InheritedHost(_Host):
    """Starts VANE with the door's end of the caller's connection as an
    inherited descriptor, then closes its own copy of it."""

    def __init__(self, cwd, chain="CHAIN.TXT"):
        super().__init__()
        fd = self._host_end.fileno()
        self.errors = os.path.join(cwd, "stderr.txt")
        with open(self.errors, "wb") as err:
            self.proc = subprocess.Popen([BINARY, "--handle", str(fd), chain], cwd=cwd, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err, pass_fds=(fd,), env=vane_env())
        self._host_end.close()


def test_a_whole_session_of_every_screen_over_the_inherited_socket():
    b = board(None, user=1, remote=1, now=int(now()), options=["0"] + ["1"] * 8)
    h = InheritedHost(b.root)
    try:
        visit = ScreenVisit(h)
        assert visit.run(timeout=180) == 0
    finally:
        h.kill()
    assert not visit.unknown, visit.unknown
    assert set("SPTNYRB") <= set(visit.visited), visit.visited
    assert plain(h.raw).endswith(RETURNING)
    assert open(h.errors, "rb").read() == b""
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        assert f.read().endswith(b"\r\n")


def test_a_caller_who_goes_away_ends_vane_at_once():
    b = board(None, remote=1, now=int(now()))
    h = InheritedHost(b.root)
    try:
        visit = ScreenVisit(h, stop_at=lambda prompt, v: prompt.startswith("Which option ["))
        assert visit.run(timeout=120) is None
        h.hang_up()
        assert h.wait_end(END_WITHIN) is not None, "VANE did not end when its caller went"
        assert h.proc.returncode == 0
    finally:
        h.kill()
    assert os.path.exists(b.path("VANELAST.DAT"))


@pytest.mark.parametrize("number", ["0", "99", "x1"])
def test_a_handle_that_is_no_socket_is_exit_code_1_with_a_message(tmp_path, number):
    b = board(tmp_path)
    t0 = time.monotonic()
    r = subprocess.run([BINARY, "--handle", number, "CHAIN.TXT"], cwd=b.root, capture_output=True,
                       stdin=subprocess.DEVNULL, env=vane_env(), timeout=30)
    assert r.returncode == 1
    assert r.stderr.startswith(b"vane: cannot use the caller's socket " + number.encode() + b": ")
    assert r.stdout == b""
    assert time.monotonic() - t0 < 10
