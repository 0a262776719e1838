#!/usr/bin/env python3
"""Writes a complete, consistent sample board for VANE into a folder.

Two styles:
  classic  upper-case file names, CR LF lines, directories ending in '/'
  linux    the host's own style on Linux: lower-case names, chain-file lines
           ending in LF (line 20 in CR LF), directories without the final
           separator, a relative data directory

The board's root folder is where VANE runs (it holds CONFIG.DAT, VANE.CFG,
VANEGRT.TXT and VANE's own files); the chain file is CHAIN.TXT there.

Every date and time in the board is counted back from one instant, `now`
(--now, "YYYY-MM-DD HH:MM:SS" in local time or seconds since the epoch; the
machine's clock by default), so a board made for a given instant is the same
whenever it is made.

Usage: make_board.py [--style classic|linux] [--now INSTANT] [options] FOLDER
"""

import argparse
import os
import random
import struct
import time

CONFIG_SIZE = 5660
STATUS_SIZE = 151
USER_SIZE = 1024


def put_text(buf, offset, text, room):
    data = text.encode("latin-1")[: room - 1]
    buf[offset:offset + len(data)] = data
    buf[offset + len(data)] = 0


def put16(buf, offset, value):
    struct.pack_into("<H", buf, offset, value & 0xFFFF)


def put32(buf, offset, value):
    struct.pack_into("<I", buf, offset, value & 0xFFFFFFFF)


def putf(buf, offset, value):
    struct.pack_into("<f", buf, offset, value)


class Board:
    def __init__(self, root, style, now=None):
        self.root = os.path.abspath(root)
        self.style = style
        self.now = now  # the instant the board is made for; its files are dated then

    def name(self, upper):
        return upper if self.style == "classic" else upper.lower()

    def path(self, *parts):
        return os.path.join(self.root, *[self.name(p) for p in parts])

    def dir_text(self, *parts, relative=False):
        """A directory as the host writes it in its files."""
        if relative:
            text = "/".join(self.name(p) for p in parts)
        else:
            text = self.path(*parts)
        return text + "/" if self.style == "classic" else text

    def text_lines(self, lines):
        end = "\r\n" if self.style == "classic" else "\n"
        return "".join(line + end for line in lines)

    def write(self, rel_parts, data):
        p = self.path(*rel_parts)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        mode = "wb"
        with open(p, mode) as f:
            f.write(data if isinstance(data, (bytes, bytearray)) else data.encode("latin-1"))
        if self.now is not None:
            os.utime(p, (self.now, self.now))
        return p


SYSTEM_NAME = "Weathervane Test Board"
SYSOP = "Sysop Sally"

HANDLES = [
    "SYSOP SALLY", "JOHN SMITH", "mary o'neil", "the wanderer", "GREY FOX", "alice cooper",
    "Bob Builder", "CAPTAIN NEMO", "dr. zeus", "Ms Pacman", "night owl", "BYTE RIDER",
    "Lady Ada", "zork master", "THE ORACLE", "modem mike", "Baud Barbara", "Packet Pete",
    "silver surfer", "QUANTUM QUINN", "Echo Ella", "ROM RANGER", "pixel paul", "Tess Terminal",
    "UNDO UNA", "Kilo Karl", "Ansi Annie", "NODE NORA", "sector sam", "Parity Pam",
    "DOS DAVE", "Xmodem Xena", "Zmodem Zed", "fido fred", "LATE NIGHT LARRY", "Gopher Gail",
]


