"""vane.exe under Wine: whole sessions of every screen with the caller on
pipes, as the host's Windows build runs a door for a remote caller, sending
the caller the same bytes as the Linux program on the same board."""

import os
import shutil

import pytest

from screen_driver import ScreenVisit
from vane_e2e import board, plain
from wine_session import LINUX_BINARY, PipeSession, first_difference, steady



def run_visit(root, windows):
    s = PipeSession(root, windows=windows)
    try:
        visit = ScreenVisit(s)
        code = visit.run(timeout=180)
        return s, visit, code
    finally:
        s.close()


@pytest.fixture
def short_dirs():
    """Boards in short directories: the host's fields hold 80 characters."""
    made = []

    def make(**kwargs):
        b = board(**kwargs)
        made.append(b.root)
        # One greeting line: VANE picks one of several at random.
        b.write(("VANEGRT.TXT",), b.text_lines(["The wind blows from the north tonight."]))
        return b

    yield make
    for root in made:
        shutil.rmtree(root, ignore_errors=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sysop_log(b):
    logs = [os.path.join(dp, f) for dp, _, fs in os.walk(b.root) for f in fs if f.lower().endswith(".log")]
    assert logs, "no sysop log written"
    return b"".join(read(p) for p in sorted(logs))


@pytest.mark.parametrize("style", ["classic", "linux"])
def test_a_whole_session_of_every_screen_through_pipes(short_dirs, style):
    b = short_dirs(style=style, remote=1)
    s, visit, code = run_visit(b.root, windows=True)
    assert code == 0, plain(s.raw)[-2000:]
    assert not visit.unknown, visit.unknown
    text = plain(s.raw)
    for shown in ("Weathervane v3.00", "Which option [", "Returning to "):
        assert shown in text
    # Every screen the menu offers was visited.
    assert visit.visited, text[-2000:]
    assert visit.reader_visits >= 1
    log = sysop_log(b)
    assert b"viewed" in log
    assert log.endswith(b"\r\n"), log[-200:]  # the closing entry is empty
    if not LINUX_BINARY:
        pytest.skip("no Linux binary to compare with (VANE_LINUX_BINARY)")
    lb = short_dirs(style=style, remote=1)
    ls, lvisit, lcode = run_visit(lb.root, windows=False)
    assert lcode == code
    assert lvisit.answers == visit.answers
    # The same bytes reach the caller, apart from the clock's.
    assert steady(s.raw) == steady(ls.raw), first_difference(steady(s.raw), steady(ls.raw))
    assert steady(log) == steady(sysop_log(lb))


def test_the_end_of_the_pipe_is_a_lost_caller(short_dirs):
    b = short_dirs(remote=1)
    s = PipeSession(b.root)
    try:
        visit = ScreenVisit(s, stop_at=lambda prompt, v: prompt.startswith("Which option ["))
        assert visit.run(timeout=120) is None
        s.child.hang_up()
        assert s.wait_exit(timeout=30) == 0
    finally:
        s.close()
    log = sysop_log(b)
    assert log.endswith(b"\r\n")
    assert os.path.exists(os.path.join(b.root, b.name("VANELAST.DAT")))


def test_usage_and_version(tmp_path):
    s = PipeSession(tmp_path, args=["--version"])
    assert s.wait_exit() == 0
    assert s.raw == b"VANE v3.00\n"
    s = PipeSession(tmp_path, args=[])
    assert s.wait_exit() == 1
    assert b"Usage: " in s.raw and b"[path to BBS drop file]" in s.raw
