"""A thousand kills while VANE saves its own files.

Each run is the sysop's: the start-up report (which saves VANELAST.DAT),
then bulletin maintenance, where thirty edits in a row each save
VANEBULL.DAT. Every run is killed (SIGKILL, so nothing of VANE's own runs)
at a random moment, half of them within the start-up report, the others
anywhere in the run. After every kill both files must be whole: VANELAST.DAT
the record it held or the caller's new one, VANEBULL.DAT one of the two
tables the edits switch between. Runs go on in parallel on boards of their
own; each board's next run starts from what the kills left.
"""

import concurrent.futures
import os
import random
import shutil
import signal
import struct
import subprocess
import time

from vane_e2e import BINARY, board, make_board, now, vane_env

KILLS = 1000
WORKERS = 16
OLD = 1000  # a stamp and last visit older than anything new
EDITS = 15  # pairs of edits: required reading off, then on again
KEYS = (b" " + b"Y" + b"B" + b"M1\rY4NQM1\rY4YQ" * EDITS + b"Q" + b"Q" + b"  ")
USER = 1


def make_crash_board():
    # Only the bulletins and news switched on; no greeting line and no news
    # file, so no display reads the typed-ahead keys.
    return board(None, user=USER, options=["0", "1", "0", "0", "0", "0", "0", "0", "0"], news=False,
                 bulletins=[make_board.bulletin("Rules", "RULES.TXT", required=1, stamp=OLD),
                            make_board.bulletin("Hours", "HOURS.TXT", stamp=OLD)],
                 last_visit=(USER, OLD))


def tables():
    """The two tables the edits switch between: slot 1 required, and not."""
    on = [make_board.bulletin("Rules", "RULES.TXT", required=1, stamp=OLD),
          make_board.bulletin("Hours", "HOURS.TXT", stamp=OLD)]
    off = [dict(on[0], required=0), on[1]]
    return {make_board.bulletin_file(on), make_board.bulletin_file(off)}


def start(b):
    p = subprocess.Popen([BINARY, "CHAIN.TXT"], cwd=b.root, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=vane_env())
    p.stdin.write(KEYS)
    p.stdin.flush()
    return p


def read(path):
    with open(path, "rb") as f:
        return f.read()


def leftovers(b):
    return [n for n in os.listdir(b.root) if ".tmp." in n]


def calibrate():
    """How long after its start a run saves VANELAST.DAT, and how long a
    whole run takes."""
    b = make_crash_board()
    last = b.path("VANELAST.DAT")
    old = read(last)
    t0 = time.monotonic()
    p = start(b)
    saved_at = None
    while p.poll() is None:
        if saved_at is None and read(last) != old:
            saved_at = time.monotonic() - t0
        time.sleep(0.0002)
    whole = time.monotonic() - t0
    p.stdin.close()
    assert p.returncode == 0
    assert read(b.path("VANEBULL.DAT")) in tables()
    shutil.rmtree(b.root, ignore_errors=True)
    return (saved_at or whole / 10), whole


def worker(index, trials, saved_at, whole):
    rng = random.Random(index)
    b = make_crash_board()
    last_path, bull_path = b.path("VANELAST.DAT"), b.path("VANEBULL.DAT")
    good_tables = tables()
    result = dict(kills=0, in_save=0, problems=[])
    for trial in range(trials):
        before = read(last_path)
        delay = rng.uniform(0, 2 * saved_at) if trial % 2 == 0 else rng.uniform(0, whole * 1.2)
        started = int(now())
        p = start(b)
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        p.stdin.close()
        ended = int(now())
        result["kills"] += 1
        last = read(last_path)
        if last != before:
            caller, when = struct.unpack("<HI", last) if len(last) == 6 else (None, None)
            if len(last) != 6 or caller != USER or not started - 1 <= when <= ended + 1:
                result["problems"].append("VANELAST.DAT after a kill at %.4fs: %r (was %r)" % (delay, last, before))
        bull = read(bull_path)
        if bull not in good_tables:
            result["problems"].append("VANEBULL.DAT after a kill at %.4fs: %d bytes, not a table the edits made"
                                      % (delay, len(bull)))
        # A temporary file left behind means the kill came in the middle of
        # a save; the files above were whole all the same.
        stale = leftovers(b)
        if stale:
            result["in_save"] += 1
            for n in stale:
                os.remove(os.path.join(b.root, n))
        if result["problems"]:
            break
    # The board still works after all that: a whole run, to its end.
    p = start(b)
    p.stdin.close()
    if p.wait(timeout=30) != 0:
        result["problems"].append("a run after the kills ended with %s" % p.returncode)
    if read(bull_path) not in good_tables or len(read(last_path)) != 6:
        result["problems"].append("a run after the kills left broken files")
    if not result["problems"]:
        shutil.rmtree(b.root, ignore_errors=True)
    return result


def kill_runs(kills=KILLS, workers=WORKERS):
    saved_at, whole = calibrate()
    per = [kills // workers + (1 if i < kills % workers else 0) for i in range(workers)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(lambda i: worker(i, per[i], saved_at, whole), range(workers)))
    return dict(kills=sum(r["kills"] for r in results), in_save=sum(r["in_save"] for r in results),
                problems=[p for r in results for p in r["problems"]], saved_at=saved_at, whole=whole)


def test_kills_leave_both_files_whole(record_property):
    r = kill_runs()
    record_property("kills", r["kills"])
    record_property("kills_during_a_save", r["in_save"])
    record_property("problems", len(r["problems"]))
    assert r["problems"] == []
    assert r["kills"] == KILLS
    # The moments are spread over the saves, not all before or after them.
    assert r["in_save"] > 0, r