def user_record(number, handle, rng, deleted=False, sl=None, now=None):
    r = bytearray(USER_SIZE)
    put_text(r, 0, handle, 31)
    put_text(r, 31, handle.title() + "son"[: max(0, 20 - len(handle))], 21)
    put_text(r, 52, "KB%dXY" % number, 7)
    put_text(r, 59, "555-%03d-%04d" % (number, 1000 + number), 13)
    put_text(r, 72, "555-%03d-%04d" % (number, 2000 + number), 13)
    put_text(r, 85, "%d Main Street" % (number * 10), 31)
    put_text(r, 116, rng.choice(["Springfield", "Shelbyville", "Ogdenville", "North Haverbrook",
                                 "Capital City", "A Very Long City Name Indeed"]), 31)
    put_text(r, 147, rng.choice(["FL", "CA", "NY", "TX", "OR"]), 3)
    put_text(r, 150, "USA", 4)
    put_text(r, 154, "%05d" % (10000 + number * 37), 11)
    # The host keeps the password right after the postal code.
    put_text(r, 165, "SECRET%02d" % number, 9)
    now = now if now is not None else int(time.time())
    day = 1 + number % 28
    put_text(r, 174, date_text(now - 86400 * day) if number % 9 else "Never.", 9)
    put_text(r, 183, date_text(now - 86400 * (400 + day)), 9)
    r[496] = ord(rng.choice("MMMF")) if number % 7 else 0
    r[575] = 18 + (number * 7) % 50
    r[576] = 1 if deleted else 0
    r[584] = sl if sl is not None else rng.choice([10, 20, 30, 50, 100])
    r[585] = r[584]
    # Colour and monochrome tables in PC attribute order.
    r[587:597] = bytes([0x07, 0x0B, 0x0E, 0x05, 0x1F, 0x02, 0x8C, 0x09, 0x01, 0x07])
    r[597:607] = bytes([0x07, 0x0F, 0x0F, 0x07, 0x70, 0x07, 0x8F, 0x07, 0x07, 0x07])
    r[627] = number % 3
    r[628] = number % 5
    r[629] = 1 + number % 3
    r[630:633] = bytes([1 + number % 12, 1 + number % 28, 60 + number % 30])
    put16(r, 694, rng.randint(0, 900))
    put16(r, 696, rng.randint(0, 300))
    put16(r, 698, rng.randint(0, 50))
    put16(r, 700, number % 2)
    put16(r, 702, number % 4)
    put16(r, 704, number % 3)
    put16(r, 706, (1 << (number % 4)) if number % 2 else 0)
    put16(r, 714, rng.randint(0, 120))
    put16(r, 716, rng.randint(0, 400))
    put16(r, 720, rng.randint(1, 2000))
    put16(r, 722, rng.randint(0, 40))
    put16(r, 724, rng.randint(0, 60))
    put16(r, 726, rng.randint(0, 10))
    put16(r, 728, rng.randint(0, 99))
    put16(r, 730, rng.randint(0, 99))
    put16(r, 732, rng.randint(0, 30))
    put32(r, 784, rng.randint(0, 50000))
    put32(r, 788, rng.randint(0, 90000))
    put32(r, 792, rng.randint(0, 200000))
    put32(r, 796, now - 86400 * (1 + number % 20))
    put16(r, 800, 2 if number % 3 else 0)
    put32(r, 808, rng.randint(0, 500))
    putf(r, 868, float(rng.randint(60, 3600)) + 0.5)
    putf(r, 872, float(rng.randint(0, 100)))
    putf(r, 876, float(rng.randint(600, 400000)) + 0.9)
    putf(r, 888, float(rng.randint(0, 1000)))
    return r


