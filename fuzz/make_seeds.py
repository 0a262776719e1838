#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the sample board.

Usage: make_seeds.py OUTPUT_FOLDER
Makes OUTPUT_FOLDER/<target>/ for every target of fuzz/, with inputs in
the layout each target's source describes. The board is the one
tools/make_board.py writes, made for the fuzz targets' fixed time, with
its directories made relative (DATA/, NET1/, NET2/, BULLETIN/) so that a
session input stands for a whole board in the scratch directory.
"""

import glob
import os
import random
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import make_board  # noqa: E402

NOW = 1700000000  # kFuzzNow of fuzz/support/fuzz_harness.h
MARK = b"\n%%\n"
REAL_HOST = "/work/shared/realhost"


class RelativeBoard:
    """Stands in for make_board.Board where a path is written into a file."""

    def path(self, *parts):
        return "/".join(parts)

    def name(self, upper):
        return upper

    def dir_text(self, *parts, relative=False):
        return "/".join(parts) + "/"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sample_board(user=2):
    with tempfile.TemporaryDirectory(prefix="vane-seeds-") as root:
        return board_files(make_board.make_board(root, user=user, now=NOW), user)


def board_files(b, user):
    files = {}
    for name in ["CONFIG.DAT", "CHAIN.TXT", "VANE.CFG", "VANEGRT.TXT", "NEWS.TXT", "VANEBULL.DAT"]:
        files[name] = read(b.path(name))
    for name in ["STATUS.DAT", "USER.LST", "ZLOG.DAT", "NETWORKS.DAT"]:
        files[name] = read(b.path("DATA", name))
    for net in ["NET1", "NET2"]:
        for name in ["CALLOUT.NET", "CONTACT.NET", "DEAD.NET"]:
            p = b.path(net, name)
            if os.path.exists(p):
                files[net + "/" + name] = read(p)
    files["BULL1.TXT"] = read(b.path("BULLETIN", "BULL1.TXT"))
    # The directories as the scratch directory has them.
    cfg = bytearray(files["CONFIG.DAT"])
    make_board.put_text(cfg, 204, "DATA/", 60)
    files["CONFIG.DAT"] = bytes(cfg)
    nets = bytearray(files["NETWORKS.DAT"])
    for i, folder in enumerate(["NET1", "NET2"]):
        make_board.put_text(nets, i * 100 + 17, folder + "/", 69)
    files["NETWORKS.DAT"] = bytes(nets)
    files["VANEBULL.DAT"] = make_board.bulletin_file(make_board.sample_bulletins(RelativeBoard(), NOW))
    files["VANELAST.DAT"] = struct.pack("<HI", user, NOW - 86400 * 2)
    return files


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def chain_seeds(out, board):
    d = os.path.join(out, "chain_file_fuzzer")
    chain = board["CHAIN.TXT"]
    write(d, "classic", chain)
    write(d, "linux", chain.replace(b"\r\n", b"\n"))
    write(d, "short", b"\r\n".join(chain.split(b"\r\n")[:21]) + b"\r\n")
    write(d, "bare-cr", chain.replace(b"\r\n", b"\r"))
    for p in sorted(glob.glob(os.path.join(REAL_HOST, "chains", "*", "chain.txt"))):
        write(d, "host-" + os.path.basename(os.path.dirname(p)), read(p))


def options_seeds(out, board):
    d = os.path.join(out, "options_fuzzer")
    cfg = board["VANE.CFG"]
    write(d, "classic", cfg)
    write(d, "linux", cfg.replace(b"\r\n", b"\n"))
    write(d, "switches", b"x\r\ny\r\n256\r\n-1\r\nabc\r\n  7\r\n+3\r\n0\r\n1\r\n1\r\n1\r\n" + b"N" * 100 + b"\r\n")


def callout_seeds(out, board):
    d = os.path.join(out, "callout_fuzzer")
    write(d, "net1", board["NET1/CALLOUT.NET"])
    write(d, "net2", board["NET2/CALLOUT.NET"])
    write(d, "windows", b"@1234 - (22)7\r\n@5 = (0)6 ~\r\n@6 + (23)0 & ; ^ ! % /\r\n@7 \"unclosed quote")
    for p in glob.glob(os.path.join(REAL_HOST, "board", "*", "callout.net")):
        write(d, "host", read(p))


def date_seeds(out, board):
    d = os.path.join(out, "compare_dates_fuzzer")
    for i, (a, b) in enumerate([("12/05/26", "Never."), ("01/05/94", "12/20/93"), ("01/01/00", "12/31/99"),
                                ("11/11/23", "11/11/23"), ("1", "-300/+7/x9")]):
        write(d, "pair%d" % i, a.encode() + b"\0" + b.encode())


def control(*values):
    return bytes(v & 0xFF for v in values)


def news_seeds(out, board):
    d = os.path.join(out, "news_fuzzer")
    news = board["NEWS.TXT"]
    keys = b"CCCCCQ"
    for i, (last_on, last_visit, flags) in enumerate([(b"11/11/23", NOW - 86400 * 3, 2), (b"Never.", 0, 3),
                                                     (b"11/11/23", 0xFFFFFFFF, 0), (b"01/01/99", NOW, 1)]):
        c = last_on.ljust(9, b"\0") + struct.pack("<I", last_visit) + control(flags, 80, 24) + keys
        write(d, "news%d" % i, c + MARK + news)
    c = b"Never.\0\0\0" + struct.pack("<I", 0) + control(3, 80, 24) + b"\xff \xffQ"
    write(d, "abort", c + MARK + news)


def text_seeds(out, board):
    d = os.path.join(out, "text_display_fuzzer")
    lines = board["BULL1.TXT"]
    greeting = board["VANEGRT.TXT"]
    long_line = b"word " * 60 + b"\x031colour \x03" + b"x" * 100 + b"\x1b[1;33mbold\x1b[0m\b\b end"
    for op in range(5):
        for i, text in enumerate([lines, greeting, long_line]):
            c = control(op, 1, 80, 0, 24) + b"CNNC"
            write(d, "op%d-%d" % (op, i), c + MARK + text)
    write(d, "narrow", control(0, 1, 2, 0, 24) + MARK + long_line)
    write(d, "abort", control(4, 1, 40, 0, 5) + b"\xff \xff\x03N" + MARK + lines)


SESSION_FILES = ["CONFIG.DAT", "STATUS.DAT", "USER.LST", "ZLOG.DAT", "NETWORKS.DAT", "NET1/CALLOUT.NET",
                 "NET1/CONTACT.NET", "NET1/DEAD.NET", "VANEBULL.DAT", "VANELAST.DAT", "NEWS.TXT", "BULL1.TXT",
                 "VANEGRT.TXT"]

# Keys of sessions that go through the start-up report and then every
# screen of the menu (see the session target for the layout): pauses take
# Enter, the news C, the reader a bulletin number, the sysop's F10 (0 and
# its scan code) opens chat and "/quitchat" with a quiet pause ends it.
CHAT = b"\x00DHello there, this is the sysop breaking in with a line long enough to wrap\r/quitchat\r\xfe"
CALLER_KEYS = (b"\r" + b"C2\rQ\r" + b"Y" + b"S" + b"P" + b"T\r\r\r\r" + b"Y" + b"N" + b"RCCCQ\r" + CHAT
               + b"?" + b"Q" + b"\r\r")
NEWCOMER_KEYS = b"\r" + b"CCC" + b"1\rN\rC\r" + b"2\rQ\r" + b"Y" + b"R" + b"CCCQ\r" + b"Q\r\r"
SYSOP_KEYS = (b"\r" + b"C\rQ\r" + b"Y" + b"B" + b"L\r\r" + b"A1New one\rY2BULLETIN/BULL2.TXT\rY4YQ"
              + b"M1\rY301/02/03\rY510\rY7BQ" + b"D2\rY" + b"I1\rY1Inserted\rYQ" + b"L\r\r" + b"Q"
              + b"ST\r\r\r\r" + b"Q" + b"\r\r")
# A caller who stops answering at the menu: the bell, then the time-out.
IDLE_KEYS = b"\r" + b"C2\rQ\r" + b"Y" + b"S" + b"\xfd" + b"Q"


def session_input(board, user, flags, keys, files=None, width=80, lines=24, omit=0):
    files = files if files is not None else board
    c = struct.pack("<h", user) + control(flags, width, lines) + struct.pack("<H", omit) + keys
    return c + b"".join(MARK + files[name] for name in SESSION_FILES)


def session_seeds(out, board, sysop_board):
    d = os.path.join(out, "session_fuzzer")
    write(d, "caller", session_input(board, 2, 2, CALLER_KEYS))
    write(d, "caller-mono", session_input(board, 2, 0, CALLER_KEYS, width=40, lines=10))
    write(d, "sysop", session_input(sysop_board, 1, 3 | 8, SYSOP_KEYS))
    write(d, "remote", session_input(board, 5, 2 | 4 | 16, CALLER_KEYS))
    write(d, "idle", session_input(board, 2, 2 | 4, IDLE_KEYS))
    write(d, "newcomer", session_input(sample_board(9), 9, 2, NEWCOMER_KEYS))
    # Every file damaged in the ways a board damages them.
    rng = random.Random(1994)
    for i, name in enumerate(SESSION_FILES, start=1):
        data = board[name]
        tag = name.replace("/", "-").lower()
        for kind, bad in [("empty", b""), ("short", data[:-1]), ("random", bytes(rng.randrange(256)
                                                                                   for _ in range(len(data)))),
                          ("oversized", data + bytes(rng.randrange(256) for _ in range(len(data) + 100)))]:
            files = dict(board)
            files[name] = bad
            write(d, "%s-%s" % (tag, kind), session_input(board, 2, 2, CALLER_KEYS, files=files))
        write(d, tag + "-missing", session_input(board, 2, 2, CALLER_KEYS, omit=1 << i))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    board = sample_board(2)
    sysop_board = sample_board(1)
    chain_seeds(out, board)
    options_seeds(out, board)
    callout_seeds(out, board)
    date_seeds(out, board)
    news_seeds(out, board)
    text_seeds(out, board)
    session_seeds(out, board, sysop_board)


if __name__ == "__main__":
    main()
