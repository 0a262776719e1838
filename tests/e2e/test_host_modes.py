"""VANE run by the host in each of its ways: standard I/O on a
pseudo-terminal (`vane CHAIN`) and the two socket modes (`vane --socket %Z
CHAIN`, a TCP port or a Unix-domain socket), each through a stand-in host
that pumps in the host's own rhythm (standin_host.py).

A whole session must reach the caller the same in every mode, the last
screen must arrive whole however the host pumps, and a caller who goes
away must end VANE at once, in every mode.
"""

import concurrent.futures
import os
import pty
import re
import signal
import socket
import struct
import subprocess
import termios
import time

import pytest

from screen_driver import ScreenVisit
from standin_host import SocketHost, host
from vane_e2e import BINARY, F_KEYS, Session, board, now, plain, steady, vane_env

SYSOP_BINARY = os.path.join(os.path.dirname(BINARY), "vane-sysop")

MODES = ["stdio", "port", "unix"]
SOCKET_MODES = ["port", "unix"]
QUESTION = "extended information screens? "
# Seconds within which VANE ends once its caller has gone: "at once" on a
# loaded machine; a VANE that missed it would wait for its idle limit.
END_WITHIN = 10.0
RETURNING = "Returning to Weathervane Test Board...\r\n"


def start(mode, b, **kwargs):
    # In the socket modes the host's once-a-second exit check falls right
    # after each key: the worst phase for the last screen.
    if mode != "stdio":
        kwargs.setdefault("check_after_key", True)
    return host(mode, b.root, **kwargs)


def errors_of(h):
    with open(h.errors, "rb") as f:
        return f.read().decode("latin-1")


def whole_session(mode, made):
    # The sysop calling in, so that bulletin maintenance is offered too; no
    # random greeting line.
    b = board(None, user=1, remote=1, now=made, options=["0"] + ["1"] * 8)
    h = start(mode, b)
    visit = ScreenVisit(h)
    code = visit.run(timeout=180)
    stdout = open(h.stdout, "rb").read() if mode != "stdio" else b""
    return dict(code=code, raw=h.raw, visited=visit.visited, unknown=visit.unknown, left=h.left_behind,
                stdout=stdout, errors=errors_of(h))


@pytest.fixture(scope="module")
def sessions():
    made = int(now())
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(MODES)) as pool:
        futures = {mode: pool.submit(whole_session, mode, made) for mode in MODES}
        return {mode: f.result() for mode, f in futures.items()}


@pytest.mark.parametrize("mode", MODES)
def test_a_whole_session_of_every_screen(sessions, mode):
    r = sessions[mode]
    assert r["code"] == 0, r["errors"][-2000:]
    assert sorted(r["visited"]) == ["B", "N", "P", "R", "S", "T", "Y"]
    assert r["unknown"] == []
    assert "Sanitizer" not in r["errors"] and "runtime error" not in r["errors"], r["errors"][-2000:]
    # Nothing of the caller's goes to standard output in a socket mode.
    assert r["stdout"] == b""
    # The last screen reached the caller whole, and the host took all.
    assert plain(r["raw"]).endswith(RETURNING)
    assert r["left"] == b""


@pytest.mark.parametrize("mode", SOCKET_MODES)
def test_the_caller_gets_the_same_bytes_as_with_standard_io(sessions, mode):
    assert sessions[mode]["code"] == sessions["stdio"]["code"] == 0
    assert steady(sessions[mode]["raw"]) == steady(sessions["stdio"]["raw"])


def missing_user_list(b):
    os.unlink(b.path("DATA", "USER.LST"))