def make_board(root, style="classic", user=2, remote=0, ansi=1, sysop=None, seconds_left=3600.0,
               logon_time=None, time_on=0, screen_width=80, screen_lines=24, seed=1994,
               options=None, now=None, networks=None, news=None, bulletins=None, last_visit=None,
               user_count=None, bulletin_count=None, user_edits=None):
    """user_count: that many user records after record 0 (a large board);
    bulletin_count: that many bulletins in VANEBULL.DAT instead of the
    sample four (at most 40); user_edits: {user number: {offset: bytes}},
    patches of those user records, applied last."""
    rng = random.Random(seed)
    now = now if now is not None else int(time.time())
    b = Board(root, style, now)
    os.makedirs(b.root, exist_ok=True)
    lt = time.localtime(now)
    if logon_time is None:
        logon_time = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec
    is_sysop = (1 if user == 1 else 0) if sysop is None else sysop

    data_rel = ("DATA",)
    data_in_config = b.dir_text(*data_rel, relative=(style == "linux"))

    # Users: record 0 empty, user 1 the sysop at level 255, one deleted user.
    handles = HANDLES if user_count is None else many_handles(user_count)
    records = [bytearray(USER_SIZE)]
    males = 0
    active = 0
    for n, handle in enumerate(handles, start=1):
        rec = user_record(n, handle, rng, deleted=(n == 13), sl=255 if n in (1, 20) else None, now=now)
        records.append(rec)
    for n, patches in (user_edits or {}).items():
        for offset, data in patches.items():
            records[n][offset:offset + len(data)] = data
    b.write(data_rel + ("USER.LST",), b"".join(records))
    for rec in records[1:]:
        if rec[576] & 1:
            continue
        active += 1

    # STATUS.DAT
    st = bytearray(STATUS_SIZE)
    today = time.strftime("%m/%d/%y", lt)
    put_text(st, 0, today, 9)
    put_text(st, 9, time.strftime("%m/%d/%y", time.localtime(now - 86400)), 9)
    put_text(st, 53, today, 9)
    put16(st, 71, active)
    put16(st, 75, 7)
    put16(st, 77, 23)
    put16(st, 79, 11)
    put16(st, 81, 2)
    put16(st, 83, 5)
    put16(st, 85, 312)
    put32(st, 94, 12344)
    put16(st, 100, 421)
    put16(st, 102, 38)
    b.write(data_rel + ("STATUS.DAT",), st)

    # CONFIG.DAT
    cfg = bytearray(CONFIG_SIZE)
    put_text(cfg, 204, data_in_config, 81)
    put_text(cfg, 772, SYSTEM_NAME, 64)
    put_text(cfg, 836, SYSOP, 50)
    put16(cfg, 954, 4242)
    put16(cfg, 976, 500)
    put16(cfg, 982, 8 * 60)
    put16(cfg, 984, 22 * 60 + 30)
    put16(cfg, 986, 3 * 60 + 15)
    put16(cfg, 4702, 2 * 60)
    put16(cfg, 4704, 4 * 60)
    put32(cfg, 5370, 31337)
    b.write(("CONFIG.DAT",), cfg)

    # Networks: two, each with its CALLOUT.NET, CONTACT.NET and DEAD.NET.
    # `networks` replaces the list: (name, folder, node) for each entry.
    nets = networks if networks is not None else [("WWIVnet", "NET1", 4242), ("TestNet Central", "NET2", 77)]
    nd = bytearray()
    for name, folder, node in nets:
        e = bytearray(100)
        put_text(e, 1, name, 16)
        net_dir = b.dir_text(folder) if style == "classic" else b.path(folder) + "/"
        if len(net_dir) > 68:  # a long board path: name the folder relative to the board
            net_dir = b.name(folder) + "/"
        put_text(e, 17, net_dir, 69)
        put16(e, 86, node)
        nd += e
    b.write(data_rel + ("NETWORKS.DAT",), nd)
    make_network_files(b, now)

    # ZLOG.DAT, 40 days, newest first, one empty record among them.
    z = bytearray()
    for d in range(40):
        rec = bytearray(21)
        if d != 5:
            put_text(rec, 0, time.strftime("%m/%d/%y", time.localtime(now - 86400 * (d + 1))), 9)
        put16(rec, 9, (d * 37 + 120) % 1440)
        put16(rec, 11, 10 + d % 17)
        put16(rec, 13, 5 + d % 11)
        put16(rec, 15, 3 + d % 7)
        put16(rec, 17, d % 3)
        put16(rec, 19, d % 5)
        z += rec
    b.write(data_rel + ("ZLOG.DAT",), z)

    os.makedirs(b.path("GFILES"), exist_ok=True)

    # VANE.CFG: every switch on (options=False: no file; a list: the nine
    # switch lines 3 to 11).
    news_path = b.path("NEWS.TXT")
    opts = options if options is not None else ["1"] * 9
    if opts is not False:
        cfg_lines = ["VANE configuration", "generated sample board"] + opts + [news_path]
        b.write(("VANE.CFG",), "".join(line + "\r\n" for line in cfg_lines))

    greet = ["4",
             "\x031Welcome, traveller, to the weathervane.",
             "\x02\x032The wind blows from the north tonight.",
             "\x035Mind the gap between the bits.",
             "Every byte has its day."]
    b.write(("VANEGRT.TXT",), b.text_lines(greet))

    last_on = time.strftime("%m/%d/%y", time.localtime(now - 86400 * 3))
    # News: sections dated after and before the caller's last logon date of
    # the user record (news=False: no file; a list: those lines).
    if news is None:
        caller_last_on = records[user][174:183].split(b"\0")[0].decode("latin-1")
        news = sample_news(caller_last_on, now)
    if news is not False:
        b.write(("NEWS.TXT",), b.text_lines(news))

    for i, title in enumerate(["Rules", "Hours", "Nodes"], start=1):
        lines = ["\x02\x031%s of the board" % title] + [
            "Line %d of bulletin %d: the quick brown fox jumps over the lazy dog." % (k, i)
            for k in range(1, 31)]
        b.write(("BULLETIN", "BULL%d.TXT" % i), b.text_lines(lines))

    # VANEBULL.DAT (bulletins=False: no file; a list of bulletin() dicts:
    # those slots) and VANELAST.DAT (last_visit=(user number, time)).
    if bulletins is None:
        bulletins = sample_bulletins(b, now) if bulletin_count is None else many_bulletins(b, now, bulletin_count)
    if bulletins is not False:
        b.write(("VANEBULL.DAT",), bulletin_file(bulletins))
    if last_visit is not None:
        b.write(("VANELAST.DAT",), struct.pack("<HI", last_visit[0] & 0xFFFF, last_visit[1] & 0xFFFFFFFF))

    # The chain file.
    rec = records[user]
    handle = rec[0:31].split(b"\0")[0].decode("latin-1")
    gfiles = b.dir_text("GFILES")
    data = b.dir_text("DATA")
    chain = [
        str(user), handle.upper(), "Real Name", "KB1XYZ", "30", "M", "   1234.00",
        last_on, str(screen_width), str(screen_lines), str(rec[584]), str(is_sysop), "0",
        str(ansi), str(remote), "   %.2f" % seconds_left, gfiles, data, b.name("SYSOP.LOG"),
        "38400", "1", SYSTEM_NAME, SYSOP, str(logon_time), str(time_on), "100", "5", "200", "7",
        "8N1", "38400", "4242",
    ]
    if style == "classic":
        text = "".join(line + "\r\n" for line in chain)
    else:
        text = "".join(line + ("\r\n" if i == 19 else "\n") for i, line in enumerate(chain))
    b.write(("CHAIN.TXT",), text)
    return b


