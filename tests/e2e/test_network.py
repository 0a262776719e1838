"""The network statistics screen (main-menu item N), through a real pseudo-terminal."""

import re
import shutil
import tempfile
import time

import pytest

from vane_e2e import Session, board, now

# VANE.CFG switches 3 to 11: only the network screen.
NETWORK_ONLY = ["0", "0", "0", "0", "0", "1", "0", "0", "0"]


@pytest.fixture
def root():
    """A board folder with a short path: the host's files hold the data and
    network directories in fields of 60 and 69 bytes."""
    path = tempfile.mkdtemp(prefix="vane-net-")
    yield path
    shutil.rmtree(path, ignore_errors=True)


def _menu(b):
    s = Session(b.root)
    s.expect("extended information screens? ")
    s.send("y")
    return s


def _lines(text):
    return [line.rstrip("\r") for line in text.split("\n")]


def _row(lines, net, node):
    """The row of one node in the several-network table, or None."""
    pat = re.compile(r"^[* ] %-10s %5d " % (re.escape(net), node))
    found = [line for line in lines if pat.match(line)]
    assert len(found) <= 1, found
    return found[0] if found else None


DURATION = r"(\d+) days +(\d+):(\d\d):(\d\d)"


def _seconds(days, hours, minutes, seconds):
    return ((int(days) * 24 + int(hours)) * 60 + int(minutes)) * 60 + int(seconds)


def _ages(row, net, node, pending):
    """The three ages of a row (connect, transfer, attempt) in seconds; None
    for - NEVER -."""
    m = re.match(r"^[* ] %-10s %5d %8d +(- NEVER -|%s) +(%s) +(%s)$" % (net, node, pending, DURATION, DURATION,
                                                                        DURATION), row)
    assert m, row
    g = m.groups()
    return [None if g[0] == "- NEVER -" else _seconds(*g[1:5]), _seconds(*g[6:10]), _seconds(*g[11:15])]


def _within(ages, made, shown_by, expected):
    """Each age is the one `expected` (seconds before the board was made) had
    when VANE showed the screen, some time between `made` and `shown_by`."""
    for age, before in zip(ages, expected):
        if before is None:
            assert age is None, (ages, expected)
        else:
            assert before <= age <= before + (shown_by - made), (ages, expected, shown_by - made)


def _quit(s):
    s.send("q")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.expect("[PAUSE]")
    s.send(" ")
    return s.wait_exit()


def test_two_networks_from_the_menu(root):
    made = int(now())
    b = board(root, now=made, options=NETWORK_ONLY)
    s = _menu(b)
    s.expect("[N]etwork Statistics")
    s.expect("Which option [N,Q]: ")
    s.send("n")
    seen = s.expect("Which option [N,Q]: ")
    shown_by = int(now()) + 1
    lines = _lines(seen)
    # The day VANE showed the screen: the board's, or the next one when
    # midnight came in between.
    days = {time.strftime("%m/%d/%y", time.localtime(t)) for t in (made, shown_by)}
    headings = ["  -[ Weathervane Test Board Network Statistics for %s ]-" % d for d in days]
    assert [h for h in headings if h in lines], (headings, lines[:5])
    # Both networks' node lines; the second name is cut at its first space.
    assert "WWIVnet Node        : @4242 (NET38)" in lines
    assert "TestNet Node        : @77 (NET38)" in lines
    assert "  Network   Net     Bytes              Time       Since       Last       " in lines
    assert "    Name    Node   Pending      Connect          Transfer         Attempt" in lines
    # WWIVnet: node 1 (flag 2, so its mark depends on the day and hour);
    # node 2 has flag 8, so it is never marked, and has never connected;
    # node 3 has no mail; node 5 is missing from CALLOUT.NET.
    assert _row(lines, "WWIVnet", 1) is not None
    row2 = _row(lines, "WWIVnet", 2)
    assert row2.startswith("  WWIVnet        2    98765        - NEVER -   "), row2
    _within(_ages(row2, "WWIVnet", 2, 98765), made, shown_by, [None, 3 * 86400, 600])
    assert _row(lines, "WWIVnet", 3) is None
    assert _row(lines, "WWIVnet", 5) is None
    # TestNet: node 9 may be called at any time, node 11 is inside its
    # window now and node 12 outside it; node 10 has no mail.
    row9 = _row(lines, "TestNet", 9)
    assert row9.startswith("* TestNet        9      512 ")
    assert re.match(r"^\* TestNet        9      512   %s  %s  %s$" % (DURATION, DURATION, DURATION), row9), row9
    _within(_ages(row9, "TestNet", 9, 512), made, shown_by, [4000, 4000, 4000])
    assert _row(lines, "TestNet", 11).startswith("* TestNet       11     2048 ")
    assert _row(lines, "TestNet", 12).startswith("  TestNet       12      777 ")
    assert _row(lines, "TestNet", 10) is None
    # Rows in list and file order, then the dead mail of NET1 only.
    order = [i for i, line in enumerate(lines) if re.match(r"^[* ] (WWIVnet|TestNet) +\d+ ", line)]
    assert [int(lines[i][13:18]) for i in order] == [1, 2, 9, 11, 12]
    assert "  WWIVnet     DEAD     2048" in lines
    assert not any("TestNet     DEAD" in line for line in lines)
    assert "--NONE--" not in seen
    # The table's colours: the mark in bright blue, bytes in bright green.
    assert b"\x1b[0;1;34;40m* \x1b[0;32;40mTestNet        9 \x1b[0;1;32;40m     512  " in s.raw
    assert _quit(s) == 0
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        log = f.read()
    assert b"\x031VANE\x032: \x035viewed Network Statistics" in log