# name: (board keywords, what to do to the board, what the caller sees last)
ENDS = {
    "a short session": (dict(user=2, remote=1), None, RETURNING),
    "USER.LST missing": (dict(user=2, remote=1), missing_user_list, "USER.LST not found.\r\n"),
}


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("end", list(ENDS))
def test_the_last_screen_arrives_whole(mode, end):
    board_args, damage, last = ENDS[end]
    b = board(None, **board_args)
    if damage:
        damage(b)
    h = start(mode, b)
    try:
        visit = ScreenVisit(h, menu="")
        assert visit.run(timeout=120) == 0, errors_of(h)[-2000:]
    finally:
        h.kill()
    text = plain(h.raw)
    assert text.endswith(last), text[-300:]
    # No byte VANE wrote was left behind when the host stopped pumping,
    # and the caller's line ends on plain text, no sequence cut short.
    assert h.left_behind == b""
    assert not re.search(rb"\x1b[^A-Za-z]*$", h.raw)


def at_menu(h):
    visit = ScreenVisit(h, menu="", stop_at=lambda prompt, v: prompt == "Which option [")
    assert visit.run(timeout=120) is None, "the run ended before the menu"


def ended_as_a_lost_caller(b, h, started, took):
    assert took is not None and took <= END_WITHIN, took
    assert h.proc.returncode == 0, errors_of(h)[-2000:]
    # The rest of the run went on silently: the closing entry ends the log
    # and the start-up report saved the caller's last visit.
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        assert f.read().endswith(b"\r\n")
    with open(b.path("VANELAST.DAT"), "rb") as f:
        caller, when = struct.unpack("<HI", f.read())
    assert caller == 2 and started <= when <= now()


@pytest.mark.parametrize("mode", SOCKET_MODES)
@pytest.mark.parametrize("how", ["hang-up", "reset", "SIGHUP", "SIGTERM"])
def test_a_caller_who_goes_away_in_a_socket_mode(mode, how):
    b = board(None, user=2, remote=1)
    started = int(now())
    h = start(mode, b)
    try:
        at_menu(h)
        if how == "hang-up":
            h.hang_up()  # the host then closes VANE's connection
        elif how == "reset":
            h.reset()
        else:
            h.proc.send_signal(signal.SIGHUP if how == "SIGHUP" else signal.SIGTERM)
        took = h.wait_end(END_WITHIN * 3)
    finally:
        h.kill()
    ended_as_a_lost_caller(b, h, started, took)


@pytest.mark.parametrize("target", [
    "port where nobody listens",
    "/nonexistent/scratch/wwivexec.sock",
    "99999",
    "scratch/" + "x" * 120 + "/wwivexec.sock",
])
def test_a_connection_that_fails_is_exit_code_1_with_a_message(tmp_path, target):
    b = board(tmp_path, remote=1)
    if target == "port where nobody listens":
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        target = str(s.getsockname()[1])
        s.close()
    t0 = time.monotonic()
    r = subprocess.run([BINARY, "--socket", target, "CHAIN.TXT"], cwd=b.root, capture_output=True, timeout=30,
                       stdin=subprocess.DEVNULL, env=vane_env())
    assert time.monotonic() - t0 < 20  # no waiting for a connection that cannot come
    assert r.returncode == 1
    assert r.stdout == b""
    message = r.stderr.decode()
    assert message.startswith("vane: cannot connect to the caller's socket %s: " % target), message
    assert message.endswith("\n") and message.count("\n") == 1
    # Nothing of a session ran.
    assert not os.path.exists(b.path("GFILES", "SYSOP.LOG"))


@pytest.mark.parametrize("mode", SOCKET_MODES)
def test_a_remote_callers_function_keys_over_the_socket_do_nothing(mode):
    b = board(None, options=["0"] * 9, seconds_left=200, remote=1)
    # A terminal on standard input, as a host run from a console has it:
    # in a remote session it is not read.
    master, slave = pty.openpty()
    h = start(mode, b, stdin=slave, check_after_key=False)
    os.close(slave)
    try:
        visit = ScreenVisit(h, stop_at=lambda prompt, v: prompt == "extended information screens?")
        assert visit.run(timeout=60) is None
        os.write(master, F_KEYS["F10"] + b"y")
        h.send(F_KEYS["F7"] + F_KEYS["F10"] + b"\x1bOS\x00\x41\x00\x44")
        h.send(b"\r\x00")  # telnet's Enter: the NUL is dropped, the CR answers No
        assert ScreenVisit(h).run(timeout=60) == 0
    finally:
        h.kill()
        os.close(master)
    text = plain(h.raw)
    assert text.split(QUESTION, 1)[1].startswith("No")
    assert "Chat Mode" not in text and "Time Expired." not in text


