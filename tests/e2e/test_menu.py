"""The options file, the greeting, the main menu and the closing screen,
through a real pseudo-terminal."""

import os
import re
import time

import pytest

from vane_e2e import Session, board, make_board, now, plain

QUESTION = "Would you care to view any of the extended information screens? "
ITEM_LINE = re.compile(r"^\[([A-Z])\]([^\r\n]*)\r?$", re.M)
ALL_ITEMS = [
    ("B", "ulletin Maintenance"),
    ("N", "etwork Statistics"),
    ("P", "ast 30 Day's Statistics"),
    ("R", "ead System News/Bulletins"),
    ("S", "tatistics for Today"),
    ("T", "op Ten Users Statistics"),
    ("Y", "our Statistics"),
]
GREETING_LINES = ["Welcome, traveller, to the weathervane.", "The wind blows from the north tonight.",
                  "Mind the gap between the bits.", "Every byte has its day."]


def expect_any(s, needles, timeout=60):
    """Waits for the first of `needles` after what was matched so far;
    returns (needle, the plain output up to and including it)."""
    end = time.time() + timeout
    while True:
        p = plain(s.raw)
        hits = sorted((p.find(n, s.pos), n) for n in needles if p.find(n, s.pos) >= 0)
        if hits:
            at, needle = hits[0]
            seen = p[s.pos: at + len(needle)]
            s.pos = at + len(needle)
            return needle, seen
        if time.time() > end:
            raise AssertionError("did not see any of %r; plain output so far:\n%s" % (needles, p))
        s.read_for(0.05)


def to_question(s):
    """Through the greeting and any start-up report to the question; returns
    what was shown on the way."""
    shown = ""
    while True:
        needle, seen = expect_any(s, ["[PAUSE]", QUESTION])
        shown += seen
        if needle == QUESTION:
            return shown
        s.send(" ")


def close(s):
    """From the end of the menu (or a no) through the closing screen."""
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    s.expect("Returning to Weathervane Test Board...")
    assert s.wait_exit() == 0


def quiet_board(tmp_path, **kwargs):
    """A board whose start-up report has nothing new: one old bulletin, no
    news file."""
    made = int(now())
    kwargs.setdefault("now", made)
    kwargs.setdefault("bulletins", [make_board.bulletin("Old rules", "BULLETIN\\BULL1.TXT", "01/01/90",
                                                        stamp=made - 86400 * 400)])
    kwargs.setdefault("news", False)
    user = kwargs.setdefault("user", 2)
    kwargs.setdefault("last_visit", (user, made - 60))
    return board(tmp_path, **kwargs)


def test_without_options_file_only_q_is_offered(tmp_path):
    b = board(tmp_path, options=False, bulletins=False, news=False)
    s = Session(b.root)
    greeting = to_question(s)
    assert "[PAUSE]" not in greeting  # no start-up report
    assert re.search(r"Good (morning|afternoon|evening), John Smith, it's [ 1]\d:\d\d [ap]m\.", greeting)
    assert "You are the 8th caller today." in greeting
    assert "You are the 12,345th person to visit to date." in greeting
    assert "unseen" not in greeting
    assert not any(line in greeting for line in GREETING_LINES)

    s.send("y")
    menu = s.expect("Which option [Q]: ")
    assert ITEM_LINE.findall(menu) == []
    assert b"\x1b[0;1;33;40mWhich option \x1b[0;1;37;40m[Q]\x1b[0;1;33;40m: " in s.raw
    # Letters that are not offered are not taken; "?" draws the (empty) menu.
    s.send("sbny?")
    again = s.expect("Which option [Q]: ")
    assert again.startswith("?")
    assert ITEM_LINE.findall(again) == []
    s.send("q")
    close(s)
    assert not os.path.exists(b.path("VANELAST.DAT"))
    assert not os.path.exists(b.path("VANEBULL.DAT"))


@pytest.mark.parametrize("user,keys", [(1, "BNPRSTY"), (2, "NPRSTY")])
def test_every_switch_on_offers_the_items_in_order(tmp_path, user, keys):
    b = quiet_board(tmp_path, user=user)
    s = Session(b.root)
    to_question(s)
    s.send("y")
    letters = ",".join(list(keys) + ["Q"])
    menu = s.expect("Which option [%s]: " % letters)
    expected = [item for item in ALL_ITEMS if item[0] in keys]
    assert ITEM_LINE.findall(menu) == expected
    # The item lines in their colours: green brackets, bright yellow key,
    # bright green word.
    assert (b"\x1b[0;32;40m[\x1b[0;1;33;40mS\x1b[0;32;40m]\x1b[0;1;32;40mtatistics for Today"
            in s.raw)
    # "?" draws the menu again.
    s.send("?")
    again = s.expect("Which option [%s]: " % letters)
    assert ITEM_LINE.findall(again) == expected
    s.send("q")
    close(s)


def test_greeting_line_from_the_greeting_file(tmp_path):
    b = quiet_board(tmp_path)
    s = Session(b.root)
    shown = to_question(s)
    before_greeting = shown[:shown.index("Good ")]
    assert sum(line in before_greeting for line in GREETING_LINES) == 1
    s.send("n")
    close(s)


def test_no_goes_straight_to_the_closing(tmp_path):
    b = quiet_board(tmp_path)
    s = Session(b.root)
    to_question(s)
    s.send("n")
    close(s)
    assert "Which option" not in plain(s.raw)
    assert "Thank you for using VANE v3.00." in plain(s.raw)


def test_every_cleared_screen_starts_at_the_top(tmp_path):
    """On a terminal of the xterm kind (which leaves the cursor in place
    when the display is erased) the menu, a screen and the closing each
    begin at the top, because the erase is followed by the cursor's home."""
    b = quiet_board(tmp_path)
    s = Session(b.root, rows=60)
    to_question(s)
    s.send("y")
    s.expect("Which option [N,P,R,S,T,Y,Q]: ")
    s.read_for(0.2)
    lines = s.screen_lines()
    assert lines[0] == ""
    assert lines[1] == "[N]etwork Statistics"
    s.send("y")
    s.expect("Which option [N,P,R,S,T,Y,Q]: ")
    s.read_for(0.2)
    assert s.screen_lines()[0].startswith("Your Handle   : ")
    s.send("q")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.read_for(0.2)
    assert s.screen_lines()[:2] == ["", "Thank you for using VANE v3.00."]
    s.send(" ")
    assert s.wait_exit() == 0
    clears = s.raw.count(b"\x1b[2J")
    assert clears == 4  # start, menu, Y, closing
    assert s.raw.count(b"\x1b[2J\x1b[H") == clears


def test_without_ansi_a_screen_is_cleared_by_a_form_feed(tmp_path):
    b = quiet_board(tmp_path, ansi=0)
    s = Session(b.root)
    to_question(s)
    s.send("y")
    s.expect("Which option [N,P,R,S,T,Y,Q]: ")
    s.send("q")
    close(s)
    assert s.raw.count(b"\x0c") == 3  # start, menu, closing
    assert b"\x1b" not in s.raw
