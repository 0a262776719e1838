"""Sixteen nodes at once on one board.

Sixteen VANE processes start together on the same board, each for a
different caller with a chain file of its own, all appending to one sysop
log. Each goes through the start-up report (news, bulletins, saving
VANELAST.DAT) and the screens S, P, T, Y and N. Afterwards the log holds
every entry of every process, each whole and in one piece, and VANELAST.DAT
is one whole record of one of the callers.
"""

import collections
import concurrent.futures
import os
import struct
import threading

from screen_driver import ScreenVisit
from vane_e2e import Session, board, now, plain

NODES = 16
MENU = "SPTYN"
ENTRY = "   \x031VANE\x032: \x035viewed %s"
SCREEN_ENTRIES = {"S": ENTRY % "Today's Statistics", "P": ENTRY % "Past 30 Days Statistics",
                  "T": ENTRY % "Top Ten Statistics", "N": ENTRY % "Network Statistics"}
READER_ENTRY = ENTRY % "Bulletins"
KNOWN_ENTRIES = set(SCREEN_ENTRIES.values()) | {READER_ENTRY, ""}
READER_HEADING = "Denotes new/updated bulletin."
MENU_PROMPT = "Which option ["
NO_NEW_BULLETINS = "No new, or updated bulletins since last visit."


def reader_entries(out):
    """How often a caller's screen entered the bulletin reader: the stretches
    between two main-menu prompts (and before the first) that show the
    reader's list heading, however often the list is shown in one."""
    return sum(1 for stretch in out.split(MENU_PROMPT) if READER_HEADING in stretch)


def callers(b):
    """Sixteen active users of the sample board other than the sysop:
    (user number, handle, security level)."""
    with open(b.path("DATA", "USER.LST"), "rb") as f:
        users = f.read()
    out = []
    n = 2
    while len(out) < NODES:
        rec = users[n * 1024:(n + 1) * 1024]
        if not rec[576] & 1:
            out.append((n, rec[0:31].split(b"\0")[0].decode("latin-1"), rec[584]))
        n += 1
    return out


def write_chain_files(b):
    """CHAINnn.TXT for each caller: the board's chain file with the caller's
    number, handle and level."""
    with open(b.path("CHAIN.TXT"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    names = []
    for number, handle, level in callers(b):
        mine = list(lines)
        mine[0], mine[1], mine[10], mine[11] = str(number), handle.upper(), str(level), "0"
        name = "CHAIN%02d.TXT" % number
        with open(os.path.join(b.root, name), "wb") as f:
            f.write("\r\n".join(mine).encode("latin-1"))
        names.append((number, name))
    return names


def test_sixteen_nodes_share_the_log_and_the_last_visit(tmp_path, record_property):
    b = board(tmp_path, user=2)
    nodes = write_chain_files(b)
    log_path = b.path("GFILES", "SYSOP.LOG")
    assert not os.path.exists(log_path)
    start = threading.Barrier(len(nodes))
    started = int(now())

    def node(chain):
        start.wait()
        s = Session(b.root, args=[chain])
        try:
            v = ScreenVisit(s, menu=MENU)
            code = v.run(timeout=300)
        finally:
            s.close()
        return code, v, plain(s.raw)

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(nodes)) as pool:
        runs = list(pool.map(lambda n: node(n[1]), nodes))
    ended = int(now())

    expected = collections.Counter()
    for code, v, out in runs:
        assert code == 0, out[-2000:]
        assert "Returning to Weathervane Test Board..." in out
        assert sorted(v.visited) == sorted(MENU), v.visited
        for letter in v.visited:
            if letter in SCREEN_ENTRIES:
                expected[SCREEN_ENTRIES[letter]] += 1
        # The menu letters visited do not include the reader: a caller meets
        # it only in the start-up report, when it reports new bulletins.
        startup = out.split(MENU_PROMPT)[0]
        entered = reader_entries(out)
        assert entered == (0 if NO_NEW_BULLETINS in startup else 1), out[-2000:]
        assert v.reader_visits == entered, (v.reader_visits, entered, v.answers)
        expected[READER_ENTRY] += entered
        expected[""] += 1
    # The board's callers met the reader, and some of them a required
    # bulletin long enough to be paged: one visit of the reader all the same.
    assert expected[READER_ENTRY] > 0
    assert any("[C]ontinuous or [N]ext Page:" in out for _, _, out in runs)

    # Every entry starts a line of its own: CR LF, then the text; the closing
    # entry is empty. Split at the line ends, the log must give back exactly
    # the entries written, none torn or run into another.
    with open(log_path, "rb") as f:
        log = f.read().decode("latin-1")
    assert log.startswith("\r\n")
    pieces = log.split("\r\n")[1:]
    record_property("nodes", len(nodes))
    record_property("log_entries", len(pieces))
    record_property("entries_expected", sum(expected.values()))
    assert set(pieces) <= KNOWN_ENTRIES, [p for p in pieces if p not in KNOWN_ENTRIES][:5]
    assert collections.Counter(pieces) == expected

    # The last caller to save VANELAST.DAT owns it, whole.
    with open(b.path("VANELAST.DAT"), "rb") as f:
        last = f.read()
    assert len(last) == 6
    caller, when = struct.unpack("<HI", last)
    assert caller in {n for n, _ in nodes}
    assert started <= when <= ended
    assert not [n for n in os.listdir(b.root) if ".tmp." in n]
