"""The start-up report, the last-visit record, the bulletin reader and the
system news, through a real pseudo-terminal."""

import os
import struct
import pytest

from vane_e2e import Session, board, make_board, now

BULLETINS_ONLY = ["0", "1", "0", "0", "0", "0", "0", "0", "0"]
LIST_PROMPT = "View which bulletin (Q=Quit)? "
OWED = "Sysop Sally requires you read to the following bulletin(s):"


def user_field(b, user, offset, fmt):
    with open(b.path("DATA", "USER.LST"), "rb") as f:
        f.seek(user * 1024 + offset)
        return struct.unpack(fmt, f.read(struct.calcsize(fmt)))[0]


def last_on_time(b, user):
    return user_field(b, user, 796, "<I")


def last_visit_file(b):
    with open(b.path("VANELAST.DAT"), "rb") as f:
        data = f.read()
    assert len(data) == 6
    return struct.unpack("<HI", data)


def write_bulletins(b, entries):
    with open(b.path("VANEBULL.DAT"), "wb") as f:
        f.write(make_board.bulletin_file(entries))


def new_board(tmp_path, user=2, **kwargs):
    kwargs.setdefault("news", False)
    kwargs.setdefault("options", BULLETINS_ONLY)
    return board(tmp_path, user=user, **kwargs)


def bull(title, stamp, n=1, **kwargs):
    return make_board.bulletin(title, "BULLETIN\\BULL%d.TXT" % n, "12/20/93", stamp=stamp, **kwargs)


def leave(s):
    """From the extended-screens question to the end of the run."""
    s.expect("extended information screens? ")
    s.send("n")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    assert s.wait_exit() == 0


def visit(b, reader_keys=("q\r",)):
    """One run through the start-up report. With a new bulletin the reader
    gets reader_keys, one per list prompt. Returns the report's output."""
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    report = ""
    for keys in reader_keys:
        report += s.expect(LIST_PROMPT) if "No new, or updated" not in report else ""
        if "No new, or updated" in report:
            break
        s.send(keys)
    report += s.expect("extended information screens? ")
    s.send("n")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    assert s.wait_exit() == 0
    return report


def marks(report, title):
    """The new and required marks of the bulletin's last listed line."""
    line = [ln for ln in report.split("\r\n") if "] " + title + " " in ln][-1]
    return line[-3:]


def test_first_run_creates_the_record_from_the_last_logon(tmp_path):
    b = new_board(tmp_path, bulletins=[])
    lot = last_on_time(b, 2)
    write_bulletins(b, [bull("Before the last logon", lot - 1), bull("After the last logon", lot + 1),
                        bull("At the last logon", lot)])
    assert not os.path.exists(b.path("VANELAST.DAT"))
    s = Session(b.root)
    s.expect("[PAUSE]")
    start = int(now())
    s.send(" ")
    report = s.expect(LIST_PROMPT)
    # During the report the new file holds the caller and the last logon.
    assert last_visit_file(b) == (2, lot)
    assert marks(report, "After the last logon") == "*  "
    assert marks(report, "Before the last logon") == "   "
    assert marks(report, "At the last logon") == "   "
    s.send("q\r")
    leave(s)
    user, t = last_visit_file(b)
    assert user == 2 and start <= t <= int(now())


def test_same_caller_twice_uses_the_first_runs_end(tmp_path):
    b = new_board(tmp_path, bulletins=[])
    lot = last_on_time(b, 2)
    write_bulletins(b, [bull("Since the last logon", lot + 1)])
    visit(b)
    _, first_end = last_visit_file(b)
    write_bulletins(b, [bull("Since the last logon", lot + 1), bull("At the first end", first_end),
                        bull("After the first end", first_end + 1)])
    report = visit(b)
    assert marks(report, "After the first end") == "*  "
    assert marks(report, "At the first end") == "   "
    assert marks(report, "Since the last logon") == "   "


def test_another_caller_in_between_gives_the_last_logon_again(tmp_path):
    made = int(now())
    b = new_board(tmp_path, bulletins=[], now=made)
    lot_a = last_on_time(b, 2)
    write_bulletins(b, [bull("Since A's last logon", lot_a + 1)])
    visit(b)                                      # A
    assert last_visit_file(b)[0] == 2
    new_board(tmp_path, user=3, bulletins=False, now=made)
    visit(b)                                      # B
    assert last_visit_file(b)[0] == 3
    new_board(tmp_path, user=2, bulletins=False, now=made)
    report = visit(b)                             # A again
    assert marks(report, "Since A's last logon") == "*  "
    assert last_visit_file(b)[0] == 2


@pytest.mark.parametrize("count", [20, 21])
def test_one_column_up_to_twenty_two_from_twenty_one(tmp_path, count):
    b = new_board(tmp_path, bulletins=[bull("Bulletin title number %d" % (i + 1), 2 ** 32 - 1) for i in range(count)])
    report = visit(b)
    lines = report.split("\r\n")
    entries = [ln for ln in lines if ln.startswith("[") and "Bulletin title" in ln]
    if count == 20:
        assert len(entries) == 20
        assert entries[0] == "[ 1] %-45s %-9s *  " % ("Bulletin title number 1", "12/20/93")
        assert entries[19] == "[20] %-45s %-9s *  " % ("Bulletin title number 20", "12/20/93")
        at = lines.index(entries[19])
        assert lines[at + 1] == "" and LIST_PROMPT in lines[at + 2]
    else:
        assert len(entries) == 11
        assert entries[0] == "[ 1] Bulletin title numbe 12/20/93  *   [ 2] Bulletin title numbe 12/20/93  *  "
        assert entries[10] == "[21] Bulletin title numbe 12/20/93  *  "
        # The odd last line is ended by the line end before the prompt.
        at = lines.index(entries[10])
        assert LIST_PROMPT in lines[at + 1]