def date_text(t):
    return time.strftime("%m/%d/%y", time.localtime(t))


def shifted_date(text, days, now):
    """The "mm/dd/yy" date `days` after `text` (a user record's date; when it
    is no date, e.g. "Never.", after today)."""
    try:
        base = time.mktime(time.strptime(text, "%m/%d/%y")) + 12 * 3600
    except ValueError:
        base = now
    return date_text(base + 86400 * days)


def sample_news(last_on_date, now):
    """A news file with one section after the caller's last logon date and
    two before it."""
    return ["This line comes before the first section and is never shown.",
            "~" + shifted_date(last_on_date, 2, now),
            "\x02\x031New message bases are open!",
            "Join the weather-talk echo for forecasts from every node.",
            "~" + shifted_date(last_on_date, -12, now),
            "The board moved to a faster machine.",
            "Thanks to everyone who helped.",
            "~" + shifted_date(last_on_date, -40, now),
            "\x035The board opened its doors."]


def ar_mask(letters):
    mask = 0
    for c in letters:
        mask |= 1 << (ord(c.upper()) - ord("A"))
    return mask


def bulletin(title, path="", date="01/07/93", required=0, stamp=0, min_sl=0, max_sl=255, ar=""):
    """One slot of VANEBULL.DAT; `ar` is letters or a mask."""
    return dict(title=title, path=path, date=date, required=required, stamp=stamp, min_sl=min_sl,
                max_sl=max_sl, ar=ar_mask(ar) if isinstance(ar, str) else ar)


def bulletin_record(e):
    """The 160 bytes of a slot: e is a bulletin() dict, or bytes as they are."""
    if isinstance(e, (bytes, bytearray)):
        return bytes(e)
    r = bytearray(160)
    put_text(r, 0, e["title"], 61)
    put_text(r, 61, e["path"], 81)
    put_text(r, 142, e["date"], 9)
    r[151] = e["required"]
    put32(r, 152, e["stamp"])
    r[156] = e["min_sl"] & 0xFF
    r[157] = e["max_sl"] & 0xFF
    put16(r, 158, e["ar"])
    return bytes(r)


def bulletin_file(entries):
    """VANEBULL.DAT: 40 slots of 160 bytes, the entries first (None: unused)."""
    slots = [bulletin_record(e) if e is not None else bytes(160) for e in entries][:40]
    return b"".join(slots) + bytes(160) * (40 - len(slots))


def bulletin_path(b, n):
    """Where VANEBULL.DAT finds sample text n: relative to the board, where
    VANE runs, so that the path fits its field wherever the board is."""
    return b.name("BULLETIN") + "/" + b.name("BULL%d.TXT" % n)


