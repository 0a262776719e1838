"""The statistics screens S, P, T and Y, opened from the main menu on the
sample board, checked as the caller's terminal shows them."""

import os
import re
import shutil
import struct
import time

import pytest

from vane_e2e import Session, board, now, plain

QUESTION = "Would you care to view any of the extended information screens? "
MENU_PROMPT = re.compile(r"Which option \[[A-Z,]*\]: ")
SECRET = re.compile(r"SECRET\d\d")


# --- what the board's files hold, read independently of the program -------

def text(buf, offset, room):
    return buf[offset:offset + room].split(b"\0")[0].decode("latin-1")


def u16(buf, offset):
    return struct.unpack_from("<H", buf, offset)[0]


def u32(buf, offset):
    return struct.unpack_from("<I", buf, offset)[0]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def records(b, path=None):
    data = open(path or b.path("DATA", "USER.LST"), "rb").read()
    return [data[i:i + 1024] for i in range(0, len(data) - 1023, 1024)]


def status(b, path=None):
    return open(path or b.path("DATA", "STATUS.DAT"), "rb").read()


def proper(name):
    out = []
    for i, c in enumerate(name):
        out.append(c.upper() if i == 0 or name[i - 1] == " " else c.lower())
    return "".join(out)


def expected_tables(user_records, status_bytes, include_user_one, include_sl255):
    """The eight tables by the ranking rules: (name, value) for ten places."""
    tables = [[(">NOBODY<", 0.0)] * 10 for _ in range(8)]
    total = u16(status_bytes, 71)
    active = 0
    for n, r in enumerate(user_records[1:], start=1):
        if active >= total:
            break
        if r[576] & 1:
            continue
        active += 1
        sl = r[584]
        if not ((n == 1 and include_user_one) or sl != 255 or (include_sl255 and n != 1)):
            continue
        time_online = struct.unpack_from("<f", r, 876)[0]
        keys = [u16(r, 694), (u16(r, 696) + u16(r, 698) + u16(r, 722)) & 0xFFFF, u16(r, 720),
                f32(time_online / 60), u16(r, 714), u32(r, 788), u16(r, 716), u32(r, 792)]
        name = "%s #%d" % (proper(text(r, 0, 31)), n)
        for t, key in enumerate(keys):
            v = f32(key)
            k = 9
            while k >= 0 and tables[t][k][1] < v:
                k -= 1
            p = k + 1
            if p <= 9:
                tables[t] = tables[t][:p] + [(name, v)] + tables[t][p:9]
    return tables


# --- driving the program ----------------------------------------------------

def wait_for(s, pattern, timeout=60):
    end = time.time() + timeout
    while True:
        m = pattern.search(plain(s.raw), s.pos)
        if m:
            s.pos = m.end()
            return m
        if time.time() > end:
            raise AssertionError("did not see %r; plain output:\n%s" % (pattern.pattern, plain(s.raw)))
        s.read_for(0.05)


def to_menu(b, rows=60, root=None, chain="CHAIN.TXT"):
    """A session at the main menu's first prompt, on a tall terminal so that
    a whole screen stays in view."""
    s = Session(root or b.root, args=[chain], rows=rows)
    end = time.time() + 60
    while True:
        assert time.time() < end, "the start-up question did not come; plain output:\n%s" % plain(s.raw)
        s.read_for(0.05)
        p = plain(s.raw)
        if p.find(QUESTION, s.pos) >= 0:
            s.expect(QUESTION)
            break
        if p.find("[PAUSE]", s.pos) >= 0:
            s.expect("[PAUSE]")
            s.send(" ")
    s.send("y")
    wait_for(s, MENU_PROMPT)
    return s


def open_item(s, key, until=MENU_PROMPT, pauses=0):
    """Picks a menu item and returns the rendered screen once the menu
    prompt is back (answering `pauses` pause prompts on the way)."""
    s.send(key)
    for _ in range(pauses):
        s.expect("[PAUSE]")
        s.send(" ")
    wait_for(s, until)
    s.read_for(0.2)
    return s.screen_lines()


