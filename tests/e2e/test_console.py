"""The console on Linux: who may press the sysop's keys, the sysop channel,
and a caller who goes away."""

import os
import pty
import select
import signal
import socket
import stat
import subprocess
import termios
import time

import pytest

from vane_e2e import BINARY, F_KEYS, Session, board, now, plain, vane_env

QUESTION = "Would you care to view any of the extended information screens? "
SYSOP_BINARY = os.path.join(os.path.dirname(BINARY), "vane-sysop")
CLOSING_ENTRY_END = b"\r\n"
# Seconds within which VANE ends once its caller has gone: "at once" on a
# loaded machine; a VANE that missed it would wait for its idle limit.
END_WITHIN = 10.0


def sysop_log(b):
    p = b.path("GFILES", "SYSOP.LOG")
    return open(p, "rb").read() if os.path.exists(p) else None


def finish_normally(s):
    """Answers the question with no and goes through the closing screen."""
    s.send("n")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    s.expect("Returning to Weathervane Test Board...")
    assert s.wait_exit() == 0


# VANE's clock runs at a fiftieth of the tests' for the key cut in two: its
# tenth of a second for the rest of an escape sequence lasts five seconds, so
# the 30 ms between the halves stay well within it on a busy machine.
SLOW_CLOCK = 0.02


@pytest.mark.parametrize("name,sequence", [
    ("xterm", b"\x1b[18~"),
    ("xterm, cut in two", b"\x1b[1|8~"),  # the rest follows a moment later
])
def test_a_local_sysop_key_acts(tmp_path, name, sequence):
    # F7 takes five minutes from a caller with three left: the time is out.
    b = board(tmp_path, options=["0"] * 9, seconds_left=200, remote=0)
    s = Session(b.root, clock_rate=SLOW_CLOCK if b"|" in sequence else None)
    s.expect(QUESTION)
    first, _, rest = sequence.partition(b"|")
    s.send(first)
    if rest:
        time.sleep(0.03)
        s.send(rest)
    s.expect("Time Expired.")
    assert s.wait_exit() == 0
    after = plain(s.raw).split(QUESTION, 1)[1]
    assert after == "\r\nTime Expired.\r\n"


def test_a_local_chat_key_opens_chat_and_redraws_the_prompt(tmp_path):
    b = board(tmp_path, options=["0"] * 9, remote=0)
    s = Session(b.root)
    s.expect(QUESTION)
    s.send(F_KEYS["F10"])
    s.expect("Chat Mode Engaged - Sysop Sally is here.")
    s.send("Hello there\r")
    s.expect("Hello there")
    s.send("/QuitChat\r")
    started = time.time()
    s.expect("Chat Mode Disengaged.", timeout=15)
    assert time.time() - started >= 3
    seen = s.expect(QUESTION)
    assert seen.startswith("\r\n\r\n")
    # A lone ESC is just a key: the question goes on waiting for Y, N or Enter.
    # The next key comes twenty times VANE's tenth of a second later.
    s.send(b"\x1b")
    time.sleep(2.0)
    finish_normally(s)


def test_a_remote_callers_function_keys_do_nothing(tmp_path):
    b = board(tmp_path, options=["0"] * 9, seconds_left=200, remote=1)
    s = Session(b.root)
    s.expect(QUESTION)
    # The caller's terminal sends the same bytes as the sysop's would, and a
    # PC's own 0 + scan code: none of them is a sysop key from the caller.
    s.send(F_KEYS["F7"] + F_KEYS["F10"] + b"\x1bOS\x00\x41\x00\x44")
    s.read_for(0.5)
    after = plain(s.raw).split(QUESTION, 1)[1]
    assert after == ""
    # Telnet's Enter is CR NUL: the NUL is dropped, the CR answers No.
    s.send(b"\r\x00")
    s.expect("No")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    s.expect("Returning to")
    assert s.wait_exit() == 0
    assert "Time Expired." not in plain(s.raw)
    assert "Chat Mode" not in plain(s.raw)


def test_the_sysop_channel_opens_chat_in_a_remote_session(tmp_path):
    channel = str(tmp_path / "channel")
    b = board(tmp_path / "board", options=["0"] * 9, remote=1)
    env = {"VANE_SYSOP_CHANNEL": channel}
    caller = Session(b.root, env=env)
    caller.expect(QUESTION)
    sock = os.path.join(channel, "sysop.sock")
    assert stat.S_IMODE(os.stat(channel).st_mode) == 0o700
    assert stat.S_ISSOCK(os.lstat(sock).st_mode)
    assert stat.S_IMODE(os.lstat(sock).st_mode) == 0o600

    sysop = Session(tmp_path, args=[channel], env=env, binary=SYSOP_BINARY)
    try:
        sysop.expect("attached to")
        # The sysop sees the caller's screen as it stands.
        sysop.expect(QUESTION)
        assert "Weathervane v3.00" in plain(sysop.raw)

        sysop.send(F_KEYS["F10"])
        caller.expect("Chat Mode Engaged - Sysop Sally is here.")
        sysop.expect("Chat Mode Engaged - Sysop Sally is here.")
        sysop.send("Hello caller\r")
        caller.expect("Hello caller")
        caller.send("hi sysop\r")
        sysop.expect("hi sysop")
        sysop.send("/quitchat\r")
        caller.expect("Chat Mode Disengaged.", timeout=15)
        caller.expect(QUESTION)
        sysop.expect("Chat Mode Disengaged.", timeout=15)
        sysop.expect(QUESTION)

        # Ctrl-] detaches; the session goes on.
        sysop.send(b"\x1d")
        sysop.expect("detached")
        assert sysop.wait_exit() == 0
    finally:
        sysop.close()
    finish_normally(caller)
    assert not os.path.exists(sock)