def sample_bulletins(b, now):
    """Required and plain bulletins, some new for the sample caller (whose
    last logon was three days ago), some only for level 255 or AR B."""
    def path(n):
        return bulletin_path(b, n)
    return [
        bulletin("Rules of the board", path(1), date_text(now - 86400 * 10), required=1, stamp=now - 86400 * 10),
        bulletin("Hours of operation", path(2), date_text(now - 86400), stamp=now - 86400),
        bulletin("Sysop notes", path(3), date_text(now - 86400 * 5), min_sl=255, max_sl=255,
                 stamp=now - 86400 * 5),
        bulletin("Weather watchers (AR B)", path(3), date_text(now - 86400), min_sl=255, max_sl=255, ar="B",
                 stamp=now - 86400),
    ]


def many_handles(count):
    """The sample handles, then numbered ones, `count` in all."""
    extra = ["%s %d" % (HANDLES[n % len(HANDLES)], n) for n in range(len(HANDLES) + 1, count + 1)]
    return (HANDLES + extra)[:count]


def many_bulletins(b, now, count):
    """`count` bulletins for everyone over the three sample texts: every
    fourth one required, every third one new since the caller's last logon
    (three days ago)."""
    entries = []
    for n in range(1, min(count, 40) + 1):
        age = 1 if n % 3 == 0 else 10 + n
        entries.append(bulletin("Bulletin number %d" % n, bulletin_path(b, 1 + n % 3),
                                date_text(now - 86400 * age), required=1 if n % 4 == 0 else 0,
                                stamp=now - 86400 * age))
    return entries


def make_network_files(b, now):
    # Network 1: pending mail for nodes 1, 2 and 5; node 5 is not in CALLOUT.NET.
    callout1 = ('@1 & "pass@55word" -\r\n'
                '@2 + (22)7\r\n'
                '@3 (0)6 ~\r\n'
                '@4 !\r\n')
    b.write(("NET1", "CALLOUT.NET"), callout1)
    c = bytearray()
    for node, connect, transfer, attempt, pending in [
            (1, now - 3600, now - 7200, now - 60, 1234),
            (2, 0, now - 86400 * 3, now - 600, 98765),
            (3, now - 100, now - 200, now - 300, 0),
            (5, now - 5000, now - 5000, now - 5000, 4321)]:
        r = bytearray(34)
        put16(r, 0, node)
        struct.pack_into("<iii", r, 10, connect, transfer, attempt)
        struct.pack_into("<i", r, 30, pending)
        c += r
    b.write(("NET1", "CONTACT.NET"), c)
    b.write(("NET1", "DEAD.NET"), b"x" * 2048)
    # Network 2: node 9 may be called at any time; nodes 11 and 12 have call
    # windows around the board's time of day: 11 from the hour before it to
    # two hours after it (callable now), 12 from three to five hours after it
    # (not callable now).
    hour = time.localtime(now).tm_hour
    inside = "(%d)%d" % ((hour + 23) % 24, (hour + 2) % 24)
    outside = "(%d)%d" % ((hour + 3) % 24, (hour + 5) % 24)
    b.write(("NET2", "CALLOUT.NET"),
            "@9 \r\n@10 (8)20\r\n@11 %s\r\n@12 %s\r\n" % (inside, outside))
    c = bytearray()
    for node, pending in [(9, 512), (10, 0), (11, 2048), (12, 777)]:
        r = bytearray(34)
        put16(r, 0, node)
        struct.pack_into("<iii", r, 10, now - 4000, now - 4000, now - 4000)
        struct.pack_into("<i", r, 30, pending)
        c += r
    b.write(("NET2", "CONTACT.NET"), c)


def instant(text):
    """Seconds since the epoch from "YYYY-MM-DD HH:MM:SS" (local time) or a
    number of seconds."""
    try:
        return int(text)
    except ValueError:
        return int(time.mktime(time.strptime(text, "%Y-%m-%d %H:%M:%S")))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder")
    ap.add_argument("--style", choices=["classic", "linux"], default="classic")
    ap.add_argument("--user", type=int, default=2)
    ap.add_argument("--remote", type=int, default=0)
    ap.add_argument("--ansi", type=int, default=1)
    ap.add_argument("--sysop", type=int, default=None)
    ap.add_argument("--seconds-left", type=float, default=3600.0)
    ap.add_argument("--now", type=instant, default=None,
                    help='the instant the board is made for: "YYYY-MM-DD HH:MM:SS" (local time) or epoch seconds')
    args = ap.parse_args()
    b = make_board(args.folder, args.style, user=args.user, remote=args.remote, ansi=args.ansi,
                   sysop=args.sysop, seconds_left=args.seconds_left, now=args.now)
    print(b.path("CHAIN.TXT"))


if __name__ == "__main__":
    main()
