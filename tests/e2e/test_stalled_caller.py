"""A caller whose side stops reading while VANE writes.

A stuck client or a dead link whose buffers are full takes no more output:
VANE's writes to the caller's pseudo-terminal or socket would block. The
caller here opens a bulletin of a few megabytes, shown without paging, and
stops reading while it is being written; or sits at the menu, stops
reading and types "?" three thousand times, so that VANE redraws the menu
until the line is full. Then:

- a termination signal (SIGTERM, SIGHUP) ends the session at once in the
  normal way: exit code 0, the sysop log's closing entry, the last visit
  saved;
- without a signal, output that makes no progress for as long as the idle
  rule lets a silent caller sit (180 seconds) counts as a lost caller, and
  the session ends the same way. VANE's clock runs ten times as fast here,
  so that its 180 seconds pass in 18.

The cases run in parallel; each test checks one.
"""

import fcntl
import os
import signal
import struct
import termios
import time

import pytest

from screen_driver import ScreenVisit
from test_lost_caller import LONG, LONG_LINES, Line, nth
from vane_e2e import board, cases_at_once, now

STALL_SECONDS = 180
STALL_CLOCK_RATE = 10  # VANE's seconds to one of the tests' while the stall rule is waited for
# (line kind, what fills the line, signal to send once it is full, or None:
# wait for the stall rule)
CASES = {
    "pty: long display, SIGTERM": ("pty", "long", signal.SIGTERM),
    "pty: long display, SIGHUP": ("pty", "long", signal.SIGHUP),
    "socket: long display, SIGTERM": ("socket", "long", signal.SIGTERM),
    "pty: menu, SIGTERM": ("pty", "menu", signal.SIGTERM),
    "pty: long display, no progress": ("pty", "long", None),
    "socket: menu, no progress": ("socket", "menu", None),
}
SIGNAL_END_WITHIN = 5.0


def pending_output(line):
    """Bytes VANE has written that the line holds unread."""
    return struct.unpack("i", fcntl.ioctl(line.fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def type_questions(line):
    for _ in range(30):
        line.send("?" * 100)


def fill_the_line(line):
    """Waits until VANE's output stops growing: VANE is then held by the
    full line. Returns when it was last seen to grow."""
    end = time.monotonic() + 60
    last, since = -1, time.monotonic()
    while time.monotonic() < end:
        now = pending_output(line)
        if now != last:
            last, since = now, time.monotonic()
        elif now >= 2048 and time.monotonic() - since > 2.0:
            return since
        time.sleep(0.1)
    raise AssertionError("the line did not fill (%d bytes pending)" % last)


def run_case(name):
    kind, fill, sig = CASES[name]
    if fill == "long":
        b = board(None, **dict(LONG, remote=1))
        with open(os.path.join(b.root, "LONG.TXT"), "w") as f:
            for n in range(LONG_LINES):
                f.write("Line %d of the very long bulletin, which the caller will never see to its end.\r\n" % n)
    else:
        b = board(None, user=2, remote=1)
    started = int(now())
    rate = STALL_CLOCK_RATE if sig is None else None
    line = Line(b.root, kind, clock_rate=rate)
    try:
        if fill == "long":
            visit = ScreenVisit(line, menu="", stop_at=nth("View which bulletin (Q=Quit)?"))
            assert visit.run(timeout=60) is None, "the run ended before the bulletin reader"
            line.send("1\r")
            line.expect("Line 100 of")
        else:
            visit = ScreenVisit(line, menu="", stop_at=nth("Which option ["))
            assert visit.run(timeout=60) is None, "the run ended before the menu"
            type_questions(line)
        last_growth = fill_the_line(line)
        if sig is not None:
            # Take a little: the write VANE is held in may go on a bit and
            # stop again part way (a long display's writes are larger than
            # what is taken), so that a signal finds it with bytes written.
            os.read(line.fd, 2048)
            fill_the_line(line)
        # Without a signal the line is left as it first filled: what the
        # line then shows is the last of VANE's progress. After a read, the
        # kernel moves the bytes it still holds into view while VANE's
        # write may stay held (a pseudo-terminal wakes its writer only once
        # its reader has taken nearly all it holds), so growth seen then
        # need not be progress of VANE's.
        full_at = time.monotonic()
        if sig is not None:
            line.proc.send_signal(sig)
            took = line.wait_end(SIGNAL_END_WITHIN)
            if took is not None:
                took = time.monotonic() - full_at  # from the moment the line was full
        else:
            took = line.wait_end(STALL_SECONDS / rate + 120)
            if took is not None:
                # In VANE's seconds, from the last output seen to arrive.
                took = (time.monotonic() - last_growth) * rate
    finally:
        line.kill()
    log_path = b.path("GFILES", "SYSOP.LOG")
    with open(line.errors, "rb") as f:
        errors = f.read().decode("latin-1")
    result = dict(board=b, started=started, ended=int(now()), rate=rate or 1, took=took, code=line.proc.returncode,
                  status=line.status, errors=errors,
                  log=open(log_path, "rb").read() if os.path.exists(log_path) else b"",
                  last=open(b.path("VANELAST.DAT"), "rb").read() if os.path.exists(b.path("VANELAST.DAT")) else None)
    return result


@pytest.fixture(scope="module")
def outcomes(request):
    yield from cases_at_once(request, "name", run_case)


@pytest.mark.parametrize("name", list(CASES))
def test_caller_who_stops_reading(outcomes, name):
    r = outcomes[name]
    if isinstance(r, Exception):
        raise r
    assert r["took"] is not None, "VANE did not end"
    if CASES[name][2] is None:
        # Not before the output has made no progress for the whole time (the
        # last output may have arrived up to a second of the tests' before
        # it was seen).
        assert r["took"] + STALL_CLOCK_RATE >= STALL_SECONDS - 5, r["took"]
    assert r["code"] == 0, (r["status"], r["errors"][-2000:])
    assert "Sanitizer" not in r["errors"] and "runtime error" not in r["errors"], r["errors"][-2000:]
    # The normal end: the closing entry ends the log, the last visit is saved.
    assert r["log"].endswith(b"\r\n"), r["log"][-200:]
    assert r["last"] is not None and len(r["last"]) == 6
    caller, when = struct.unpack("<HI", r["last"])
    # VANE's clock, faster in the cases of the stall rule, starts at the tests'.
    assert caller == 2 and r["started"] <= when <= r["started"] + (r["ended"] - r["started"] + 1) * r["rate"]
