"""VANELAST.DAT and VANEBULL.DAT survive a kill at any moment of a save.

VANE is killed (SIGKILL, no clean-up possible) at many points while it
stores the last visit and while the sysop deletes bulletins one after the
other, each deletion a save. After every kill both files must be whole: the
old content or one of the new ones, never a mixture or a truncated file.
"""

import os
import random
import signal
import struct
import time

from vane_e2e import Session, board, make_board, now

BULLETINS_ONLY = ["0", "1", "0", "0", "0", "0", "0", "0", "0"]
DELETES = 39


def first_table():
    return [bytearray(make_board.bulletin_record(make_board.bulletin(
        "Bulletin %02d of the crash test" % (i + 1), "BULL%02d.TXT" % (i + 1), "12/%02d/93" % (1 + i % 28),
        required=i % 2, stamp=1000 + i, min_sl=i, max_sl=200 + i, ar=1 << (i % 16)))) for i in range(40)]


def delete_first(table):
    """The table after the sysop deletes slot 1: the slots after it move up
    and the last one moved keeps its bytes but for its title."""
    t = [bytearray(r) for r in table]
    s = 1
    while s < 40 and t[s][0] != 0:
        t[s - 1] = bytearray(t[s])
        s += 1
    t[s - 1][0] = 0
    return t


def states():
    table = first_table()
    out = [b"".join(table)]
    for _ in range(DELETES):
        table = delete_first(table)
        out.append(b"".join(bytes(r) for r in table))
    return out


def burst():
    """The keys from the start-up pause to the last deletion, typed ahead:
    none of the screens in between reads keys during its output."""
    return " " + "y" + "b" + "d1\ry" * DELETES


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make(tmp_path, name, made):
    return board(os.path.join(str(tmp_path), name), user=1, options=BULLETINS_ONLY, news=False,
                 bulletins=[bytes(r) for r in first_table()], last_visit=(1, made - 100))


def start(b):
    s = Session(b.root)
    s.expect("[PAUSE]")
    return s


def test_files_are_whole_after_a_kill_at_any_point(tmp_path):
    index = {data: k for k, data in enumerate(states())}
    made = int(now())
    old_visit = struct.pack("<HI", 1, made - 100)

    rng = random.Random(1994)
    seen_bull = set()
    seen_last = set()

    def covered():
        return seen_last == {False, True} and len(seen_bull - {0, DELETES}) > 0

    # Kill delays spread over four orders of magnitude, from before VANE has
    # read the first key to after the last deletion, however fast the disk;
    # at least 48 runs, more until kills have landed before the last visit
    # was stored and between two deletions.
    for run in range(400):
        if run >= 48 and covered():
            break
        b = make(tmp_path, "run%03d" % run, made)
        s = start(b)
        delay = 10 ** rng.uniform(-5, -0.7)
        started = int(now())
        s.send(burst())
        if delay < 0.01:
            time.sleep(delay)
        else:
            s.read_for(delay)  # the output is read, so VANE never waits to write it
        s.child.kill(signal.SIGKILL)
        s.child.wait()
        s.close()

        last = read(b.path("VANELAST.DAT"))
        assert len(last) == 6, "run %d: VANELAST.DAT is %d bytes" % (run, len(last))
        user, t = struct.unpack("<HI", last)
        assert user == 1
        fresh = last != old_visit
        if fresh:
            assert started - 1 <= t <= int(now()) + 1, "run %d: VANELAST.DAT holds %d" % (run, t)
        seen_last.add(fresh)

        bull = read(b.path("VANEBULL.DAT"))
        assert len(bull) == 6400, "run %d: VANEBULL.DAT is %d bytes" % (run, len(bull))
        assert bull in index, "run %d: VANEBULL.DAT is neither the old nor a new table" % run
        k = index[bull]
        # The deletions come after the last visit was stored.
        assert k == 0 or fresh
        seen_bull.add(k)

    # The kills landed before, during and after the saves.
    assert covered(), "kills only left %s (last visit stored: %s)" % (sorted(seen_bull), sorted(seen_last))