def quit_menu(s):
    s.send("q")
    s.expect("[PAUSE]")
    s.send(" ")
    s.expect("Thank you for using")
    s.expect("[PAUSE]")
    s.send(" ")
    return s.wait_exit()


def line_starting(lines, prefix):
    found = [line for line in lines if line.startswith(prefix)]
    assert found, "no line starting %r in:\n%s" % (prefix, "\n".join(lines))
    return found[-1]


def sysop_log(b):
    p = b.path("GFILES", "SYSOP.LOG")
    return open(p, "rb").read().decode("latin-1") if os.path.exists(p) else ""


# --- the screens --------------------------------------------------------------

@pytest.mark.parametrize("style", ["classic", "linux"])
def test_todays_statistics(tmp_path, style):
    b = board(tmp_path, style=style, bulletins=False, news=False)
    s = to_menu(b)
    screen = open_item(s, "s")
    st = status(b)
    total = u16(st, 71)
    active = [r for r in records(b)[1:] if not r[576] & 1][:total]
    males = sum(1 for r in active if r[496] in (ord("M"), 0))
    age_sum = sum(r[575] for r in active)
    expected = [
        "WWIV version    : 4.21",
        "WWIV Reg. Number: 31337",
        "Active Today    :  5:12  (21.67%)",
        "Messages Today  : 23",
        "E-Mail Today    : 11",
        "Feedback Today  : 2",
        "Uploads Today   : 5",
        "Calls Today     : 7",
        "Last Date Active: " + text(st, 9, 9),
        "GFiles Updated  : " + text(st, 53, 9),
        "Calls to Date   : 12,345",
        "Male Users      : %d" % males,
        "Female Users    : %d" % (total - males),
        "Average User Age: %d" % (age_sum // total),
        "Total Users     : %d" % total,
        "Max. User Slots : 500",
        "External Event  :  3:15 am",
        "Net Only Between:  2:00 am and  4:00 am",
        "Chat Between    :  8:00 am and 10:30 pm",
    ]
    start = screen.index(line_starting(screen, "WWIV version"))
    assert screen[start:start + len(expected)] == expected
    assert screen[start - 2] == "  -[ Weathervane Test Board Statistics for %s ]-" % text(st, 0, 9)
    assert "Gathering/Tabulating data...please standby...data tabulated" in screen
    # The title in bright white on blue, NONE-less registration in yellow.
    assert b"\x1b[0;1;37;44m-[ Weathervane Test Board Statistics for" in s.raw
    assert b"\x1b[0;1;32;40mWWIV Reg. Number:\x1b[0;1;33;40m 31337" in s.raw

    # A second visit shows the same figures without tallying again.
    os.remove(b.path("DATA", "USER.LST"))
    s.raw = b""
    s.pos = 0
    again = open_item(s, "s")
    assert "Gathering/Tabulating" not in plain(s.raw)
    assert line_starting(again, "Male Users") == "Male Users      : %d" % males
    assert quit_menu(s) == 0
    log = sysop_log(b)
    assert log.count("   \x031VANE\x032: \x035viewed Today's Statistics") == 2


def test_a_board_deep_in_the_file_system(tmp_path):
    """Directories longer than a DOS path (80 characters) are used whole: the
    figures come from the board's DATA and the log goes to its own
    SYSOP.LOG, not to a file of a name cut short."""
    root = os.path.join(str(tmp_path), "bbs-" + "d" * 60, "node-" + "n" * 60)
    b = board(root, bulletins=False, news=False)
    assert len(b.path("GFILES", "SYSOP.LOG")) > 130
    gfiles_before = set(os.listdir(b.path("GFILES")))
    s = to_menu(b)
    screen = open_item(s, "s")
    assert line_starting(screen, "Total Users") == "Total Users     : %d" % u16(status(b), 71)
    assert quit_menu(s) == 0
    assert set(os.listdir(b.path("GFILES"))) - gfiles_before <= {"SYSOP.LOG"}
    assert sysop_log(b).count("   \x031VANE\x032: \x035viewed Today's Statistics") == 1


def test_todays_statistics_without_registration_or_windows(tmp_path):
    b = board(tmp_path, bulletins=False, news=False)
    cfg = bytearray(open(b.path("CONFIG.DAT"), "rb").read())
    for offset, width in ((5370, 4), (986, 2), (4704, 2), (984, 2)):
        cfg[offset:offset + width] = bytes(width)
    open(b.path("CONFIG.DAT"), "wb").write(bytes(cfg))
    s = to_menu(b)
    screen = open_item(s, "s")
    assert line_starting(screen, "WWIV Reg. Number") == "WWIV Reg. Number: NONE"
    assert b"WWIV Reg. Number:\x1b[0;5;31;40m NONE" in s.raw
    after = screen[screen.index("Max. User Slots : 500") + 1:]
    assert not any(line.startswith(("External Event", "Net Only", "Chat Between")) for line in after)
    assert quit_menu(s) == 0


def test_past_30_days(tmp_path):
    b = board(tmp_path, bulletins=False, news=False)
    s = to_menu(b)
    screen = open_item(s, "p")
    head = screen.index(" -[ Past 30 Days Activity for Weathervane Test Board ]-")
    assert screen[head + 2] == "  Date      Total  System Activity  Message/Mail Statistics  Files"
    assert screen[head + 3] == "            Calls  (HH:MM) %Active   Posts   EMail   Fback   U/L'd"
    assert screen[head + 4] == "  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~"
    rows = screen[head + 5:head + 5 + 31]
    zlog = open(b.path("DATA", "ZLOG.DAT"), "rb").read()
    days = [zlog[i:i + 21] for i in range(0, len(zlog) - 20, 21)]
    shown = [d for d in days if len(text(d, 0, 9)) >= 2][:30]
    assert len(days) == 40 and len(shown) == 30
    for row, d in zip(rows, shown):
        minutes = u16(d, 9)
        clock = "%2d:%02d " % (minutes // 60, minutes % 60)
        pct = 100 - 100 * (1440 - minutes) / 1440
        assert row == "%s %8u %7s %7.2f%% %7u %7u %7u %7u" % (
            text(d, 0, 9), u16(d, 11), clock, pct, u16(d, 13), u16(d, 15), u16(d, 17), u16(d, 19))
        # Columns: each number ends under the end of its heading.
        assert row[8:17].strip().isdigit() and row[16] != " "
        assert row[33] == "%"
    # The 31st line is no day: the list stops at 30.
    assert not re.match(r"\d\d/\d\d/\d\d ", rows[30])
    assert quit_menu(s) == 0
    assert "viewed Past 30 Days Statistics" in sysop_log(b)


def test_a_board_without_zlog_says_so_and_goes_back_to_the_menu(tmp_path):
    """A young board: the host writes ZLOG.DAT only at its first day's end."""
    b = board(tmp_path, bulletins=False, news=False)
    os.remove(b.path("DATA", "ZLOG.DAT"))
    s = to_menu(b)
    s.send("p")
    shown = wait_for(s, MENU_PROMPT)
    after_p = plain(s.raw)[plain(s.raw).rindex("Which option", 0, shown.start()):shown.end()]
    assert "%s not found.\r\n" % os.path.join(b.root, "DATA", "ZLOG.DAT") in after_p
    assert "Past 30 Days Activity" not in after_p
    # The menu goes on as after an empty file.
    screen = open_item(s, "s")
    assert any("Statistics for" in line for line in screen)
    assert quit_menu(s) == 0
    assert "Returning to Weathervane Test Board..." in plain(s.raw)
    log = sysop_log(b)
    assert "viewed Past 30 Days Statistics" in log and "viewed Today's Statistics" in log
    assert log.endswith("\r\n")


def check_pair(screen, title_left, title_right, left, right):
    """Finds the last drawing of a pair on the screen and checks its rows."""
    at = max(i for i, line in enumerate(screen) if line.strip().startswith(title_left))
    title = screen[at]
    assert title.rstrip().endswith(title_right)
    rows = screen[at + 2:at + 12]
    for row, (ln, lv), (rn, rv) in zip(rows, left, right):
        assert row == ("%-31s %7.0f %-31s %7.0f" % (ln, lv, rn, rv)).rstrip()
        # Values end in columns 39 and 79; the right names start in column 41.
        assert row[38] != " " and row[40:40 + len(rn)] == rn
    return at


@pytest.mark.parametrize("switches", [("1", "1"), ("0", "0"), ("1", "0"), ("0", "1")])
def test_top_ten(tmp_path, switches):
    b = board(tmp_path, bulletins=False, news=False, options=["1"] * 7 + list(switches))
    include_one, include_255 = switches[0] == "1", switches[1] == "1"
    tables = expected_tables(records(b), status(b), include_one, include_255)
    s = to_menu(b)
    s.send("t")
    titles = [("Top Ten Posters", "Top Ten E-Mailers"), ("Top Ten Callers", "Top Ten Time Online"),
              ("Top Ten Uploaders (Files)", "Top Ten Uploaders (KB)"),
              ("Top Ten Downloaders (Files)", "Top Ten Downloaders (KB)")]
    for pair, (left_title, right_title) in enumerate(titles):
        s.expect("[PAUSE]")
        s.read_for(0.2)
        screen = s.screen_lines()
        at = check_pair(screen, left_title, right_title, tables[2 * pair], tables[2 * pair + 1])
        if pair == 0:
            excluded = screen[:at]
            assert ("Sysop Sally not included in listing." in excluded) == (not include_one)
            assert ("Sysop Sally not included in listing, nor are any other 255 SL holders." in excluded) == \
                (not include_255)
        s.send(" ")
    wait_for(s, MENU_PROMPT)
    names = plain(s.raw)
    assert ("Sysop Sally #1" in names) == include_one
    assert ("Quantum Quinn #20" in names) == include_255  # level 255, not user 1
    assert quit_menu(s) == 0
    assert "viewed Top Ten Statistics" in sysop_log(b)


def test_top_ten_abort(tmp_path):
    b = board(tmp_path, bulletins=False, news=False)
    s = to_menu(b)
    # The space is waiting when the first row has been written.
    s.send("t ")
    s.expect("Top Ten Posters")
    s.expect("Do you wish to abort listing? ")
    s.send("y")
    s.expect("[PAUSE]")
    s.send(" ")
    wait_for(s, MENU_PROMPT)
    listing = plain(s.raw)
    assert "Top Ten Callers" not in listing
    # One row, the question, then the pair's closing pause.
    first = listing[listing.index("Top Ten E-Mailers"):]
    assert len(re.findall(r" #\d+ ", first)) == 2
    assert quit_menu(s) == 0


def test_your_statistics(tmp_path):
    edits = {2: {
        0: b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\0",      # 30 characters: the first 24 show
        116: b"A Very Long City Name Indeed!!\0",   # cut after joining with the state
        154: b"12345678901",                         # no NUL: the password follows
        694: struct.pack("<H", 40000),              # shown signed
        496: b"m",                                   # lower case: Female
        876: struct.pack("<f", 3725.9),             # 3,725 whole seconds
    }}
    b = board(tmp_path, bulletins=False, news=False, user_edits=edits)
    r = records(b)[2]
    s = to_menu(b)
    screen = open_item(s, "y")
    top = screen.index(line_starting(screen, "Your Handle"))
    rows = screen[top:top + 21]
    assert rows[0] == "Your Handle   : ABCDEFGHIJKLMNOPQRSTUVWXPosts           : -25536"
    assert rows[6].startswith("City, State   : A Very Long City Name InDeleted Posts   : ")
    assert rows[7].startswith("Country/Zip+4 : %-3s 12345678901         Messages read   : %d" % (
        text(r, 150, 4)[:3], u32(r, 784)))
    assert rows[8].startswith("Gender        : Female                  Files Uploaded  : ")
    assert rows[13] == "Illegal Tries : %-24dLast Online     : %s" % (r[627], text(r, 174, 9))
    assert rows[19] == "Posts Today   : %-24dTime Online     : 01:02:05" % u16(r, 702)
    # Every right-hand label starts in column 41.
    labels = ["Posts", "Network Posts", "EMail Sent", "Feedback Sent", "Network EMail", "Total Mail",
              "Deleted Posts", "Messages read", "Files Uploaded", "Kilobytes U/Led", "Files Downloaded",
              "Kilobytes D/Led", "Filepoints", "Last Online", "First Online", "Total Logons", "Chains Run",
              "GFiles read", "Time in Bank", "Time Online", "Gold"]
    for row, label in zip(rows, labels):
        assert row[40:].startswith(label), row
        assert row[14] == ":" and row[56] == ":", row
    assert not SECRET.search(plain(s.raw))
    assert quit_menu(s) == 0
    assert "Your Statistics" not in sysop_log(b)


def test_the_real_hosts_board(tmp_path):
    """The board the host itself wrote: lower-case names, directories
    without their final separator, passwords after the postal codes."""
    real = os.path.join(os.environ.get("VANE_REALHOST", "/work/shared/realhost"))
    if not os.path.isdir(real):
        pytest.skip("no board of the real host here")
    root = str(tmp_path / "board")
    shutil.copytree(os.path.join(real, "board"), root)
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            os.chmod(os.path.join(dirpath, name), 0o755 if name in dirnames else 0o644)
    os.chmod(root, 0o755)
    chain = open(os.path.join(real, "chains", "06-telnet-alice-2nd-logon-stdio", "chain.txt"), "rb").read()
    lines = chain.replace(b"/srv/bbs/wwiv", root.encode()).split(b"\n")
    t = time.localtime(now())
    lines[23] = str(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec).encode()  # logged on just now
    open(os.path.join(root, "chain.txt"), "wb").write(b"\n".join(lines))
    options = ["x", "x", "0", "0", "1", "1", "1", "0", "1", "1", "1", ""]
    open(os.path.join(root, "VANE.CFG"), "wb").write("".join(o + "\r\n" for o in options).encode())
    users = records(None, os.path.join(root, "data", "user.lst"))
    st = status(None, os.path.join(root, "data", "status.dat"))

    s = to_menu(None, root=root, chain="chain.txt")
    screen = open_item(s, "s")
    assert "  -[ Realhost Test BBS Statistics for %s ]-" % text(st, 0, 9) in screen
    assert line_starting(screen, "Total Users") == "Total Users     : %d" % u16(st, 71)
    assert line_starting(screen, "WWIV version") == "WWIV version    : %.2f" % (u16(st, 100) / 100)
    males = sum(1 for r in users[1:] if not r[576] & 1 and r[496] in (ord("M"), 0))
    assert line_starting(screen, "Male Users") == "Male Users      : %d" % males

    screen = open_item(s, "y")
    alice = users[2]
    top = screen.index(line_starting(screen, "Your Handle"))
    assert screen[top] == "Your Handle   : %-24sPosts           : %d" % (text(alice, 0, 31), u16(alice, 694))
    assert screen[top + 7].startswith("Country/Zip+4 : %-3s %-20s" % (text(alice, 150, 4), text(alice, 154, 11)))

    s.send("t")
    tables = expected_tables(users, st, True, True)
    s.expect("[PAUSE]")
    s.read_for(0.2)
    check_pair(s.screen_lines(), "Top Ten Posters", "Top Ten E-Mailers", tables[0], tables[1])
    for _ in range(3):
        s.send(" ")
        s.expect("[PAUSE]")
    s.send(" ")
    wait_for(s, MENU_PROMPT)
    for r in users[1:]:
        password = r[165:174].split(b"\0")[0]
        assert password and password not in s.raw
    assert quit_menu(s) == 0