@pytest.mark.parametrize("mode", SOCKET_MODES)
def test_a_local_session_takes_the_sysop_keys_from_the_terminal(mode):
    b = board(None, options=["0"] * 9, remote=0)
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    h = start(mode, b, stdin=slave, check_after_key=False)
    try:
        visit = ScreenVisit(h, stop_at=lambda prompt, v: prompt == "extended information screens?")
        assert visit.run(timeout=60) is None
        # The local keyboard is raw and decoded: F10 is the chat key.
        os.write(master, F_KEYS["F10"])
        wait_for(h, "Chat Mode Engaged - Sysop Sally is here.")
        os.write(master, b"Hello from the console\r")
        # The whole line, Enter taken, before the caller's side types on: a
        # key still to come in the wait after /quitchat would keep the chat.
        wait_for(h, "Hello from the console\r\n")
        # The caller's side types on.
        h.send(b"/quitchat\r")
        wait_for(h, "Chat Mode Disengaged.", timeout=20)
        wait_for(h, QUESTION)
        h.send("n")
        assert ScreenVisit(h).run(timeout=60) == 0
        # The terminal is given back as it was.
        assert termios.tcgetattr(slave) == before
    finally:
        h.kill()
        os.close(master)
        os.close(slave)
    assert plain(h.raw).endswith(RETURNING)


def wait_for(h, text, timeout=60):
    end = time.time() + timeout
    while text not in plain(h.raw)[-4000:]:
        assert time.time() < end, "did not see %r:\n%s" % (text, plain(h.raw)[-2000:])
        try:
            h._take(h.child.read_nonblocking(65536, 0.05))
        except Exception:
            pass


@pytest.mark.parametrize("mode", SOCKET_MODES)
def test_the_sysop_channel_works_in_a_socket_mode(tmp_path, mode):
    channel = str(tmp_path / "channel")
    b = board(tmp_path / "board", options=["0"] * 9, remote=1)
    env = {"VANE_SYSOP_CHANNEL": channel}
    h = start(mode, b, env=env, check_after_key=False)
    sysop = None
    try:
        wait_for(h, QUESTION)
        sysop = Session(tmp_path, args=[channel], env=env, binary=SYSOP_BINARY)
        sysop.expect("attached to")
        # The sysop sees the caller's screen, and the sysop's F10 is the
        # chat key.
        sysop.expect(QUESTION)
        sysop.send(F_KEYS["F10"])
        wait_for(h, "Chat Mode Engaged - Sysop Sally is here.")
        sysop.send("Hello caller\r")
        wait_for(h, "Hello caller\r\n")  # the sysop's Enter taken, as above
        h.send("/quitchat\r")
        wait_for(h, "Chat Mode Disengaged.", timeout=20)
        sysop.send(b"\x1d")
        sysop.expect("detached")
        assert sysop.wait_exit() == 0
        h.send("n")
        assert ScreenVisit(h).run(timeout=60) == 0
    finally:
        if sysop is not None:
            sysop.close()
        h.kill()
    assert plain(h.raw).endswith(RETURNING)


def test_the_stand_in_host_names_the_socket_as_the_host_does(tmp_path):
    b = board(tmp_path, remote=1)
    h = SocketHost(b.root, "unix")
    try:
        assert os.path.basename(h.target) == "wwivexec.sock"
        with open("/proc/%d/cmdline" % h.proc.pid, "rb") as f:
            args = f.read().split(b"\0")[1:-1]
        assert args == [b"--socket", h.target.encode(), b"CHAIN.TXT"]
    finally:
        h.kill()
        h.cleanup()
