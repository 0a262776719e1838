"""A link planted under the name of a save's temporary file.

VANE saves its own files (VANELAST.DAT at every visit, VANEBULL.DAT when
the sysop edits the bulletins) by writing NAME.tmp.<pid> and renaming it
over NAME. Anyone who can write the board's directory can put a link there
first; the save must not follow it: the link's target keeps its bytes and
its mode, and NAME ends as a regular file with the new record.
"""

import os
import stat
import struct
import time

from screen_driver import ScreenVisit
from test_maintenance import Maintenance, slots
from vane_e2e import Session, board, now

TARGET_BYTES = b"a file of someone else's that VANE must never write\n"


def plant(root, name, pid):
    """A link NAME.tmp.<pid> to a file of someone else's; returns that file's path."""
    target = os.path.join(root, "someone-elses.txt")
    with open(target, "wb") as f:
        f.write(TARGET_BYTES)
    os.chmod(target, 0o600)
    os.symlink(target, os.path.join(root, "%s.tmp.%d" % (name, pid)))
    return target


def assert_untouched(target):
    with open(target, "rb") as f:
        assert f.read() == TARGET_BYTES
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600


def test_last_visit_save_does_not_follow_a_planted_link(tmp_path):
    b = board(tmp_path, user=2, last_visit=(2, int(now()) - 86400))
    s = Session(b.root)
    try:
        s.expect("[PAUSE]")
        target = plant(b.root, "VANELAST.DAT", s.child.pid)
        started = int(now())
        # The rest of the visit, the menu left at once.
        assert ScreenVisit(s, menu="").run(timeout=60) == 0
    finally:
        s.close()
    assert_untouched(target)
    path = b.path("VANELAST.DAT")
    assert not os.path.islink(path) and os.path.isfile(path)
    with open(path, "rb") as f:
        caller, when = struct.unpack("<HI", f.read())
    assert caller == 2 and started <= when <= int(now())


def test_bulletin_save_does_not_follow_a_planted_link(tmp_path):
    m = Maintenance(tmp_path, slots(1))
    target = plant(m.board.root, "VANEBULL.DAT", m.s.child.pid)
    m.s.send("a")
    m.keys(("Which area (Q=Quit): ", "1"), ("Bulletin title: ", "Planted\r"), ("Planted? ", "y"),
           ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    assert_untouched(target)
    assert not os.path.islink(m.file) and os.path.isfile(m.file)
    data = m.contents()
    assert len(data) == 6400 and data[160:168] == b"Planted\0"
    m.finish()
