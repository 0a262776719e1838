"""The sysop's bulletin editor (main-menu item B), through a real pseudo-terminal.

Every test checks VANEBULL.DAT byte for byte against the slots the edit
should leave behind.
"""

import os
import signal
import struct
import time

import pytest

from vane_e2e import F_KEYS, Session, board, make_board, now

# VANE.CFG switches 3 to 11: only the bulletins and news.
BULLETINS_ONLY = ["0", "1", "0", "0", "0", "0", "0", "0", "0"]
OLD = 1000  # a stamp older than any last visit


def slots(n, **extra):
    """Bulletins 1..n, old for every caller."""
    return [make_board.bulletin("Bulletin number %d" % (i + 1), "BULL%d.TXT" % (i + 1), "0%d/0%d/93" % (1 + i % 9, 1 + i % 9),
                                stamp=OLD + i, min_sl=i, max_sl=250 - i, required=i % 2, **extra)
            for i in range(n)]


def records(entries):
    return [bytearray(make_board.bulletin_record(e)) for e in entries]


def image(recs):
    return b"".join(bytes(r) for r in recs) + bytes(160) * (40 - len(recs))


def put_text(rec, offset, text):
    """A text set as the editor sets it: the characters and their NUL, the
    rest of the field as it was."""
    data = text.encode("latin-1") + b"\0"
    rec[offset:offset + len(data)] = data


def stamp_of(rec):
    return struct.unpack_from("<I", rec, 152)[0]


def date_of(stamp):
    """The date VANE gives a bulletin it stamps `stamp`: the day of the stamp."""
    return time.strftime("%m/%d/%y", time.localtime(stamp))


def as_new_slot(rec, stamp, date):
    """The defaults the editor gives a slot it opens unused."""
    rec[61] = 0
    put_text(rec, 142, date)
    rec[151] = 0
    struct.pack_into("<I", rec, 152, stamp)
    rec[156] = 0
    rec[157] = 255
    struct.pack_into("<H", rec, 158, 0)


class Maintenance:
    """A sysop's session at the maintenance menu's "Your choice: "."""

    def __init__(self, tmp_path, entries, user=1, sysop=None, style="classic"):
        self.board = board(tmp_path, user=user, sysop=sysop, options=BULLETINS_ONLY, news=False, bulletins=entries,
                           style=style)
        self.file = self.board.path("VANEBULL.DAT")
        self.s = Session(self.board.root)
        s = self.s
        s.expect("[PAUSE]")
        s.send(" ")
        s.expect("No new, or updated bulletins since last visit.")
        s.expect("extended information screens? ")
        s.send("y")
        self.menu = s.expect("Which option [")
        s.send("b")
        s.expect("Your choice: ")

    def keys(self, *steps):
        """Each step: (text to wait for, keys to send)."""
        for wait, keys in steps:
            self.s.expect(wait)
            self.s.send(keys)

    def contents(self):
        with open(self.file, "rb") as f:
            return f.read()

    def finish(self, at_prompt=False):
        s = self.s
        if not at_prompt:
            s.expect("Your choice: ")
        s.send("q")
        s.expect("Which option [")
        s.send("q")
        s.expect("[PAUSE]")
        s.send(" ")
        s.expect("Thank you for using VANE v3.00.")
        s.send(" ")
        assert s.wait_exit() == 0