def test_required_bulletins_hold_the_caller_until_opened(tmp_path):
    b = new_board(tmp_path, bulletins=[])
    lot = last_on_time(b, 2)
    write_bulletins(b, [
        bull("Unreadable", lot + 1, required=1, min_sl=255, max_sl=255),   # no list position
        bull("Plain new", lot + 1, n=2),
        bull("Owed first", lot + 1, required=1),
        bull("Old required", lot - 1, required=1),                         # not new: not owed
        bull("Owed second", lot + 1, required=1, n=3),
    ])
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    first = s.expect(LIST_PROMPT)
    assert marks(first, "Plain new") == "*  "
    assert marks(first, "Owed first") == "* R"
    assert marks(first, "Old required") == "   "
    assert marks(first, "Owed second") == "* R"
    assert "] Unreadable" not in first
    # Q is refused and names the owed positions (not slot numbers).
    s.send("q\r")
    refused = s.expect(LIST_PROMPT)
    assert OWED + "\r\n2, 4\r\n" in refused
    # A plain bulletin opened loses its '*'; Q is still refused.
    s.send("1\r")
    shown = s.expect(LIST_PROMPT)
    assert "Line 30 of bulletin 2" in shown
    assert marks(shown, "Plain new") == "   "
    # The owed ones are paged and cannot be skipped.
    s.send("2\r")
    s.expect("[C]ontinuous or [N]ext Page: ")
    s.send("c")
    after_one = s.expect(LIST_PROMPT)
    assert "Line 30 of bulletin 1" in after_one
    assert marks(after_one, "Owed first") == "   "
    assert marks(after_one, "Owed second") == "* R"
    s.send("q\r")
    assert OWED + "\r\n4\r\n" in s.expect(LIST_PROMPT)
    s.send("4\r")
    s.expect("[C]ontinuous or [N]ext Page: ")
    s.send("c")
    # Once more the list, now without 'R', before Q is honoured.
    last = s.expect(LIST_PROMPT)
    assert " R\r\n" not in last
    assert marks(last, "Owed second") == "   "
    s.send("q\r")
    leave(s)


def test_caller_who_may_read_none_gets_only_the_log_line(tmp_path):
    b = new_board(tmp_path, bulletins=[bull("Sysops only", 2 ** 32 - 1, required=1, min_sl=255, max_sl=255)])
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("No new, or updated bulletins since last visit.")
    s.expect("extended information screens? ")
    s.send("y")
    s.expect("[R]ead System News/Bulletins")
    s.expect("Which option [R,Q]: ")
    s.send("r")
    between = s.expect("Which option [R,Q]: ")
    assert between.replace("\r\n", "").startswith("R[")
    assert "Sysops" not in between and "Denotes" not in between
    s.send("q")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    assert s.wait_exit() == 0
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        log = f.read()
    assert b"\r\n   \x031VANE\x032: user SL too low to view any bulletins" in log
    assert b"viewed Bulletins" not in log


def test_news_since_the_last_visit_and_all_of_it_from_the_menu(tmp_path):
    b = board(tmp_path, options=BULLETINS_ONLY, bulletins=[])
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Weathervane Test Board System News")
    s.expect("New message bases are open!")
    s.expect("[C]ontinue or [Q]uit: ")
    s.send("c")
    report = s.expect("No new, or updated bulletins since last visit.")
    assert "faster machine" not in report and "opened its doors" not in report
    s.expect("extended information screens? ")
    s.send("y")
    # With no bulletin in use R is not offered.
    assert "[R]ead" not in s.expect("Which option [Q]: ")
    s.send("q")
    leave_from_menu(s)

    # An unchanged news file shows nothing but its heading and the closing line.
    old = int(now()) - 86400 * 30
    os.utime(b.path("NEWS.TXT"), (old, old))
    write_bulletins(b, [bull("Hours", 1000)])
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    report = s.expect("No new system news since your last visit.")
    assert "New message bases" not in report
    s.expect("No new, or updated bulletins since last visit.")
    s.expect("extended information screens? ")
    s.send("y")
    s.expect("Which option [R,Q]: ")
    s.send("r")
    # Item R: every section, then the reader.
    for text in ("New message bases are open!", "The board moved to a faster machine.", "The board opened its doors."):
        s.expect(text)
        s.expect("[C]ontinue or [Q]uit: ")
        s.send("c")
    s.expect(LIST_PROMPT)
    s.send("q\r")
    s.expect("Which option [R,Q]: ")
    s.send("q")
    leave_from_menu(s)


def leave_from_menu(s):
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using VANE v3.00.")
    s.send(" ")
    assert s.wait_exit() == 0


def test_bulletins_off_touches_neither_file(tmp_path):
    b = board(tmp_path, options=["0"] * 9, bulletins=False, news=False)
    s = Session(b.root)
    leave(s)
    assert "[PAUSE]" not in s.raw.decode("latin-1").split("extended information")[0]
    assert not os.path.exists(b.path("VANELAST.DAT"))
    assert not os.path.exists(b.path("VANEBULL.DAT"))


def test_missing_bulletin_file_is_created_empty(tmp_path):
    b = new_board(tmp_path, bulletins=False)
    s = Session(b.root)
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Couldn't open VANEBULL.DAT")
    s.expect("Creating file.")
    s.expect("No new, or updated bulletins since last visit.")
    leave(s)
    with open(b.path("VANEBULL.DAT"), "rb") as f:
        assert f.read() == bytes(6400)