def test_the_sysop_sees_the_end_of_the_session(tmp_path):
    channel = str(tmp_path / "channel")
    b = board(tmp_path / "board", options=["0"] * 9, remote=1)
    env = {"VANE_SYSOP_CHANNEL": channel}
    # vane-sysop waits for the session to start.
    sysop = Session(tmp_path, args=[channel], env=env, binary=SYSOP_BINARY)
    try:
        sysop.expect("waiting for a VANE session")
        caller = Session(b.root, env=env)
        caller.expect(QUESTION)
        sysop.expect("attached to")
        sysop.expect(QUESTION)
        finish_normally(caller)
        sysop.expect("Returning to Weathervane Test Board...")
        sysop.expect("the session has ended")
        assert sysop.wait_exit() == 0
    finally:
        sysop.close()


def test_a_loose_channel_is_refused_and_the_session_goes_on(tmp_path):
    channel = tmp_path / "channel"
    channel.mkdir()
    os.chmod(channel, 0o755)
    b = board(tmp_path / "board", options=["0"] * 9, remote=1)
    err = tmp_path / "stderr.txt"
    s = Session(b.root, binary="/bin/sh", args=["-c", 'exec "$0" CHAIN.TXT 2>"$1"', BINARY, str(err)],
                env={"VANE_SYSOP_CHANNEL": str(channel)})
    s.expect(QUESTION)
    message = err.read_text()
    assert message.startswith("vane: sysop channel refused: ")
    assert "has mode 0755; it must be 0700" in message
    assert not os.path.exists(channel / "sysop.sock")
    assert "refused" not in plain(s.raw)
    finish_normally(s)

    # vane-sysop will not use it either.
    r = subprocess.run([SYSOP_BINARY, str(channel)], capture_output=True, timeout=60)
    assert r.returncode == 1
    assert b"refused" in r.stderr and b"0755" in r.stderr


def _start_on_pty(b, env=None):
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    e = dict(os.environ)
    e.update(env or {})
    p = subprocess.Popen([BINARY, "CHAIN.TXT"], stdin=slave, stdout=slave, stderr=slave, cwd=b.root, env=vane_env(e))
    return master, slave, before, p


def _read_until(fd, text, limit=60):
    got = b""
    end = time.time() + limit
    while text not in plain(got):
        assert time.time() < end, "did not see %r in %r" % (text, plain(got))
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                got += os.read(fd, 65536)
            except OSError:
                break
    return got


@pytest.mark.parametrize("how", ["close", "sighup", "sigterm"])
def test_a_caller_who_goes_away_ends_vane_at_once(tmp_path, how):
    b = board(tmp_path, options=["0"] * 9, remote=1)
    master, slave, before, p = _start_on_pty(b)
    try:
        _read_until(master, QUESTION)
        gone = time.time()
        if how == "close":
            # The host closes the pseudo-terminal.
            os.close(master)
            master = None
        else:
            p.send_signal(signal.SIGHUP if how == "sighup" else signal.SIGTERM)
        code = p.wait(timeout=30)
        took = time.time() - gone
        assert code == 0
        assert took < END_WITHIN
        log = sysop_log(b)
        assert log is not None and log.endswith(CLOSING_ENTRY_END)
        if how != "close":
            # The terminal is as the host left it.
            assert termios.tcgetattr(slave) == before
            # Nothing more reached the caller once the caller was gone.
            rest = b""
            while select.select([master], [], [], 0.1)[0]:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                rest += data
            assert "Returning to" not in plain(rest)
    finally:
        if master is not None:
            os.close(master)
        os.close(slave)
        if p.poll() is None:
            p.kill()


def test_a_socket_caller_who_hangs_up_ends_vane_at_once(tmp_path):
    # A host that hands the caller's socket over as standard input and output.
    b = board(tmp_path, options=["0"] * 9, remote=1)
    mine, vanes = socket.socketpair()
    p = subprocess.Popen([BINARY, "CHAIN.TXT"], stdin=vanes.fileno(), stdout=vanes.fileno(),
                         stderr=subprocess.DEVNULL, cwd=b.root, env=vane_env())
    vanes.close()
    try:
        got = b""
        end = time.time() + 60
        while QUESTION not in plain(got):
            assert time.time() < end
            got += mine.recv(65536)
        gone = time.time()
        mine.close()
        assert p.wait(timeout=30) == 0
        assert time.time() - gone < END_WITHIN
        assert sysop_log(b).endswith(CLOSING_ENTRY_END)
    finally:
        if p.poll() is None:
            p.kill()


def test_time_already_used_up_at_start(tmp_path):
    # Logged on 100 seconds ago with 10 seconds allowed; before midnight,
    # when the clock is just past it.
    t = time.localtime(now())
    second_of_day = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec
    b = board(tmp_path, options=["0"] * 9, remote=1, seconds_left=10.0, logon_time=(second_of_day - 100) % 86400)
    s = Session(b.root)
    assert s.wait_exit() == 0
    assert s.raw.startswith(b"\x1b[2J\x1b[H")
    assert plain(s.raw) == "\r\nTime Expired.\r\n"
    assert sysop_log(b).endswith(CLOSING_ENTRY_END)
