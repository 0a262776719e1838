"""vane.exe at the board's own console under Wine: the console Wine makes of
a terminal turns the sysop's function keys into the console's key events,
which VANE turns into the PC's extended keys, only when the session is
local. Wine draws the console on the terminal its own way, so these tests
look at the screen, not at the bytes."""

import os
import shutil

import pytest

from vane_e2e import Session, board
from wine_session import WINE, WINDOWS_BINARY

QUESTION = "extended information screens?"
F7 = b"\x1b[18~"
F10 = b"\x1b[21~"


@pytest.fixture
def console_board():
    made = []

    def make(**kwargs):
        b = board(options=["0"] * 9, ansi=0, **kwargs)
        made.append(b.root)
        return b

    yield make
    for root in made:
        shutil.rmtree(root, ignore_errors=True)


def console_session(b):
    return Session(b.root, binary=WINE, args=[WINDOWS_BINARY, "CHAIN.TXT"])


def screen_text(s):
    return "\n".join(s.screen_lines())


def wait_screen(s, text, timeout=30):
    s.read_for(0)
    for _ in range(int(timeout * 10)):
        if text in screen_text(s):
            return
        s.read_for(0.1)
    raise AssertionError("did not see %r on the screen:\n%s" % (text, screen_text(s)))


def test_a_local_sysop_key_acts(console_board):
    # F7 takes five minutes from a caller with three left: the time is out.
    b = console_board(seconds_left=200, remote=0)
    s = console_session(b)
    try:
        wait_screen(s, QUESTION)
        s.send(F7)
        wait_screen(s, "Time Expired.")
        assert s.wait_exit(timeout=30) == 0
    finally:
        s.close()


def test_the_local_chat_key_opens_a_chat(console_board):
    b = console_board(remote=0)
    s = console_session(b)
    try:
        wait_screen(s, QUESTION)
        s.send(F10)
        wait_screen(s, "Chat Mode Engaged")
    finally:
        s.close()


def test_a_remote_callers_keys_are_never_sysop_keys(console_board):
    b = console_board(seconds_left=200, remote=1)
    s = console_session(b)
    try:
        wait_screen(s, QUESTION)
        s.send(F7)
        s.send(F10)
        s.send("n")
        wait_screen(s, "[PAUSE]")
        text = screen_text(s)
        assert "Time Expired." not in text and "Chat Mode" not in text
    finally:
        s.close()
