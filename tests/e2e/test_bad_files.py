"""Damaged files, end to end: every host file VANE reads and both of its own,
each empty, one byte short of its record, random bytes, oversized and
missing, through a whole session that goes to every screen.

Each case runs the real binary on the sample board with that one file
damaged; the sysop calls in (so item B is offered and the sysop log is
written), and screen_driver answers every prompt. Every case ends by itself
with exit code 0, without a sanitizer report, and leaves the host's files as
they were. What a case must show:

- a missing CONFIG.DAT, STATUS.DAT or USER.LST ends the run at start-up
  with its message, and no entry of the sysop log is written;
- a missing ZLOG.DAT (the state of a young board) shows its message at the
  past-30-days screen, and the menu goes on;
- every other case goes through every screen the menu offers and ends with
  the returning line and the closing entry; a missing VANEBULL.DAT is
  created (40 empty slots), a missing NETWORKS.DAT gives the one default
  network, and VANELAST.DAT ends as the caller's one whole record, whatever
  it held before (an oversized one is rewritten as its 6 bytes).

The cases run in parallel (they share nothing); each test checks one.
"""

import os
import random
import re
import struct
import tempfile

import pytest

from screen_driver import ScreenVisit
from vane_e2e import Session, board, cases_at_once, now, plain

USER = 1  # the sysop, calling in
# Cases run at once, whatever the machine: the driver waits for what VANE
# shows, so the verdicts do not depend on how many there are.
CASES_AT_ONCE = 8
NOW = int(now())

# file: (path in the board, record size or None for a text, what a missing file does)
FILES = {
    "CONFIG.DAT": (("CONFIG.DAT",), 5660, ("start", "CONFIG.DAT not found!  Program Aborted!")),
    "STATUS.DAT": (("DATA", "STATUS.DAT"), 151, ("start", "STATUS.DAT not found!  Program Aborted!")),
    "NETWORKS.DAT": (("DATA", "NETWORKS.DAT"), 100, ("full", "WWIVnet Node")),
    "USER.LST": (("DATA", "USER.LST"), 1024, ("start", "USER.LST not found.")),
    "ZLOG.DAT": (("DATA", "ZLOG.DAT"), 21, ("full", "ZLOG.DAT not found.")),
    "CONTACT.NET": (("NET1", "CONTACT.NET"), 34, ("full", None)),
    "CALLOUT.NET": (("NET1", "CALLOUT.NET"), None, ("full", None)),
    "DEAD.NET": (("NET1", "DEAD.NET"), None, ("full", None)),
    "VANEBULL.DAT": (("VANEBULL.DAT",), 6400, ("full", "Couldn't open VANEBULL.DAT")),
    "VANELAST.DAT": (("VANELAST.DAT",), 6, ("full", None)),
}
# What particular cases must show besides: texts (regular expressions over
# the plain output) present and absent, and menu items not offered.
WWIVNET_ROW = r"(?m)^[* ] WWIVnet +\d+ +\d+ "
ONE_DEFAULT_NETWORK = dict(present=[r"WWIVnet Node +: @4242"], absent=[r"TestNet Node"])
EXPECT = {
    # All zeros: no calls yet today, and network version 0, so no networks.
    ("STATUS.DAT", "empty"): dict(present=[r"You are the 1st to dare enter today!"], not_offered="N"),
    # No data directory: no NETWORKS.DAT there, the default network has node 0.
    ("CONFIG.DAT", "empty"): dict(not_offered="N"),
    ("NETWORKS.DAT", "empty"): ONE_DEFAULT_NETWORK,
    ("NETWORKS.DAT", "missing"): ONE_DEFAULT_NETWORK,
    # The second entry one byte short: only the first is a network.
    ("NETWORKS.DAT", "short"): dict(present=[r"WWIVnet Node +: @4242"], absent=[r"TestNet Node"]),
    ("ZLOG.DAT", "empty"): dict(absent=[r"Past 30 Days Activity"]),
    ("USER.LST", "empty"): dict(present=[r">NOBODY<"]),
    # The caller's record one byte short still reads as far as it goes.
    ("USER.LST", "short"): dict(present=[r"Your Handle +: SYSOP SALLY"]),
    ("CONTACT.NET", "empty"): dict(absent=[WWIVNET_ROW], present=[r"(?m)^[* ] TestNet +9 +512 "]),
    ("CONTACT.NET", "missing"): dict(absent=[WWIVNET_ROW], present=[r"(?m)^[* ] TestNet +9 +512 "]),
    ("CALLOUT.NET", "missing"): dict(absent=[WWIVNET_ROW], present=[r"(?m)^[* ] TestNet +9 +512 "]),
    ("DEAD.NET", "empty"): dict(present=[r"WWIVnet +DEAD +0\b"]),
    ("DEAD.NET", "short"): dict(present=[r"WWIVnet +DEAD +2047\b"]),
    ("DEAD.NET", "oversized"): dict(present=[r"WWIVnet +DEAD +%d\b" % (2 * 2048 + 65536)]),
    ("DEAD.NET", "missing"): dict(absent=[r"DEAD"]),
    # No bulletin in use: nothing to read.
    ("VANEBULL.DAT", "empty"): dict(not_offered="R"),
    ("VANEBULL.DAT", "missing"): dict(not_offered="R", present=[r"Couldn't open VANEBULL.DAT\r\nCreating file\."]),
}
HOST_FILES = ["CONFIG.DAT", "STATUS.DAT", "NETWORKS.DAT", "USER.LST", "ZLOG.DAT", "CONTACT.NET",
              "CALLOUT.NET", "DEAD.NET"]
