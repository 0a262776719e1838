"""vane.exe under Wine in the host's socket mode (`--socket %Z`, a TCP port
the host listens on) and its native mode (`--handle %H`, the caller's
socket inherited from the host), through the stand-in host of the Linux
tests: whole sessions of every screen that send the caller the same bytes
as the Linux program in the socket mode, and a caller who goes away.

Wine has no Unix-domain sockets, so the SOCK_UNIX mode is not run here."""

import os
import subprocess
import time

import pytest

from screen_driver import ScreenVisit
from standin_host import SocketHost
from vane_e2e import board, plain, vane_env
from wine_session import LINUX_BINARY, WINE, WINDOWS_BINARY, first_difference, steady

PASS_SOCKET = os.environ.get("VANE_PASS_SOCKET", "pass_socket.exe")
RETURNING = "Returning to Weathervane Test Board...\r\n"
END_WITHIN = 15.0  # Wine's processes end slower than Linux's
def windows_command(way):
    if way == "socket":
        return lambda target: [WINE, WINDOWS_BINARY, "--socket", target, "CHAIN.TXT"]
    return lambda target: [WINE, PASS_SOCKET, target, WINDOWS_BINARY, "--handle", "%H", "CHAIN.TXT"]


def whole_session(command):
    # The sysop calling in, so that bulletin maintenance is offered too; no
    # random greeting line.
    b = board(None, user=1, remote=1, options=["0"] + ["1"] * 8)
    # The host's once-a-second exit check right after each key: the worst
    # phase for the last screen.
    h = SocketHost(b.root, "port", command=command, check_after_key=True)
    try:
        visit = ScreenVisit(h)
        code = visit.run(timeout=240)
    finally:
        h.kill()
    with open(h.errors, "rb") as f:
        errors = f.read()
    return code, visit, h.raw, errors


@pytest.mark.parametrize("way", ["socket", "handle"])
def test_a_whole_session_of_every_screen(way):
    code, visit, raw, errors = whole_session(windows_command(way))
    assert code == 0, plain(raw)[-2000:]
    assert errors == b""
    assert not visit.unknown, visit.unknown
    assert set("SPTNYRB") <= set(visit.visited), visit.visited
    assert plain(raw).endswith(RETURNING)
    if not LINUX_BINARY:
        pytest.skip("no Linux binary to compare with (VANE_LINUX_BINARY)")
    lcode, lvisit, lraw, _ = whole_session(lambda target: [LINUX_BINARY, "--socket", target, "CHAIN.TXT"])
    assert lcode == code
    assert lvisit.answers == visit.answers
    assert steady(raw) == steady(lraw), first_difference(steady(raw), steady(lraw))


@pytest.mark.parametrize("way", ["socket", "handle"])
def test_a_caller_who_goes_away_ends_vane(way):
    b = board(None, remote=1)
    h = SocketHost(b.root, "port", command=windows_command(way))
    try:
        visit = ScreenVisit(h, stop_at=lambda prompt, v: prompt.startswith("Which option ["))
        assert visit.run(timeout=120) is None
        h.hang_up()
        assert h.wait_end(END_WITHIN) is not None, "VANE did not end when its caller went"
        assert h.proc.returncode == 0
    finally:
        h.kill()
    assert os.path.exists(b.path("VANELAST.DAT"))
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        assert f.read().endswith(b"\r\n")


@pytest.mark.parametrize("args, message", [
    (["--socket", "1"], b"vane: cannot connect to the caller's socket 1: "),
    (["--socket", "99999"], b"vane: cannot connect to the caller's socket 99999: port 99999 is not between 1 and"),
    # Far beyond any handle this process has (a small number may name one
    # of Wine's own handles: the low two bits of a handle do not count).
    (["--handle", "2147483632"],
     b"vane: cannot use the caller's socket 2147483632: handle 2147483632 is not open"),
    (["--handle", "x"], b"vane: cannot use the caller's socket x: "),
])
def test_a_connection_that_fails_is_exit_code_1_with_a_message(args, message):
    b = board(None)
    t0 = time.monotonic()
    r = subprocess.run([WINE, WINDOWS_BINARY] + args + ["CHAIN.TXT"], cwd=b.root, capture_output=True,
                       stdin=subprocess.DEVNULL, env=vane_env(), timeout=60)
    assert r.returncode == 1
    assert r.stderr.startswith(message), r.stderr
    assert r.stdout == b""
    assert time.monotonic() - t0 < 30
