"""VANE.CFG line 13: with it on, a colour sequence the same as the one the
caller's screen is in is not sent again. Every screen must look exactly as
with it off - the same characters in the same colours - with fewer bytes."""

import os
import re

from screen_driver import ScreenVisit
from vane_e2e import Session, board

SEQUENCE = re.compile(rb"\x1b\[([0-9;]*)([@-~])")


def coloured_text(raw):
    """What the caller's terminal draws: every character with the colour it
    is drawn in, and the other escape sequences (clear screen, cursor moves)
    as they come. Digits are masked, as the clock moves between two runs."""
    out = []
    colour = ()
    pos = 0
    for m in SEQUENCE.finditer(raw):
        for byte in raw[pos:m.start()]:
            out.append((b"#" if chr(byte).isdigit() else bytes([byte]), colour))
        params, final = m.group(1), m.group(2)
        if final == b"m":
            codes = [int(p) if p else 0 for p in params.split(b";")]
            state = dict(colour)
            for code in codes:
                if code == 0:
                    state = {}
                elif code in (1, 5):
                    state[code] = True
                elif 30 <= code <= 37:
                    state["fg"] = code
                elif 40 <= code <= 47:
                    state["bg"] = code
            colour = tuple(sorted(state.items(), key=str))
        else:
            out.append((b"ESC[" + re.sub(rb"[0-9]", b"#", params) + final, colour))
        pos = m.end()
    for byte in raw[pos:]:
        out.append((b"#" if chr(byte).isdigit() else bytes([byte]), colour))
    # A number with the blanks that pad it counts as one: a count that
    # falls from 10 to 9 between two runs is printed " 9".
    merged = []
    i = 0
    while i < len(out):
        j = i
        while j < len(out) and out[j][0] in (b"#", b" ") and out[j][1] == out[i][1]:
            j += 1
        if j == i:
            merged.append(out[i])
            i += 1
            continue
        group = re.sub(rb" *#+", b"#", b"".join(ch for ch, _ in out[i:j]))
        merged += [(bytes([ch]), out[i][1]) for ch in group]
        i = j
    return merged


def every_screen(b, line13):
    for name in ("VANELAST.DAT", os.path.join("GFILES", "SYSOP.LOG")):
        if os.path.exists(b.path(name)):
            os.remove(b.path(name))
    # Line 3 (the random greeting line) off, so two runs show the same.
    lines = ["VANE configuration", "repeated colours"] + ["0"] + ["1"] * 8 + [b.path("NEWS.TXT")]
    if line13 is not None:
        lines.append(line13)
    with open(b.path("VANE.CFG"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))
    # Every run on a clock that starts when the board was made: the same
    # times on the screens.
    s = Session(b.root, clock_start=b.now)
    try:
        visit = ScreenVisit(s)
        assert visit.run(timeout=120) == 0, visit.unknown
    finally:
        s.close()
    return s.raw, visit.visited


def test_line_13_on_sends_fewer_bytes_for_the_same_screens(tmp_path):
    b = board(tmp_path / "board", user=1)
    off, visited_off = every_screen(b, None)
    on, visited_on = every_screen(b, "1")
    zero, _ = every_screen(b, "0")
    assert visited_on == visited_off and len(visited_on) >= 6, (visited_off, visited_on)
    assert coloured_text(on) == coloured_text(off)
    assert coloured_text(zero) == coloured_text(off)
    # Off sends the same bytes as without line 13 (numbers aside: the clock).
    numbers = re.compile(rb" *[0-9]+")
    assert numbers.sub(b"#", zero) == numbers.sub(b"#", off)
    # The line ends alone repeat a colour two or three times each; the
    # bulletins' plain lines lose all four of theirs.
    colours = re.compile(rb"\x1b\[[0-9;]*m")
    assert len(colours.findall(on)) < 0.85 * len(colours.findall(off))
    assert len(on) < 0.95 * len(off), (len(on), len(off))
    assert re.search(rb"[a-z.]\n\r[A-Za-z]", on), "a plain text line without its colour sequences"
    # No colour sequence follows one that is the same with nothing between.
    repeats = re.findall(rb"(\x1b\[0;[0-9;]*m)\1", on)
    assert repeats == [], repeats[:5]