def test_add_gives_the_defaults(tmp_path):
    m = Maintenance(tmp_path, slots(2))
    before = int(now())
    m.s.send("a")
    m.keys(("Which area (Q=Quit): ", "1"), ("Bulletin title: ", "A brand new bulletin\r"),
           ("A brand new bulletin? ", "y"), ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    after = int(now())
    data = m.contents()
    new = bytearray(160)
    stamp = stamp_of(data[320:480])
    assert before <= stamp <= after
    as_new_slot(new, stamp, date_of(stamp))
    put_text(new, 0, "A brand new bulletin")
    assert data == image(records(slots(2)) + [new])
    m.finish()


@pytest.mark.parametrize("style", ["classic", "linux"])
def test_delete_slot_three_of_five(tmp_path, style):
    # On the host's Linux boards the file is vanebull.dat: it is replaced
    # under its own name.
    m = Maintenance(tmp_path, slots(5), style=style)
    m.s.send("d")
    m.keys(("Which bulletin to delete (Q=QUIT)? ", "3\r"), ("Delete Bulletin number 3? ", "y"))
    m.s.expect("Bulletin data saved.")
    r = records(slots(5))
    left = bytearray(r[4])
    left[0] = 0  # the slot left behind keeps all but its title
    assert m.contents() == image([r[0], r[1], r[3], r[4], left])
    m.finish()
    names = sorted(n for n in os.listdir(m.board.root) if n.lower() == "vanebull.dat")
    assert names == [os.path.basename(m.file)]
    assert not [n for n in os.listdir(m.board.root) if ".tmp." in n]  # no temporary file is left


@pytest.mark.parametrize("where", [2, 30])
def test_insert(tmp_path, where):
    m = Maintenance(tmp_path, slots(5))
    m.s.send("i")
    m.keys(("Insert bulletin where (Q=QUIT)? ", "%d\r" % where), ("Are you sure? ", "y"))
    editor = m.s.expect("Which area (Q=Quit): ")
    before = int(now())
    m.s.send("1")
    m.keys(("Bulletin title: ", "Inserted\r"), ("Inserted? ", "y"), ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    r = records(slots(5))
    data = m.contents()
    if where == 2:
        assert "Bulletin # 2" in editor
        # Slots 2 to 5 move down; slot 2, a copy of the old slot 2 without
        # its title, gets the defaults and the new title.
        new = bytearray(r[1])
        new[0] = 0
        stamp = stamp_of(data[160:320])
        as_new_slot(new, stamp, date_of(stamp))
        put_text(new, 0, "Inserted")
        expected = [r[0], new, r[1], r[2], r[3], r[4]]
    else:
        assert "Bulletin # 6" in editor
        new = bytearray(160)
        stamp = stamp_of(data[800:960])
        as_new_slot(new, stamp, date_of(stamp))
        put_text(new, 0, "Inserted")
        expected = r + [new]
    assert before - 5 <= stamp <= int(now())
    assert data == image(expected)
    m.finish()


def test_date_needs_eight_characters_and_renews_the_stamp(tmp_path):
    m = Maintenance(tmp_path, slots(2))
    m.s.send("m")
    m.keys(("Which bulletin to modify (Q=QUIT)? ", "2\r"), ("Modify Bulletin number 2? ", "y"),
           ("Which area (Q=Quit): ", "3"), ("Bulletin date (mm/dd/yy): ", "1/7/93x\r"))
    m.s.expect("Date format: mm/dd/yy.  Example: 01/07/93")
    before = int(now())
    m.keys(("Bulletin date (mm/dd/yy): ", "abcdefghij\r"), ("ABCDEFGH? ", "y"), ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    r = records(slots(2))
    put_text(r[1], 142, "ABCDEFGH")
    data = m.contents()
    stamp = stamp_of(data[160:320])
    assert before <= stamp <= int(now())
    struct.pack_into("<I", r[1], 152, stamp)
    assert data == image(r)
    m.finish()


def test_levels_keep_their_low_byte_and_ar_is_one_letter(tmp_path):
    m = Maintenance(tmp_path, slots(1))
    m.s.send("m")
    m.keys(("Which bulletin to modify (Q=QUIT)? ", "1\r"), ("Modify Bulletin number 1? ", "y"),
           ("Which area (Q=Quit): ", "5"), ("Min. SL to read bulletin: ", "300\r"), ("300? ", "y"),
           ("Which area (Q=Quit): ", "6"), ("Max. SL to read bulletin: ", "12\r"), ("12? ", "n"),
           ("Which area (Q=Quit): ", "7"), ("User AR required to read: ", "c"),
           ("Read AR       : C", ""),
           ("Which area (Q=Quit): ", "7"), ("User AR required to read: ", "p"),
           ("Which area (Q=Quit): ", "4"), ("Bulletin required reading? ", "y"),
           ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    r = records(slots(1))
    r[0][156] = 44
    r[0][151] = 1
    struct.pack_into("<H", r[0], 158, 1 << 15)
    assert m.contents() == image(r)
    # A blank clears the AR; only that changes.
    m.keys(("Your choice: ", "m"), ("Which bulletin to modify (Q=QUIT)? ", "1\r"), ("Modify Bulletin number 1? ", "y"),
           ("Read AR       : P", ""),
           ("Which area (Q=Quit): ", "7"), ("User AR required to read: ", " "), ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    struct.pack_into("<H", r[0], 158, 0)
    assert m.contents() == image(r)
    m.finish()


@pytest.mark.parametrize("key", ["F7", "F8"])
def test_a_sysop_key_at_the_ar_field_leaves_the_ar(tmp_path, key):
    # The sysop's time keys, typed ahead with the field's number: hot_key
    # answers 0 for them, which is no flag letter.
    m = Maintenance(tmp_path, slots(1, ar="C"))
    m.s.send("m")
    m.keys(("Which bulletin to modify (Q=QUIT)? ", "1\r"), ("Modify Bulletin number 1? ", "y"),
           ("Read AR       : C", ""), ("Which area (Q=Quit): ", b"7" + F_KEYS[key]))
    m.s.expect("User AR required to read: ")
    m.keys(("Which area (Q=Quit): ", "q"))
    m.s.expect("Your choice: ")
    assert m.contents() == image(records(slots(1, ar="C")))
    m.finish(at_prompt=True)


def test_slot_prompt_asks_again_and_lists(tmp_path):
    m = Maintenance(tmp_path, slots(3))
    m.s.send("d")
    m.keys(("Which bulletin to delete (Q=QUIT)? ", "41\r"))
    m.s.expect("Which bulletin to delete (Q=QUIT)? ")
    m.s.send("?\r")
    listing = m.s.expect("Which bulletin to delete (Q=QUIT)? ")
    assert "[ 1] Bulletin number 1" in listing
    assert "[ 4] ...Unused Slot..." in listing
    assert "[39] ...Unused Slot...                  [40] ...Unused Slot..." in listing
    # 0 leaves without a question; nothing was saved.
    m.s.send("0\r")
    after = m.s.expect("Your choice: ")
    assert "Delete" not in after and "saved" not in after
    assert m.contents() == image(records(slots(3)))
    m.s.send("d")
    m.keys(("Which bulletin to delete (Q=QUIT)? ", "\r"))
    m.finish()
    assert m.contents() == image(records(slots(3)))


def test_modify_unused_slot_opens_the_lowest_unused(tmp_path):
    m = Maintenance(tmp_path, slots(3))
    m.s.send("m")
    m.keys(("Which bulletin to modify (Q=QUIT)? ", "12\r"),
           ("That bulletin slot unused.  Create a new entry? ", "y"))
    editor = m.s.expect("Which area (Q=Quit): ")
    assert "Bulletin # 4" in editor
    m.keys(("", "1"), ("Bulletin title: ", "Fourth\r"), ("Fourth? ", "y"), ("Which area (Q=Quit): ", "q"))
    m.s.expect("Bulletin data saved.")
    data = m.contents()
    new = bytearray(160)
    as_new_slot(new, stamp_of(data[480:640]), date_of(stamp_of(data[480:640])))
    put_text(new, 0, "Fourth")
    assert data == image(records(slots(3)) + [new])
    assert data[11 * 160] == 0  # slot 12 stays unused
    m.finish()


@pytest.mark.parametrize("steps", [
    [("Which area (Q=Quit): ", "1"), ("Bulletin title: ", "Never confirmed\r"), ("Never confirmed? ", None)],
    [("Which area (Q=Quit): ", "4"), ("Bulletin required reading? ", None)],
    [("Which area (Q=Quit): ", "7"), ("User AR required to read: ", None)],
    [("Which area (Q=Quit): ", "3"), ("Bulletin date (mm/dd/yy): ", "12/31/99\r"), ("12/31/99? ", None)],
], ids=["title", "required", "ar", "date"])
def test_ended_session_during_an_edit_saves_nothing(tmp_path, steps):
    m = Maintenance(tmp_path, slots(2))
    m.s.send("m")
    m.keys(("Which bulletin to modify (Q=QUIT)? ", "2\r"), ("Modify Bulletin number 2? ", "y"))
    for wait, keys in steps:
        m.s.expect(wait)
        if keys is None:
            time.sleep(1.0)  # into its wait for the key
            m.s.child.kill(signal.SIGHUP)
        else:
            m.s.send(keys)
    assert m.s.wait_exit() == 0
    assert m.contents() == image(records(slots(2)))
    assert "Bulletin data saved." not in m.s.screen_lines()


@pytest.mark.parametrize("user,sysop,options", [
    (2, 0, BULLETINS_ONLY),       # an ordinary caller
    (20, 0, BULLETINS_ONLY),      # level 255, but not the sysop
    (1, 1, ["0"] * 9),            # the sysop, with bulletins off
])
def test_item_b_only_for_the_sysop_with_bulletins_on(tmp_path, user, sysop, options):
    b = board(tmp_path, user=user, sysop=sysop, options=options, news=False, bulletins=slots(2))
    s = Session(b.root)
    if options[1] == "1":
        s.expect("[PAUSE]")
        s.send(" ")
    s.expect("extended information screens? ")
    s.send("y")
    menu = s.expect("Which option [")
    prompt = s.expect(": ")
    assert "[B]ulletin Maintenance" not in menu
    assert "B" not in prompt.split("]")[0]
    # B is not among the keys: it is passed over, and Q ends the menu.
    s.send("b")
    time.sleep(0.3)
    s.send("q")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    assert s.wait_exit() == 0
    assert "Your choice" not in s.raw.decode("latin-1")


def test_sysop_sees_item_b(tmp_path):
    m = Maintenance(tmp_path, slots(1), user=1)
    assert "[B]ulletin Maintenance" in m.menu
    m.finish(at_prompt=True)
    assert m.contents() == image(records(slots(1)))