VARIANTS = ["empty", "short", "random", "oversized", "missing"]
# Things that are not files in a file's place count as the file missing: a
# directory, a FIFO (which must not hold VANE in open(2)), an endless device.
# A directory in place of VANE's own file would make VANE's save fail, so
# only the host's files get that one.
NOT_FILES = {"directory": None, "fifo": None, "device": "/dev/zero"}
CASES = [(name, variant) for name in FILES for variant in VARIANTS] + [
    (name, variant) for name in FILES for variant in NOT_FILES if name in HOST_FILES or variant != "directory"]


def as_missing(variant):
    return "missing" if variant in NOT_FILES else variant
SANITIZER_TEXTS = ["Sanitizer", "runtime error:", "Segmentation fault", "Aborted (core"]


def damaged(name, variant, good):
    """The damaged bytes of `name`, or None for a missing file."""
    rng = random.Random("%s-%s" % (name, variant))
    record = FILES[name][1]
    if variant == "empty":
        return b""
    if variant == "short":
        if name == "USER.LST":
            # The caller's own record one byte short.
            return good[:(USER + 1) * record - 1]
        return good[:-1]
    if variant == "random":
        return bytes(rng.randrange(256) for _ in range(len(good)))
    if variant == "oversized":
        # More records than the file should hold, past 64 KB in all.
        return good + bytes(rng.randrange(256) for _ in range(len(good) + 65536))
    return None


def make_case_board(name, variant):
    root = tempfile.mkdtemp(prefix="vane-badfile-")
    b = board(root, user=USER, remote=1, now=NOW, last_visit=(USER, NOW - 86400 * 2))
    path = b.path(*FILES[name][0])
    with open(path, "rb") as f:
        good = f.read()
    bad = damaged(name, variant, good)
    if variant in NOT_FILES:
        os.remove(path)
        if variant == "directory":
            os.mkdir(path)
        elif variant == "fifo":
            os.mkfifo(path)
        else:
            os.symlink(NOT_FILES[variant], path)
    elif bad is None:
        os.remove(path)
    else:
        with open(path, "wb") as f:
            f.write(bad)
    return b


def regular_bytes(path):
    """The bytes of a regular file at `path`, or None for anything else."""
    return open(path, "rb").read() if os.path.isfile(path) and not os.path.islink(path) else None


def snapshot(b):
    out = {}
    for name in HOST_FILES:
        p = b.path(*FILES[name][0])
        if not os.path.lexists(p):
            out[name] = None
        elif os.path.isfile(p) and not os.path.islink(p):
            out[name] = open(p, "rb").read()
        else:  # not a file: what it is (never opened, a FIFO would block)
            out[name] = (os.lstat(p).st_mode & 0o170000, os.path.islink(p) and os.readlink(p))
    return out


def run_case(case):
    name, variant = case
    b = make_case_board(name, variant)
    before = snapshot(b)
    bulletins_before = regular_bytes(b.path("VANEBULL.DAT"))
    started = int(now())
    s = Session(b.root)
    try:
        visit = ScreenVisit(s)
        code = visit.run(timeout=300)
    finally:
        s.close()
    ended = int(now())
    log_path = b.path("GFILES", "SYSOP.LOG")
    result = dict(
        board=b, code=code, output=plain(s.raw), visit=visit, before=before, after=snapshot(b),
        started=started, ended=ended, bulletins_before=bulletins_before,
        log=open(log_path, "rb").read() if os.path.exists(log_path) else b"",
        own={n: regular_bytes(b.path(n)) for n in ("VANEBULL.DAT", "VANELAST.DAT")})
    return result


@pytest.fixture(scope="module")
def outcomes(request):
    yield from cases_at_once(request, "case", run_case, CASES_AT_ONCE)


@pytest.mark.parametrize("case", CASES, ids=["%s-%s" % c for c in CASES])
def test_damaged_file(outcomes, case):
    name, variant = case
    r = outcomes[case]
    if isinstance(r, Exception):
        raise r
    variant = as_missing(variant)
    case = (name, variant)
    out = r["output"]
    for text in SANITIZER_TEXTS:
        assert text not in out, out[-3000:]
    assert r["code"] == 0, out[-3000:]
    # The host's files are read, never written.
    assert r["after"] == r["before"]

    how, message = FILES[name][2] if variant == "missing" else ("full", None)
    if message is not None:
        assert message in out
    visited = r["visit"].visited
    if how == "start":
        assert visited == []
        assert "Returning to" not in out
        assert not r["log"].endswith(b"\r\n")
        return
    # Every screen the menu offered, then the way back to the board.
    assert "Returning to Weathervane Test Board..." in out
    not_offered = EXPECT.get(case, {}).get("not_offered", "")
    for letter in "BNPRSTY":
        if letter in not_offered:
            assert letter not in visited, visited
        else:
            assert letter in visited, (visited, out[-3000:])
    assert r["log"].endswith(b"\r\n")
    assert b"\r\n   \x031VANE\x032: \x035performed Bulletin/News Maintenance" in r["log"]
    assert r["visit"].unknown == [], r["visit"].unknown
    for pattern in EXPECT.get(case, {}).get("present", []):
        assert re.search(pattern, out), pattern
    for pattern in EXPECT.get(case, {}).get("absent", []):
        assert not re.search(pattern, out), pattern

    # VANE's own files: the last-visit record is this caller's, written at the
    # end of the start-up report; the bulletin list is only read here, and
    # created when it was missing.
    last = r["own"]["VANELAST.DAT"]
    assert last is not None and len(last) == 6
    caller, when = struct.unpack("<HI", last)
    assert caller == USER and r["started"] <= when <= r["ended"]
    bull = r["own"]["VANEBULL.DAT"]
    if name == "VANEBULL.DAT" and variant == "missing":
        assert bull == bytes(6400)
        assert "Creating file." in out
    else:
        assert bull == r["bulletins_before"]