def test_menu_item_follows_the_last_network(root):
    # The last network has node 0: once the screen has run, the menu's test
    # looks at it and N is gone from the next drawing.
    b = board(root, options=NETWORK_ONLY, style="linux",
              networks=[("WWIVnet", "NET1", 4242), ("Quiet", "NET3", 0)])
    s = _menu(b)
    s.expect("Which option [N,Q]: ")
    s.send("n")
    seen = s.expect("Which option [N,Q]: ")
    lines = _lines(seen)
    assert "Quiet Node          : @0 (NET38)" in lines
    assert _row(lines, "WWIVnet", 2) is not None
    assert not any(line.startswith("  Quiet") for line in lines)
    s.send("?")
    seen = s.expect("Which option [Q]: ")
    assert "[N]etwork Statistics" not in seen
    assert _quit(s) == 0


def test_no_item_with_the_switch_off(root):
    b = board(root, options=["0"] * 9)
    s = _menu(b)
    seen = s.expect("Which option [Q]: ")
    assert "etwork Statistics" not in seen
    assert _quit(s) == 0


def test_networks_without_mail_show_none(root):
    b = board(root, options=NETWORK_ONLY, networks=[("WWIVnet", "EMPTY1", 1), ("Other", "EMPTY2", 2)])
    s = _menu(b)
    s.expect("Which option [N,Q]: ")
    s.send("n")
    seen = s.expect("Which option [N,Q]: ")
    lines = _lines(seen)
    i = lines.index("    Name    Node   Pending      Connect          Transfer         Attempt")
    assert lines[i + 1] == "--NONE--"
    assert _quit(s) == 0


def test_an_end_for_want_of_memory_ends_the_sysop_logs_line(root):
    """A CALLOUT.NET longer than any list VANE can hold (a sparse file of
    2 GiB): VANE ends with exit code 1 right after logging the screen, and
    the log's line is ended all the same, so the host's next line starts a
    line of its own."""
    b = board(root, options=NETWORK_ONLY)
    with open(b.path("GFILES", "SYSOP.LOG"), "wb") as f:
        f.write(b"host's line")
    with open(b.path("NET1", "CALLOUT.NET"), "r+b") as f:
        f.truncate(2 ** 31)
    s = _menu(b)
    s.expect("Which option [N,Q]: ")
    s.send("n")
    s.expect("Not enough memory, needed 2147483647 bytes.")
    assert s.wait_exit() == 1
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        assert f.read() == b"host's line\r\n   \x031VANE\x032: \x035viewed Network Statistics\r\n"
