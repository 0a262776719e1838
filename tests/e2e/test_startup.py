"""Start-up and the ways out, through a real pseudo-terminal."""

import os
import subprocess
import termios

import pexpect
import pytest

from vane_e2e import BINARY, Session, board, plain, vane_env


@pytest.mark.parametrize("style", ["classic", "linux"])
def test_banner_and_returning_line(tmp_path, style):
    b = board(tmp_path, style=style, options=["0"] * 9)
    s = Session(b.root, args=[os.path.basename(b.path("CHAIN.TXT"))])
    s.expect("Weathervane v3.00")
    s.expect("Would you care to view any of the extended information screens? ")
    s.send("n")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    s.expect("Returning to Weathervane Test Board...")
    assert s.wait_exit() == 0
    assert s.raw.startswith(b"\x1b[2J\x1b[H")
    # The banner: centred (80 - 17) / 2 = 31 spaces, bright white.
    assert b"\x1b[0;1;37;40m" + b" " * 31 + b"Weathervane v3.00" in s.raw


def test_usage_and_missing_chain_file(tmp_path):
    for args in ([], ["a", "b"]):
        r = subprocess.run([BINARY] + args, capture_output=True, cwd=tmp_path)
        assert r.returncode == 1
        assert r.stdout == ("Usage: %s [path to BBS drop file]\n"
                            "       %s --socket [port or socket path] [path to BBS drop file]\n"
                            "       %s --handle [socket handle] [path to BBS drop file]\n"
                            % (BINARY, BINARY, BINARY)).encode()
    r = subprocess.run([BINARY, "nothere.txt"], capture_output=True, cwd=tmp_path)
    assert r.returncode == 1
    assert r.stdout == b"Cant't open nothere.txt\r\n"


def _tty_attrs_after(tmp_path, finish):
    """Runs vane on a pty slave we own, then returns the slave's attributes
    before and after the run."""
    import pty
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    b = board(tmp_path, options=["0"] * 9)
    p = subprocess.Popen([BINARY, "CHAIN.TXT"], stdin=slave, stdout=slave, stderr=slave, cwd=b.root, env=vane_env())
    finish(p, master)
    after = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    return before, after, p.returncode


def _read_until(master, text, limit=60):
    import select
    import time
    got = b""
    end = time.time() + limit
    while text not in plain(got) and time.time() < end:
        r, _, _ = select.select([master], [], [], 0.1)
        if r:
            got += os.read(master, 65536)
    return got


@pytest.mark.parametrize("how", ["normal", "sigterm", "sighup", "sigint", "sigquit"])
def test_terminal_restored_on_every_way_out(tmp_path, how):
    import signal

    def finish(p, master):
        _read_until(master, "extended information screens?")
        if how == "normal":
            os.write(master, b"n  ")
        else:
            p.send_signal({"sigterm": signal.SIGTERM, "sighup": signal.SIGHUP,
                           "sigint": signal.SIGINT, "sigquit": signal.SIGQUIT}[how])
        p.wait(timeout=60)
        _read_until(master, "\x00never", limit=0.2)

    before, after, code = _tty_attrs_after(tmp_path, finish)
    assert before == after
    if how in ("normal", "sigterm", "sighup"):
        assert code == 0
